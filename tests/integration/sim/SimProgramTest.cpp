// The mfpsim program, run as the demo runs it.
#include "BackgroundProgram.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "SimTest.h"

#include "devxfer.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The mfpsim program, running while the test talks to it.
class SimProgram : public testrun::BackgroundProgram {
public:
    // Runs the built program in the background with the arguments handed over. The tests keep to
    // one order: read firstLine(), which names the addresses in use, then talk to the devices as a
    // client does, then send a signal and take exitCode().
    explicit SimProgram(std::vector<std::string> args) : BackgroundProgram(MFPSIM_PATH, std::move(args)) {}
};

std::string nextAddress(const std::string& address) {
    in_addr a{};
    inet_pton(AF_INET, address.c_str(), &a);
    a.s_addr = htonl(ntohl(a.s_addr) + 1);
    char text[INET_ADDRSTRLEN];
    return inet_ntop(AF_INET, &a, text, sizeof text);
}

TEST(SimProgram, ServesItsDevicesAndStopsCleanlyOnSigterm) {
    // The program puts its devices on consecutive addresses from the base on, so two free ones in
    // a row are needed.
    const std::string base = mfpsim::findFreeLoopbackAddress(7777, 2);
    const std::string second = nextAddress(base);
    SimProgram sim({"--devices", "2", "--base", base});
    // Fatal on a mismatch, since without this line there are no devices to talk to. The program's
    // error output then tells why.
    ASSERT_EQ(sim.firstLine(), "mfpsim: 2 devices on " + base + ".." + second) << sim.err();

    int status = -1;
    char text[260] = {};
    ASSERT_EQ(GetRemoteStatus(base.c_str(), &status, text), 1);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(text, "Ready");
    ASSERT_EQ(GetRemoteStatus(second.c_str(), &status, text), 1);
    EXPECT_EQ(status, 1);  // the generated devices differ
    int w1 = 0, w2 = 0;
    char mac[260] = {}, name[260] = {};
    ASSERT_EQ(GetDeviceInfo(second.c_str(), &w1, &w2, mac, name), 1);
    EXPECT_STREQ(name, "MFP-2");

    sim.signal(SIGTERM);
    // An exit code of 0 shows that the program handled the signal and was not killed by it. It is
    // taken before the output is read, so that the log has been written to its end.
    EXPECT_EQ(sim.exitCode(), 0);
    const std::string out = sim.out();
    // The line breaks on both sides make this match a whole line. The first one is always there,
    // because the start message comes before the log.
    EXPECT_NE(out.find("\n" + base + " query 30 status -> 0 \"Ready\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + second + " query 30 status -> 1 \"Copying\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + second + " query 43 device info -> "), std::string::npos) << out;
    EXPECT_EQ(sim.err(), "");
}

TEST(SimProgram, StartsTheDevicesOfAConfigFile) {
    const std::string address = mfpsim::findFreeLoopbackAddress(7777);
    testsupport::ScratchDir folder("mfpsim-conf");
    const std::string config = folder.file("fleet.json");
    // The raw string is closed around the address and opened again after it. The stream is a
    // temporary that closes at the end of the statement, so the file is complete before the
    // program starts.
    std::ofstream(config) << R"({"devices":[{"address":")" << address
                          << R"(","productId":4700,"faults":{"finalStatus":5}}]})";
    SimProgram sim({"--config", config});
    EXPECT_EQ(sim.firstLine(), "mfpsim: 1 device on " + address) << sim.err();
    int id = 0;
    EXPECT_EQ(GetProductID(address.c_str(), &id), 1);
    // A device without settings answers 4501, so 4700 can only have come from the file.
    EXPECT_EQ(id, 4700);
    sim.signal(SIGINT);
    EXPECT_EQ(sim.exitCode(), 0);
}

TEST(SimProgram, FailuresToStartExitWithOne) {
    // Holds the address for the whole test. If the fleet were destroyed earlier, the first case
    // below could bind it and start.
    mfpsim::Fleet fleet;
    const std::string taken = fleet.add().address();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--devices", "1", "--base", taken}, taken + ":7777"},
        {{"--devices", "1", "--base", "localhost"}, "not an IPv4 address"},
        {{"--config", "/nonexistent/fleet.json"}, "/nonexistent/fleet.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        testrun::Result r = testrun::run(MFPSIM_PATH, c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // The start message is not printed when the start fails, so a caller that waits for it
        // cannot take a failure for a running program.
        EXPECT_EQ(r.out, "");
    }
}

TEST(SimProgram, UsageErrorsExitWithTwo) {
    // In order: no arguments, a count of zero, a count that is no number, two pairs of options
    // that exclude each other, a port above 65535 and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--devices", "0"},
        {"--devices", "two"},
        {"--devices", "2", "--config", "fleet.json"},
        {"--base", "127.0.1.1", "--config", "fleet.json"},
        {"--devices", "2", "--port", "70000"},
        {"--colour"},
    };
    for (const auto& args : cases) {
        testrun::Result r = testrun::run(MFPSIM_PATH, args);
        // Code 2 sets a wrong command line apart from a start that failed, which gives 1. The
        // check for an empty list is needed because the first case has no args[0] to print.
        EXPECT_EQ(r.exitCode, 2) << (args.empty() ? "(no arguments)" : args[0]);
        EXPECT_NE(r.err, "");
    }
    EXPECT_EQ(testrun::run(MFPSIM_PATH, {"--help"}).exitCode, 0);
}

}  // namespace

TEST(SimProgram, KeepsUploadsInAFolderWhenAsked) {
    const std::string address = mfpsim::findFreeLoopbackAddress(7777);
    testsupport::ScratchDir kept("mfpsim-kept");
    SimProgram sim({"--devices", "1", "--base", address, "--keep-uploads", kept.str()});
    ASSERT_EQ(sim.firstLine(), "mfpsim: 1 device on " + address) << sim.err();
    // The source file lies directly in the folder that also takes the kept uploads. Those go into
    // a subfolder named after the device, so the two do not collide.
    const std::string component = kept.file("component.ldf");
    const std::vector<uint8_t> data = simtest::pattern(5000, 2);
    std::ofstream(component, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    int error = 0;
    ASSERT_EQ(UpLoad(address.c_str(), 25, component.c_str(), &error), 1) << error;  // command 36
    const std::string file = kept.file(address + "/36.bin");
    // Read while the program is still running: the test relies on the file being complete once
    // UpLoad has returned.
    const std::string text = testrun::slurp(file);
    EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()), data);
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.exitCode(), 0);
}
