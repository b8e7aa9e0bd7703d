// orvanectl info: the device information over the management session, as a user sees it.
#include "RunProgram.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>

using testrun::run;

namespace {

const std::string kCtl = ORVANECTL_PATH;

mfpsim::DeviceState described() {
    mfpsim::DeviceState s;
    s.name = "Floor 3";
    s.mac = "0A1B2C3D4E5F";
    s.identity1 = "SN-12345";
    s.identity2 = "REV-C";
    return s;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

}  // namespace

TEST(OrvanectlInfo, PrintsTheRecordAsTextAndAsJson) {
    mfpsim::Fleet fleet;
    std::string ip = fleet.add(described()).address();
    auto text = run(kCtl, {"info", ip});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("Floor 3"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("0A 1B 2C 3D 4E 5F"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("SN-12345"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("REV-C"), std::string::npos) << text.out;
    EXPECT_EQ(text.err, "");  // stderr is no terminal here: no progress lines

    auto js = run(kCtl, {"--json", "--verbose", "info", ip});
    ASSERT_EQ(js.exitCode, 0) << js.err;
    EXPECT_EQ(js.err, "");  // never progress in JSON mode
    auto doc = nlohmann::json::parse(js.out);
    EXPECT_EQ(doc, (nlohmann::json{{"ip", ip},
                                   {"name", "Floor 3"},
                                   {"mac", "0A 1B 2C 3D 4E 5F"},
                                   {"identity1", "SN-12345"},
                                   {"identity2", "REV-C"}}));
}

TEST(OrvanectlInfo, VerboseShowsTheProgressTexts) {
    mfpsim::Fleet fleet;
    std::string ip = fleet.add(described()).address();
    auto r = run(kCtl, {"--verbose", "info", ip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "Connecting to  " + ip + "\nSending data to  " + ip + "\nReceiving data from  " + ip + "\n");
}

TEST(OrvanectlInfo, BusyDeviceFailsWithTheRunnersMessage) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s = described();
    s.sessionFaults.refuseStep = 1;
    std::string ip = fleet.add(s).address();
    auto r = run(kCtl, {"--verbose", "info", ip});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("The MFP is busy. Please try later.\n"), std::string::npos) << r.err;  // the progress line
    EXPECT_NE(r.err.find("orvanectl: " + ip + ": The MFP is busy. Please try later. (the device refused the request)"),
              std::string::npos)
        << r.err;
}

// The product check passes but nothing takes the session: the retry question is not asked
// without a terminal, and --yes does not answer it, so the command ends at once.
TEST(OrvanectlInfo, NoRetryWithoutATerminalEvenWithYes) {
    mfpsim::FleetOptions options;
    options.managementPort = 5549;  // the device's port 5548 stays closed
    mfpsim::Fleet fleet(options);
    std::string ip = fleet.add().address();
    auto start = std::chrono::steady_clock::now();
    auto r = run(kCtl, {"--yes", "info", ip});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "orvanectl: " + ip + ": Failed to connect to device. Please confirm IP address\n");
}

TEST(OrvanectlInfo, UnreachableDeviceIsToldOnce) {
    mfpsim::Fleet scratch;
    std::string dead = scratch.add().address();
    scratch.stop();
    auto r = run(kCtl, {"info", dead});
    EXPECT_EQ(r.exitCode, 1);
    const std::string message = dead + ": Cannot connect to the device. Please check the network settings.";
    EXPECT_EQ(count(r.err, message), 1u) << r.err;
}

TEST(OrvanectlInfo, NamesThatAreNotUtf8StillPrintAsJson) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s = described();
    s.name = "Caf\xE9 \x82\xA0";  // code-page bytes
    std::string ip = fleet.add(s).address();
    auto r = run(kCtl, {"--json", "info", ip});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["name"].get<std::string>().rfind("Caf", 0), 0u);
}
