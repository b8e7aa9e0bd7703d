// Bounded waits as a user meets them: --timeout, "Cannot connect" told from "stopped
// answering", devices asked side by side in the order given, and the per-device bound of the
// watch's and the exporter's passes. Devices stall, trickle their replies a byte at a time, or
// drop the connection request; the waits are shortened with --timeout and the settings.
#include "BackgroundProgram.h"
#include "DeviceListBytes.h"
#include "DroppingListener.h"
#include "RunProgram.h"
#include "ScratchHome.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using testrun::run;

namespace {

const std::string kCtl = ORVANECTL_PATH;
const std::string kCannotConnect = "Cannot connect to the device. Please check the network settings.";
using Clock = std::chrono::steady_clock;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

std::string stopped(const std::string& ip, const std::string& seconds) {
    return "The device at " + ip + " stopped answering (no whole reply in " + seconds + " s)";
}

class Waits : public testsupport::ScratchHomeTest {
protected:
    testrun::Result ctl(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--install-path", m_folder.str()});
        return run(kCtl, args);
    }
    mfpsim::Device& device(const std::function<void(mfpsim::DeviceState&)>& change = {}) {
        mfpsim::DeviceState s;
        if (change)
            change(s);
        return m_fleet.add(s);
    }
    static std::string deadAddress() {
        mfpsim::Fleet scratch;
        std::string ip = scratch.add().address();
        scratch.stop();
        return ip;
    }
    testsupport::ScratchDir m_folder{"waits-cli"};
    mfpsim::Fleet m_fleet;
};

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

TEST_F(Waits, StatusTellsCannotConnectFromStoppedAnsweringAndKeepsTheOrderGiven) {
    mfpsim::Device& good = device([](mfpsim::DeviceState& s) {
        s.name = "Good";
        s.status = 24;  // 8 + 16: "Printing", as the desktop shows it
    });
    mfpsim::Device& stall = device([](mfpsim::DeviceState& s) { s.faults.stall = true; });
    // Every byte in time, the reply never whole in time: 12 bytes 100 ms apart.
    mfpsim::Device& trickle = device([](mfpsim::DeviceState& s) { s.faults.byteDelayMs = 100; });
    const std::string dead = deadAddress();

    const auto start = Clock::now();
    auto r = ctl({"--timeout", "0.3", "status", trickle.address(), dead, good.address(), stall.address()});
    // Side by side: about one wait, not the sum of three.
    EXPECT_LT(secondsSince(start), 0.85);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, stopped(stall.address(), "0.3"))) << r.err;
    EXPECT_TRUE(contains(r.err, stopped(trickle.address(), "0.3"))) << r.err;
    EXPECT_TRUE(contains(r.err, dead + ": " + kCannotConnect)) << r.err;
    EXPECT_FALSE(contains(r.err, stall.address() + ": " + kCannotConnect)) << r.err;
    EXPECT_FALSE(contains(r.err, good.address())) << r.err;
    // The table in the order given.
    const size_t rows[] = {r.out.find(trickle.address()), r.out.find(dead), r.out.find(good.address()),
                           r.out.find(stall.address())};
    for (size_t i = 0; i + 1 < 4; ++i)
        EXPECT_LT(rows[i], rows[i + 1]) << r.out;
    EXPECT_TRUE(contains(r.out, "Printing")) << r.out;

    auto js = ctl({"--json", "--timeout", "0.3", "status", good.address(), stall.address(), dead});
    EXPECT_EQ(js.exitCode, 1);
    auto doc = nlohmann::json::parse(js.out)["results"];
    ASSERT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc[0]["state"], "Printing");
    EXPECT_FALSE(doc[0].contains("error"));
    EXPECT_EQ(doc[1]["error"], stopped(stall.address(), "0.3"));
    EXPECT_EQ(doc[2]["error"], dead + ": " + kCannotConnect);
}

TEST_F(Waits, EveryStepOfASessionHasTheReplyWait) {
    mfpsim::Device& stall = device([](mfpsim::DeviceState& s) { s.sessionFaults.stall = true; });
    // 904 bytes of device information a byte every 2 ms: about 2 s, each byte in time.
    mfpsim::Device& trickle = device([](mfpsim::DeviceState& s) { s.sessionFaults.byteDelayMs = 2; });
    struct Case {
        std::vector<std::string> args;
        std::string ip;
    } cases[] = {
        {{"--timeout", "0.4", "info", stall.address()}, stall.address()},
        {{"--timeout", "0.4", "info", trickle.address()}, trickle.address()},
        {{"--timeout", "0.4", "addressbook", "show", stall.address()}, stall.address()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2]);
        const auto start = Clock::now();
        auto r = ctl(c.args);
        EXPECT_LT(secondsSince(start), 1.5);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(contains(r.err, stopped(c.ip, "0.4"))) << r.err;
        EXPECT_FALSE(contains(r.err, kCannotConnect)) << r.err;
    }
}

