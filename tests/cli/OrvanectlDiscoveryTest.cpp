// orvanectl adapters, discover and set-address as a user runs them: the checks first, then
// the mfpsim program answering in a namespace of its own across a veth pair.
#include "BackgroundProgram.h"
#include "LanFleet.h"
#include "NetnsPair.h"
#include "RunProgram.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

using testrun::run;
using testsupport::NetnsPair;
using testsupport::ScratchDir;

namespace {

const std::string kCtl = ORVANECTL_PATH;

// orvanectl in a namespace, with an installation folder of the test's own (the adapter
// choice lands there, not in the user's settings).
testrun::Result runIn(const std::string& ns, const std::string& install, std::vector<std::string> args) {
    // The test's arguments end up behind the fixed part, as in `ip netns exec NS orvanectl
    // --install-path DIR --json adapters`. The exit code is that of orvanectl, since ip replaces
    // itself with the program it is told to run.
    args.insert(args.begin(), {"netns", "exec", ns, kCtl, "--install-path", install});
    return run("ip", args);
}

}  // namespace

TEST(OrvanectlSetAddress, TheNetworkSettingChecksWithTheirMessages) {
    struct Case {
        const char *ip, *mask, *gateway, *message;
    };
    const Case cases[] = {
        {"0.1.2.3", "255.255.255.0", "0.1.2.1", "Invalid IP Address"},
        {"192.168.1.20", "255.255.255.0", "224.0.0.1", "Invalid Gateway"},
        {"192.168.1.20", "255.255.255.0", "192.168.2.1", "The Gateway IP is not in Subnet!"},
    };
    for (const Case& c : cases) {
        auto r = run(kCtl, {"set-address", "00 11 22 33 44 55", c.ip, c.mask, c.gateway});
        EXPECT_EQ(r.exitCode, 1) << c.message;
        // The whole error output is compared, so an extra line would fail too.
        EXPECT_EQ(r.err, std::string("orvanectl: ") + c.message + "\n");
    }
    // What is not an address at all is a usage error.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"set-address", "00 11 22 33 44", "10.0.0.5", "255.0.0.0", "10.0.0.1"},
          std::vector<std::string>{"set-address", "001122334455", "10.0.0", "255.0.0.0", "10.0.0.1"},
          std::vector<std::string>{"set-address", "001122334455", "10.0.0.5", "255.0.0.0"}}) {
        auto r = run(kCtl, args);
        // The three have a MAC of five pairs, an IP of three parts and no gateway. Exit 2 keeps
        // them apart from the well-formed values above, which exit 1.
        EXPECT_EQ(r.exitCode, 2) << r.err;
    }
    auto r = run(kCtl, {"discover", "--time", "0"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
}

// One run in which later steps rely on earlier ones: the search finds both devices, the first is
// moved, and the last set-address tries to give it the address of the second.
TEST(OrvanectlDiscovery, AdaptersDiscoverAndSetAddressAcrossAVethPair) {
    NetnsPair net;
    if (!net.available())
        GTEST_SKIP() << "LAN discovery runs only in network namespaces of the test's own, and this machine cannot "
                        "make them: "
                     << net.whyNot();
    ScratchDir dir;
    // Declared after the namespaces and the folder it uses, so it is destroyed before them.
    testsupport::LanFleet lan(net, dir.str(), MFPSIM_PATH);
    const std::string& scan = net.searcherNamespace();

    auto adapters = runIn(scan, dir.str(), {"--json", "adapters"});
    ASSERT_EQ(adapters.exitCode, 0) << adapters.err;
    auto list = nlohmann::json::parse(adapters.out);
    // Only the searching end of the pair is listed; the loopback interface that every namespace
    // has is not.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["id"], net.searcherInterface());
    EXPECT_EQ(list[0]["default"], true);

    auto found = runIn(scan, dir.str(), {"--json", "discover", "--time", "300"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    auto devices = nlohmann::json::parse(found.out);
    ASSERT_EQ(devices.size(), 2u) << found.out;
    // Keyed by MAC because the answers may come in either order. A device that is missing yields a
    // null value here, and the comparison fails without an exception.
    std::map<std::string, nlohmann::json> byMac;
    for (const auto& d : devices)
        byMac[d["mac"]] = d;
    EXPECT_EQ(byMac["02 00 00 00 00 01"],
              nlohmann::json({{"mac", "02 00 00 00 00 01"}, {"ip", "127.0.1.1"}, {"mask", "255.0.0.0"},
                              {"gateway", "127.0.0.1"}}));
    EXPECT_EQ(byMac["02 00 00 00 00 02"]["gateway"], "127.0.0.254");
    // The newline is part of the comparison, so a longer name that merely begins the same, such as
    // eth10 for eth1, does not pass.
    EXPECT_EQ(testrun::slurp(dir.file("adapter.cfg")).substr(0, net.searcherInterface().size() + 1),
              net.searcherInterface() + "\n") << "the adapter searched on is remembered";

    // The adapter is given with the note in brackets behind its name, and is still recognised.
    auto table = runIn(scan, dir.str(), {"discover", "--adapter", net.searcherInterface() + " (no IPv4 address)", "--time", "300"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("02 00 00 00 00 02  127.0.1.2        255.255.0.0      127.0.0.254"), std::string::npos)
        << table.out;

    // The MAC is written with colons here, with spaces in the search result and without separators
    // further down; all three forms name the same device.
    auto moved = runIn(scan, dir.str(), {"set-address", "02:00:00:00:00:01", "127.0.4.4", "255.0.0.0", "127.0.0.1"});
    ASSERT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(moved.out, "Please reboot the device :127.0.4.4\n");
    // After its reboot delay the device answers on its new address, over TCP in its own
    // namespace, and no longer on the old one.
    bool answered = false;
    // At most 50 tries with 100 ms between them, so about 5 seconds plus the time the runs take;
    // the first answer ends the wait.
    for (int i = 0; i < 50 && !answered; ++i) {
        answered = runIn(net.devicesNamespace(), dir.str(), {"status", "127.0.4.4"}).exitCode == 0;
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(answered);
    // Asked from the devices' namespace, because 127.x addresses are loopback and cannot be
    // reached across the pair. The failed run still prints JSON, which is parsed below.
    auto old = runIn(net.devicesNamespace(), dir.str(), {"--json", "status", "127.0.1.1"});
    EXPECT_EQ(old.exitCode, 1);
    EXPECT_EQ(nlohmann::json::parse(old.out)["results"][0]["check"], 2);

    auto taken = runIn(scan, dir.str(), {"set-address", "020000000001", "127.0.1.2", "255.0.0.0", "127.0.0.1"});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_NE(taken.err.find("Enumerate Corvid Error: the device 02:00:00:00:00:01 refused"), std::string::npos)
        << taken.err;
    auto nobody = runIn(scan, dir.str(), {"discover", "--adapter", "eth9"});
    EXPECT_EQ(nobody.exitCode, 1);
    EXPECT_NE(nobody.err.find("no network adapter \"eth9\""), std::string::npos) << nobody.err;
}
