// orvanectl discover --range against simulated devices on an address range of their own: what
// it lists, what it leaves out, and --add.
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

// Simulated devices are placed at chosen loopback addresses, discover is run over ranges around
// them, and its JSON, table, messages and exit code are compared. The fixture gives both sides the
// same SNMP port: the fleet through its options, the program through settings written in SetUp.
// Devices must be added before ctl runs the search. What --add stored is read back by a second
// command on the same installation folder.
const std::string kCtl = ORVANECTL_PATH;
// Ports below 1024, such as SNMP's usual 161, normally need root rights to bind; this one does
// not.
constexpr uint16_t kSnmpPort = 16265;

class RangeDiscover : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        // Written below the folder that XDG_CONFIG_HOME names, so the program asks for SNMP where
        // the fleet answers.
        testsupport::writeFleetSettings(m_home.file("config"), kSnmpPort);
    }
    testrun::Result ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--install-path", m_folder.str()});
        return testrun::run(kCtl, args);
    }
    // The reference lets a test change the device after it was added. The default product counts
    // as an mfp; the tests pass another number for a foreign device.
    mfpsim::Device& device(const std::string& ip, const std::string& name, const std::string& mac, int product = 4501) {
        mfpsim::DeviceState s;
        s.address = ip;
        s.name = name;
        s.mac = mac;
        s.productId = product;
        return m_fleet.add(s);
    }

    ScratchDir m_home{"range-cli-home"};
    ScratchDir m_folder{"range-cli"};
    // The options are needed at construction, before SetUp runs. fleetOptions is static because it
    // uses nothing of the object still being built.
    mfpsim::Fleet m_fleet{fleetOptions()};
    static mfpsim::FleetOptions fleetOptions() {
        mfpsim::FleetOptions o;
        o.snmpPort = kSnmpPort;
        return o;
    }
};

}  // namespace

TEST_F(RangeDiscover, ListsTheDevicesThatAnswerInAddressOrderAndAddsThem) {
    // Added out of order on purpose: .20 comes before .3 here and would also sort first as text,
    // so only a numeric sort gives the order expected below.
    device("127.41.7.20", "Floor 2", "0011223344BB");
    device("127.41.7.3", "Floor 1", "0011223344AA");
    mfpsim::Device& other = device("127.41.7.9", "Other", "0011223344CC", 7);  // another product
    other.update([](mfpsim::DeviceState& s) { s.snmp.answerRequests = 0; });   // and no SNMP: not listed
    // A /27 spans .0 to .31 and so covers all three devices.
    auto r = ctl({"--json", "discover", "--range", "127.41.7.0/27", "--wait", "500", "--kinds", "mfp"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 2u) << r.out;
    // The whole object is compared, so an extra key would fail, and model and uri must be present
    // as null.
    EXPECT_EQ(doc[0], (nlohmann::json{{"ip", "127.41.7.3"}, {"kind", "mfp"}, {"name", "Floor 1"},
                                      {"model", nullptr}, {"mac", "0011223344AA"}, {"uri", nullptr}}));
    EXPECT_EQ(doc[1]["ip"], "127.41.7.20");

    auto table = ctl({"discover", "--range", "127.41.7.0/27", "--wait", "500", "--kinds", "mfp", "--add"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    // The address has 10 characters and 7 spaces after it: a column of 17, room for the longest
    // IPv4 address of 15 and a gap of 2.
    EXPECT_NE(table.out.find("127.41.7.3       mfp   Floor 1"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("Added 127.41.7.20: Floor 2 (0011223344BB)"), std::string::npos) << table.out;
    auto listed = ctl({"--json", "devices", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // The device that was not listed must not have been added either.
    EXPECT_EQ(nlohmann::json::parse(listed.out).size(), 2u);
}

TEST_F(RangeDiscover, APrinterOfAnotherMakeIsFoundOverSnmpAndAddedAsOne) {
    mfpsim::DeviceState s;
    s.address = "127.41.10.5";
    s.name = "Hall printer";
    s.productId = 99;  // not one of this system's own devices
    s.snmp.model = "Karst Laser 9";
    m_fleet.add(s);
    // Without --kinds the search is not limited to mfp, so the printer can be found by its SNMP
    // answer.
    auto r = ctl({"--json", "discover", "--range", "127.41.10.0/29", "--wait", "600", "--add"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto listed = ctl({"--json", "devices", "list"});
    auto doc = nlohmann::json::parse(listed.out);
    ASSERT_EQ(doc.size(), 1u) << listed.out;
    EXPECT_EQ(doc[0]["ip"], "127.41.10.5");
    EXPECT_EQ(doc[0]["kind"], "snmp");
    EXPECT_EQ(doc[0]["name"], "Hall printer");
    // A single address without /N is a range too, and a device already in the list is still
    // reported.
    auto found = ctl({"--json", "discover", "--range", "127.41.10.5", "--wait", "600"});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    auto f = nlohmann::json::parse(found.out);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0]["kind"], "snmp");
    EXPECT_EQ(f[0]["model"], "Karst Laser 9");
}

TEST_F(RangeDiscover, UsageErrorsAskNothing) {
    // One broken rule each: a range too wide, an address of three parts, an unknown kind,
    // --adapter together with --range, and --kinds without --range.
    const std::vector<std::vector<std::string>> cases{
        {"discover", "--range", "127.41.0.0/8"},
        {"discover", "--range", "127.41.7"},
        {"discover", "--range", "127.41.7.0/24", "--kinds", "fax"},
        {"discover", "--range", "127.41.7.0/24", "--adapter", "eth0"},
        {"discover", "--kinds", "mfp"},
    };
    for (const auto& args : cases) {
        auto r = ctl(args);
        EXPECT_EQ(r.exitCode, 2) << args[2] << ": " << r.err;
    }
    // A /15 is just one step wider than the /16 still allowed, and the message must repeat the
    // range as typed.
    auto r = ctl({"discover", "--range", "127.41.8.0/15"});
    EXPECT_NE(r.err.find("not an address range (A.B.C.D/N, N from 16 to 32): 127.41.8.0/15"), std::string::npos)
        << r.err;
}

TEST_F(RangeDiscover, NothingThatAnswersIsSaidOnStderr) {
    // Finding nothing is no failure: the exit code is 0 and stdout stays empty, so a script reads
    // no false entry.
    auto r = ctl({"discover", "--range", "127.41.9.0/29", "--wait", "300"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // A /29 has eight addresses, .0 to .7; the first and last are left out, which gives .1 to .6.
    EXPECT_NE(r.err.find("no printer answered in 127.41.9.1 - 127.41.9.6"), std::string::npos) << r.err;
}
