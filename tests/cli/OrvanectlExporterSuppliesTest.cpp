// The exporter's supplies, pages and alerts: the system's own devices over SNMP when they answer
// it (and up all the same when they do not), a standard printer of the list over its own protocol.
#include "BackgroundProgram.h"
#include "DeviceListBytes.h"
#include "FleetSettings.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

using testsupport::ScratchDir;

namespace {

const std::string kCtl = ORVANECTL_PATH;
constexpr uint16_t kSnmpPort = 16266;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

mfpsim::FleetOptions snmpFleet() {
    mfpsim::FleetOptions o;
    o.snmpPort = kSnmpPort;
    return o;
}

}  // namespace

TEST(ExporterSupplies, LevelsPagesAndAlertsOfEveryKindOfDevice) {
    ScratchDir home{"exporter-supplies-home"}, folder{"exporter-supplies"};
    ::setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.file("data").c_str(), 1);
    testsupport::writeFleetSettings(home.file("config"), kSnmpPort, 4);
    mfpsim::Fleet fleet(snmpFleet());
    mfpsim::DeviceState own;
    own.address = "127.46.0.2";
    own.snmp.lifeCount = 4321;
    own.snmp.pagesPerMinute = 0;
    own.snmp.supplies = {{"Black Toner", 3, 3, "black", 100, 3}};
    fleet.add(own);
    mfpsim::DeviceState quiet;  // answers the system's protocol but not SNMP
    quiet.address = "127.46.0.3";
    quiet.snmp.answerRequests = 0;
    fleet.add(quiet);
    mfpsim::DeviceState other;  // a printer of another make, known over SNMP only
    other.address = "127.46.0.4";
    other.productId = 99;
    other.snmp.alerts = {{3, 8, "Paper jam"}};
    fleet.add(other);

    const std::vector<std::string> base{"--install-path", folder.str()};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), base.begin(), base.end());
        return testrun::run(kCtl, args);
    };
    ASSERT_EQ(run({"devices", "add", "127.46.0.2", "127.46.0.3"}).exitCode, 0);
    ASSERT_EQ(run({"devices", "add", "--kind", "snmp", "127.46.0.4"}).exitCode, 0);

    std::vector<std::string> args = base;
    args.insert(args.end(), {"exporter", "--listen", "127.0.0.1:0", "--interval", "3600"});
    testrun::BackgroundProgram exporter(kCtl, args);
    const std::string first = exporter.firstLine();
    const size_t colon = first.rfind(':');
    ASSERT_NE(colon, std::string::npos) << first << exporter.err();
    httplib::Client http("127.0.0.1", std::atoi(first.c_str() + colon + 1));
    std::string text;
    for (int i = 0; i < 750 && !contains(text, "orvane_exporter_passes_total 1"); ++i) {
        auto res = http.Get("/metrics");
        ASSERT_TRUE(res) << exporter.err();
        text = res->body;
        if (!contains(text, "orvane_exporter_passes_total 1"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(contains(text, "orvane_exporter_passes_total 1")) << text;
    EXPECT_TRUE(contains(text, "orvane_device_up{device=\"127.46.0.2\"} 1\n")) << text;
    EXPECT_TRUE(contains(text, "orvane_device_up{device=\"127.46.0.3\"} 1\n")) << text;  // no SNMP: up all the same
    EXPECT_TRUE(contains(text, "orvane_device_up{device=\"127.46.0.4\"} 1\n")) << text;
    EXPECT_TRUE(contains(text, "orvane_supply_level_ratio{device=\"127.46.0.2\",supply=\"Black Toner\",colour=\"black\",type=\"toner\"} 0.03\n")) << text;
    EXPECT_TRUE(contains(text, "orvane_supply_low{device=\"127.46.0.2\",supply=\"Black Toner\",colour=\"black\",type=\"toner\"} 1\n")) << text;
    EXPECT_TRUE(contains(text, "orvane_page_count_total{device=\"127.46.0.2\",kind=\"mfp\"} 4321\n")) << text;
    EXPECT_FALSE(contains(text, "orvane_page_count_total{device=\"127.46.0.3\"")) << text;
    EXPECT_TRUE(contains(text, "orvane_printer_alert{device=\"127.46.0.4\",severity=\"critical\",description=\"Paper jam\"} 1\n")) << text;
    EXPECT_TRUE(contains(text, "orvane_device_info{device=\"127.46.0.4\",name=")) << text;
    EXPECT_TRUE(contains(text, "kind=\"snmp\"} 1\n")) << text;
    exporter.signal(SIGTERM);
    EXPECT_EQ(exporter.exitCode(5000), 0) << exporter.err();
}
