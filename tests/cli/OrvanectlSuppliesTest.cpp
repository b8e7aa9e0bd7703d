// orvanectl supplies and counters against simulated devices that answer SNMP on their address
// (the port set through the fleet's setting, as a site whose devices answer elsewhere would).
#include "DeviceListBytes.h"
#include "FleetSettings.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using testsupport::ScratchDir;

namespace {

// Runs the real program against simulated devices and checks what it reports of their supplies and
// page counters, as JSON and as a table. The fixture gives the program a scratch home whose
// settings name the port the simulated fleet answers SNMP on, and a scratch install folder for the
// device list. Each test builds device states, runs a command through the fixture, then compares
// exit code, output and error text.
const std::string kCtl = ORVANECTL_PATH;
constexpr uint16_t kSnmpPort = 16262;

class Supplies : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        testsupport::writeFleetSettings(m_home.file("config"), kSnmpPort, 2);
    }
    static mfpsim::FleetOptions options() {
        mfpsim::FleetOptions o;
        o.snmpPort = kSnmpPort;
        return o;
    }
    testrun::Result ctl(std::vector<std::string> args) {
        // The option goes in front of the subcommand, so {"supplies", ip} runs as --install-path
        // FOLDER supplies ip.
        args.insert(args.begin(), {"--install-path", m_folder.str()});
        return testrun::run(kCtl, args);
    }
    mfpsim::Device& device(const std::string& ip, uint32_t pages) {
        mfpsim::DeviceState s;
        s.address = ip;
        s.name = "Hall " + ip.substr(ip.rfind('.') + 1);
        s.snmp.lifeCount = pages;
        s.snmp.pagesPerMinute = 0;
        return m_fleet.add(s);
    }

    ScratchDir m_home{"supplies-cli-home"};
    ScratchDir m_folder{"supplies-cli"};
    mfpsim::Fleet m_fleet{options()};
};

}  // namespace

TEST_F(Supplies, TheLevelsAndCountersOfEachDeviceAsJsonAndAsATable) {
    device("127.43.0.2", 12345);
    mfpsim::DeviceState low;
    low.address = "127.43.0.3";
    // The last two numbers are the maximum and the level: 4 of 100 must show as 4% and "low",
    // while -2 stands for a level the device does not know.
    low.snmp.supplies = {{"Black Toner", 3, 3, "black", 100, 4}, {"Waste Toner Box", 4, 4, "", -2, -2}};
    m_fleet.add(low);

    auto r = ctl({"--json", "supplies", "127.43.0.2", "127.43.0.3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["device"], "127.43.0.2");
    EXPECT_EQ(doc[0]["kind"], "mfp");
    ASSERT_EQ(doc[0]["supplies"].size(), 4u);
    EXPECT_EQ(doc[0]["supplies"][0], (nlohmann::json{{"name", "Black Toner"}, {"type", "toner"}, {"colour", "black"},
                                                     {"level", 80}, {"max", 100}, {"percent", 80}, {"state", "ok"}}));
    EXPECT_EQ(doc[1]["supplies"][0]["state"], "low");
    EXPECT_EQ(doc[1]["supplies"][1]["percent"], nullptr);  // an unknown level has no percent
    EXPECT_EQ(doc[1]["supplies"][1]["state"], "unknown");

    auto table = ctl({"supplies", "127.43.0.3"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // The whole row is compared with its padding, so a changed column width fails here too.
    EXPECT_NE(table.out.find("127.43.0.3       Black Toner                   black       4%      low"),
              std::string::npos)
        << table.out;

    auto counted = ctl({"--json", "counters", "127.43.0.2"});
    ASSERT_EQ(counted.exitCode, 0) << counted.err;
    // Only the total is set on this device; the two counters it does not give must be null, not 0.
    EXPECT_EQ(nlohmann::json::parse(counted.out)[0],
              (nlohmann::json{{"device", "127.43.0.2"}, {"kind", "mfp"}, {"total", 12345}, {"colour", nullptr},
                              {"monochrome", nullptr}}));
}

TEST_F(Supplies, AnOwnDeviceThatDoesNotAnswerSnmpHasNothingToShowAndTheListIsAskedWithAll) {
    mfpsim::Device& a = device("127.43.1.2", 10);
    mfpsim::DeviceState quiet;
    quiet.address = "127.43.1.3";
    quiet.snmp.answerRequests = 0;
    m_fleet.add(quiet);
    std::ofstream(m_folder.file("CrvdDevLst.nx"), std::ios::binary)
        << testsupport::deviceListBytes({{"A", a.address(), ""}, {"B", "127.43.1.3", ""}});
    // A list written straight to the file brings no on-line choices, and a device without one
    // counts as off-line, so --all would ask neither. The exit code 0 also shows that the second
    // device still answers everything but SNMP.
    ASSERT_EQ(ctl({"devices", "online", a.address(), "127.43.1.3"}).exitCode, 0);
    auto r = ctl({"--json", "counters", "--all"});
    // A device without SNMP is no failure of the run: its total is null and the reason goes to the
    // error output.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["total"], 10);
    EXPECT_EQ(doc[1]["total"], nullptr);
    EXPECT_NE(r.err.find("127.43.1.3: supplies and counters are not available (the device does not answer SNMP)"),
              std::string::npos)
        << r.err;
}