TEST_F(Waits, TransferFailuresSayWhichWaitRanOut) {
    mfpsim::Device& stall = device([](mfpsim::DeviceState& s) { s.faults.stall = true; });
    const std::string dead = deadAddress();
    auto stalled = ctl({"--timeout", "0.2", "transfer", "download", stall.address(), "2", m_folder.file("p.bin")});
    EXPECT_EQ(stalled.exitCode, 1);
    EXPECT_TRUE(contains(stalled.err, stall.address() + ": download failed, error 12")) << stalled.err;
    EXPECT_TRUE(contains(stalled.err, stopped(stall.address(), "0.2"))) << stalled.err;

    auto refused = ctl({"--timeout", "0.2", "transfer", "download", dead, "2", m_folder.file("p.bin")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(contains(refused.err, dead + ": download failed, error 11")) << refused.err;
    EXPECT_TRUE(contains(refused.err, kCannotConnect)) << refused.err;

    // A connect that is never answered is a device that cannot be reached, not one that stopped.
    testpeer::DroppingListener dropping;
    auto unreachable = ctl({"--timeout", "0.2", "status", dropping.address()});
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_TRUE(contains(unreachable.err, dropping.address() + ": " + kCannotConnect)) << unreachable.err;
}

TEST_F(Waits, TimeoutIsAPositiveNumberOfSeconds) {
    for (const char* bad : {"0", "-1", "soon", ""}) {
        SCOPED_TRACE(bad);
        auto r = ctl({"--timeout", bad, "status", "127.0.0.1"});
        EXPECT_EQ(r.exitCode, 2) << r.err;
    }
    EXPECT_TRUE(contains(ctl({"--help"}).out, "--timeout SECONDS"));
}

// The watch's pass bounds each device's whole turn (the setting DeviceTimeout, 1 s here): a
// device that stalls or whose connect is never answered counts as not answering, and the pass
// ends at the bound while the reply wait (60 s) and the connect time-out (5 s) are far off.
TEST_F(Waits, TheWatchBoundsEachDevicesTurn) {
    addSettings("[Software]\nKarst\\Orvane\\Refresh\\DeviceTimeout=1\n");
    mfpsim::Device& good = device([](mfpsim::DeviceState& s) { s.status = 9; });
    mfpsim::Device& stall = device([](mfpsim::DeviceState& s) { s.faults.stall = true; });
    testpeer::DroppingListener dropping;
    const auto start = Clock::now();
    auto r = ctl({"--json", "status", "--watch", "--count", "1", stall.address(), dropping.address(), good.address()});
    EXPECT_LT(secondsSince(start), 3.5);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto pass = nlohmann::json::parse(r.out.substr(0, r.out.find('\n')));
    ASSERT_EQ(pass["devices"].size(), 3u);
    EXPECT_EQ(pass["devices"][0]["check"], 2);
    EXPECT_EQ(pass["devices"][1]["check"], 2);
    EXPECT_EQ(pass["devices"][2]["state"], "Copying");
}

TEST_F(Waits, TheExportersPassEndsAtTheBoundOfItsSlowestDevice) {
    // The bound, and no device set off-line (a list without the choices holds every device off-line).
    addSettings("[Software]\nKarst\\Orvane\\Refresh\\DeviceTimeout=1\nKarst\\Orvane\\Fleet\\OfflineDevices=\n");
    mfpsim::Device& good = device();
    mfpsim::Device& stall = device([](mfpsim::DeviceState& s) { s.faults.stall = true; });
    testsupport::writeDeviceList(m_folder.file("CrvdDevLst.nx"), {{"Good", good.address(), ""},
                                                                  {"Stalls", stall.address(), ""}});

    std::vector<std::string> args = {"--install-path", m_folder.str(), "exporter", "--listen", "127.0.0.1:0",
                                     "--interval", "3600"};
    testrun::BackgroundProgram exporter(kCtl, args);
    const std::string first = exporter.firstLine();
    const size_t colon = first.rfind(':');
    ASSERT_NE(colon, std::string::npos) << first << exporter.err();
    httplib::Client http("127.0.0.1", std::atoi(first.c_str() + colon + 1));
    std::string text;
    for (int i = 0; i < 500 && !contains(text, "orvane_exporter_passes_total 1"); ++i) {
        auto res = http.Get("/metrics");
        ASSERT_TRUE(res);
        text = res->body;
        if (!contains(text, "orvane_exporter_passes_total 1"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(contains(text, "orvane_exporter_passes_total 1")) << text;
    const size_t at = text.find("\norvane_exporter_last_pass_duration_seconds ");
    ASSERT_NE(at, std::string::npos) << text;
    const double seconds = std::atof(text.c_str() + at + std::strlen("\norvane_exporter_last_pass_duration_seconds "));
    EXPECT_LT(seconds, 2.0) << text;
    EXPECT_TRUE(contains(text, "orvane_device_up{device=\"" + good.address() + "\"} 1")) << text;
    EXPECT_TRUE(contains(text, "orvane_device_up{device=\"" + stall.address() + "\"} 0")) << text;
    exporter.signal(SIGTERM);
    EXPECT_EQ(exporter.exitCode(5000), 0) << exporter.err();
}
