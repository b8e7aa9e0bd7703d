// orvanectl as a user runs it: real program, real sockets, simulated devices.
#include "RunProgram.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using testrun::run;
using testsupport::ScratchDir;

namespace {

// Starts the real program against simulated devices and checks its status, transfer and usage
// behaviour by exit code, output and error text. Each test builds its own fleet, sets names,
// status values or faults on the devices, and passes their addresses on the command line. Across
// the tests, exit code 0 means done, 1 that a device or a file failed, and 2 that the command line
// was wrong. Uploads are also checked on the device's side, through the state it recorded.
const std::string kCtl = ORVANECTL_PATH;
const std::string kCannotConnect = "Cannot connect to the device. Please check the network settings.";

std::string deadAddress(mfpsim::Fleet& fleet) {
    // A device that is stopped again leaves an address where nothing listens.
    mfpsim::Fleet scratch;
    // The address is copied into a string of its own, so it outlives both the stop and the local
    // fleet.
    std::string ip = scratch.add().address();
    scratch.stop();
    return ip;
}


}  // namespace

TEST(OrvanectlStatus, TableAndJsonForAFleet) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState a;
    a.name = "Floor 1";
    a.mac = "0011223344AB";  // the transfer port carries at most 16 characters
    a.status = 16;
    mfpsim::DeviceState b;
    b.name = "Other make";
    // With this product id the check must be 1, where a device left at its default gives 0. The
    // device still answers, so its status and state are reported all the same.
    b.productId = 1234;
    b.status = 9;  // 8 + 1: "Copying", as the desktop shows it
    std::string ipA = fleet.add(a).address(), ipB = fleet.add(b).address();

    auto table = run(kCtl, {"status", ipA, ipB});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("Floor 1"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Printing"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("0011223344AB"), std::string::npos) << table.out;

    auto js = run(kCtl, {"--json", "status", ipA, ipB});
    ASSERT_EQ(js.exitCode, 0) << js.err;
    auto doc = nlohmann::json::parse(js.out);
    // The results follow the order of the addresses given, so doc[0] is the first device and
    // doc[1] the second.
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["ip"], ipA);
    EXPECT_EQ(doc[0]["check"], 0);
    EXPECT_EQ(doc[0]["name"], "Floor 1");
    EXPECT_EQ(doc[0]["mac"], "0011223344AB");
    EXPECT_EQ(doc[0]["status"], 16);
    EXPECT_EQ(doc[0]["state"], "Printing");
    EXPECT_EQ(doc[1]["check"], 1);
    EXPECT_EQ(doc[1]["status"], 9);
    EXPECT_EQ(doc[1]["state"], "Copying");
}

TEST(OrvanectlStatus, UnreachableDeviceFailsWithTheSystemsMessage) {
    mfpsim::Fleet fleet;
    std::string live = fleet.add().address();
    std::string dead = deadAddress(fleet);
    // The live device comes first to show that one unreachable device fails the run without losing
    // the results of the others.
    auto r = run(kCtl, {"--json", "status", live, dead});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(dead + ": " + kCannotConnect), std::string::npos) << r.err;
    // A run that failed is an object: what was done under "results", beside the error.
    const auto failed = nlohmann::json::parse(r.out);
    EXPECT_EQ(failed["error"]["code"], 1);
    const auto& doc = failed["results"];
    EXPECT_EQ(doc[0]["check"], 0);
    // The third value of check: 0 is a device that answers, 1 one with another product id, 2 one
    // that cannot be reached. What was never received is null, not an empty name or a status of 0.
    EXPECT_EQ(doc[1]["check"], 2);
    EXPECT_TRUE(doc[1]["name"].is_null());
    EXPECT_TRUE(doc[1]["status"].is_null());
}

TEST(OrvanectlTransfer, DownloadWritesWhatArrived) {
    mfpsim::Fleet fleet;
    std::string ip = fleet.add().address();
    ScratchDir dir;
    std::string file = dir.file("profile.bin");
    auto r = run(kCtl, {"transfer", "download", ip, "2", file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    std::vector<uint8_t> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, mfpsim::defaultColourProfile());

    // The file exists now: it is replaced only after Yes to the question.
    auto small = run(kCtl, {"--yes", "transfer", "download", ip, "2", file, "--size", "1000"});
    ASSERT_EQ(small.exitCode, 0) << small.err;
    // Exactly 1000 bytes shows that --size limits the transfer and that nothing of the earlier,
    // whole download remains behind it.
    EXPECT_EQ(fs::file_size(file), 1000u);
}

TEST(OrvanectlTransfer, DownloadFailuresLeaveNoFile) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState refusing;
    refusing.faults.refuse = true;
    std::string ip = fleet.add(refusing).address();
    ScratchDir dir;
    std::string file = dir.file("out.bin");
    // Both cases name the same output file, so each must leave it absent: once when the device
    // answers with a refusal, once when nothing listens at all.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"transfer", "download", ip, "2", file}, "error 16"},
        {{"transfer", "download", deadAddress(fleet), "2", file}, kCannotConnect},
    };
    for (const auto& c : cases) {
        auto r = run(kCtl, c.args);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(file));
    }
    // This device is in order, so the failure can only come from the folder "missing", which is
    // not there and must not be created silently.
    auto noFolder = run(kCtl, {"transfer", "download", fleet.add().address(), "2", dir.file("missing/out.bin")});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_NE(noFolder.err.find("cannot create"), std::string::npos) << noFolder.err;
}

TEST(OrvanectlTransfer, UploadSendsTheFileAndReportsTheDevicesStatus) {
    mfpsim::Fleet fleet;
    auto& dev = fleet.add();
    ScratchDir dir;
    std::string file = dir.file("data.bin");
    std::vector<char> data(3000, 'u');
    // The stream is a temporary that closes at the end of this statement, so all 3000 bytes are in
    // the file before the program reads it.
    std::ofstream(file, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));

    auto ok = run(kCtl, {"transfer", "upload", dev.address(), "4", file});
    EXPECT_EQ(ok.exitCode, 0) << ok.err;
    auto state = dev.state();
    // The count is asserted first because operator[] below would add an empty entry for a missing
    // key and hide that no upload came.
    ASSERT_EQ(state.uploads.count(7), 1u);  // upload type 4 is command 7
    EXPECT_EQ(state.uploads[7].data.size(), 3000u);

    // The fault is set on the running device, so the same upload that has just succeeded now ends
    // with status 5.
    dev.update([](mfpsim::DeviceState& s) { s.faults.finalStatus = 5; });
    auto bad = run(kCtl, {"--json", "transfer", "upload", dev.address(), "4", file});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("error 5"), std::string::npos) << bad.err;
    const auto badDoc = nlohmann::json::parse(bad.out);
    // Two codes side by side: error_code is the status the device gave, 5, while error.code
    // repeats the exit code of the program, 1.
    EXPECT_EQ(badDoc["error_code"], 5);
    EXPECT_EQ(badDoc["error"]["code"], 1);
}

// A missing command, an unknown one and one with too few arguments all end with 2, so a script can
// tell a wrong call from a device that failed, which gives 1. Asking for help or the version is a
// success.
TEST(OrvanectlUsage, ExitCodes) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{}, 2},
        {{"no-such-command"}, 2},
        {{"status"}, 2},
        {{"transfer", "download", "127.0.0.1"}, 2},
        {{"--help"}, 0},
        {{"--version"}, 0},
    };
    for (const auto& c : cases) {
        auto r = run(kCtl, c.args);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << joined << "\n" << r.err;
    }
    EXPECT_NE(run(kCtl, {"--version"}).out.find("orvanectl"), std::string::npos);
}
