// orvanectl devices add --kind: standard printers in the fleet beside the system's own devices,
// against ippeveprinter (IPP) and mfpsim's SNMP agent; the file beside the list; supplies of
// an IPP printer.
#include "DeviceListBytes.h"
#include "FleetSettings.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "StandardPeers.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using testsupport::ScratchDir;

namespace {

const std::string kCtl = ORVANECTL_PATH;
constexpr uint16_t kSnmpPort = 16263;

class Kinds : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        ::unsetenv("ORVANE_SNMP_COMMUNITY");
        testsupport::writeFleetSettings(m_home.file("config"), kSnmpPort, 3);
    }
    static mfpsim::FleetOptions options() {
        mfpsim::FleetOptions o;
        o.snmpPort = kSnmpPort;
        return o;
    }
    testrun::Result ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--install-path", m_folder.str()});
        return testrun::run(kCtl, args);
    }

    ScratchDir m_home{"kinds-cli-home"};
    ScratchDir m_folder{"kinds-cli"};
    mfpsim::Fleet m_fleet{options()};
};

}  // namespace

TEST_F(Kinds, StandardPrintersJoinTheListBesideTheOwnDevicesWhichKeepTheirFile) {
    mfpsim::DeviceState own;
    own.address = "127.44.0.2";
    own.name = "Floor 1";
    own.mac = "0011223344AA";
    m_fleet.add(own);
    mfpsim::DeviceState snmp;
    snmp.address = "127.44.0.3";
    snmp.name = "Hall";
    snmp.productId = 99;  // not of this system's own product: with auto it is asked over SNMP
    snmp.snmp.community = "s3cret";
    m_fleet.add(snmp);
    stdpeers::PrivateBus bus;
    stdpeers::IppEvePrinter ipp;

    ASSERT_EQ(ctl({"devices", "add", "--kind", "auto", "127.44.0.2"}).exitCode, 0);
    auto wrong = ctl({"devices", "add", "--kind", "snmp", "127.44.0.3"});  // the fleet's "public"
    EXPECT_EQ(wrong.exitCode, 1);
    ::setenv("ORVANE_SNMP_COMMUNITY", "s3cret", 1);
    auto r = ctl({"devices", "add", "--kind", "auto", "127.44.0.3"});
    ::unsetenv("ORVANE_SNMP_COMMUNITY");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Added 127.44.0.3: Hall ("), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(", snmp)"), std::string::npos) << r.out;
    auto i = ctl({"devices", "add", "--kind", "ipp", "--ipp-uri", ipp.uri(), "127.0.0.1"});
    ASSERT_EQ(i.exitCode, 0) << i.err;

    // The device list holds the own device alone, byte for byte; the file beside it the others.
    EXPECT_EQ(testrun::slurp(m_folder.file("CrvdDevLst.nx")),
              testsupport::deviceListBytes({{"Floor 1", "127.44.0.2", "0011223344AA"}}));
    const std::string beside = m_folder.file("StdPrinters.json");
    struct stat st{};
    ASSERT_EQ(::stat(beside.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testrun::slurp(beside).find("s3cret"), std::string::npos);  // sealed

    auto listed = ctl({"--json", "devices", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    auto doc = nlohmann::json::parse(listed.out);
    ASSERT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc[0]["kind"], "mfp");
    EXPECT_EQ(doc[1]["kind"], "snmp");
    EXPECT_EQ(doc[2]["kind"], "ipp");
    EXPECT_EQ(doc[2]["name"], "Orvane Test Printer");

    // Each asked over its own protocol, the SNMP one with its own community.
    auto counted = ctl({"--json", "counters", "127.44.0.3", "127.0.0.1"});
    EXPECT_EQ(counted.exitCode, 0) << counted.err;
    auto c = nlohmann::json::parse(counted.out);
    EXPECT_EQ(c[0]["kind"], "snmp");
    EXPECT_EQ(c[1]["kind"], "ipp");

    // status: the same table, the state from the printer's own report.
    auto state = ctl({"--json", "status", "--all"});
    EXPECT_EQ(state.exitCode, 0) << state.err;
    auto rows = nlohmann::json::parse(state.out);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].count("kind"), 0u);  // the system's own devices' rows are as they were
    EXPECT_EQ(rows[1]["kind"], "snmp");
    EXPECT_EQ(rows[1]["state"], "Idle");
    EXPECT_EQ(rows[1]["check"], nullptr);
    EXPECT_EQ(rows[2]["kind"], "ipp");
    EXPECT_EQ(rows[2]["name"], "Orvane Test Printer");
    EXPECT_NE(rows[2]["state"], "Unknown");
    auto table = ctl({"status", "127.44.0.3"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("127.44.0.3"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Idle"), std::string::npos) << table.out;

    // Removed like any other; the file beside the list goes with the last standard printer.
    ASSERT_EQ(ctl({"--yes", "devices", "remove", "127.44.0.3", "127.0.0.1"}).exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(beside));
}

TEST_F(Kinds, NothingThatAnswersIsAddedAndSaysSo) {
    auto r = ctl({"devices", "add", "--kind", "auto", "127.44.1.9"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("orvanectl: no printer answered at 127.44.1.9 (the system's own protocol, IPP, SNMP): "),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("CrvdDevLst.nx")));
    auto two = ctl({"devices", "add", "--ipp-uri", "ipp://127.44.1.9/ipp/print", "127.44.1.9", "127.44.1.10"});
    EXPECT_EQ(two.exitCode, 2) << two.err;
}
