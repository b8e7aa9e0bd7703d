// orvanectl devices against the bytes of the device list the desktop program keeps: what each
// command writes, what it refuses, and that a list it cannot read is never written over.
#include "DeviceListBytes.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using testsupport::deviceListBytes;
using testsupport::ScratchDir;

namespace {

// Runs the devices commands (add, remove, list, offline, online) and compares the list file byte
// for byte with what it must hold afterwards. The fixture keeps the list in a scratch install
// folder and the program's settings in a separate scratch home, while a simulated fleet supplies
// devices that can be asked for name and MAC address. Tests either let the program build the list
// or write its bytes themselves, then run commands and read the file again. Every refused command
// must leave the file as it was, which is why the bytes are taken before and compared after.
const std::string kCtl = ORVANECTL_PATH;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
    }
    testrun::Result ctl(std::vector<std::string> args) {
        // The folder is passed on each run, so the program works on the very file that listPath()
        // names and never on a list elsewhere.
        args.insert(args.begin(), {"--install-path", m_folder.str()});
        return testrun::run(kCtl, args);
    }
    std::string listPath() const { return m_folder.file("CrvdDevLst.nx"); }
    // Read from disk on each call, so a comparison sees what the last run left there.
    std::string listBytes() const { return testrun::slurp(listPath()); }
    // Replaces the whole file. The temporary stream closes with the statement, so the bytes are on
    // disk before the next run opens them.
    void writeList(const std::string& bytes) const { std::ofstream(listPath(), std::ios::binary) << bytes; }
    mfpsim::Device& device(const std::string& name, const std::string& mac) {
        mfpsim::DeviceState s;
        s.name = name;
        s.mac = mac;
        return m_fleet.add(s);
    }

    // Kept apart from the install folder, because one test asserts that the folder holds nothing
    // but the list file.
    ScratchDir m_home{"devices-cli-home"};
    ScratchDir m_folder{"devices-cli"};
    mfpsim::Fleet m_fleet;
};

}  // namespace

TEST_F(Devices, AddWritesTheListAsTheDesktopDoes) {
    mfpsim::Device& a = device("Floor 1", "0011223344AA");
    mfpsim::Device& b = device("Floor 2", "0011223344BB");
    auto one = ctl({"devices", "add", a.address()});
    ASSERT_EQ(one.exitCode, 0) << one.err;
    EXPECT_TRUE(contains(one.out, "Added " + a.address() + ": Floor 1 (0011223344AA)")) << one.out;
    // The bytes of a one-device list: signature, count, the class record, three texts, 1 and 0.
    std::string expected = std::string("\x62\x00\x63\x00\x01\x00\xFF\xFF\x00\x00\x07\x00", 12) + "CCorvid" + "\x07" +
                           "Floor 1" + char(a.address().size()) + a.address() + "\x0C" + "0011223344AA" +
                           std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
    // In the expected bytes each text follows its length: 7 for "Floor 1", 0x0C for the twelve
    // characters of the MAC address. The zero bytes are given with explicit lengths, 12 and 8,
    // since a plain literal would end at the first of them.
    EXPECT_EQ(listBytes(), expected);

    ASSERT_EQ(ctl({"devices", "add", b.address()}).exitCode, 0);
    // The second add must append behind the first entry and leave that entry unchanged.
    EXPECT_EQ(listBytes(), deviceListBytes({{"Floor 1", a.address(), "0011223344AA"},
                                            {"Floor 2", b.address(), "0011223344BB"}}));
    // Written whole through a temporary file: nothing else is left in the folder.
    std::set<std::string> names = m_folder.entries();
    EXPECT_EQ(names, (std::set<std::string>{"CrvdDevLst.nx"}));

    auto shown = ctl({"--json", "devices", "list"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    auto doc = nlohmann::json::parse(shown.out);
    ASSERT_EQ(doc.size(), 2u);
    // Positions count from 1, so the entry at index 1 has position 2. A device that was just added
    // is on-line without a further command.
    EXPECT_EQ(doc[1], (nlohmann::json{{"position", 2}, {"ip", b.address()}, {"name", "Floor 2"},
                                      {"mac", "0011223344BB"}, {"offline", false}}));
}

TEST_F(Devices, AddRefusesTwiceTheSameAddressAndADeviceThatDoesNotAnswer) {
    mfpsim::Device& a = device("Floor 1", "0011223344AA");
    mfpsim::Fleet gone;
    // A fleet of its own, so that stopping it leaves an address without a listener while the
    // devices of m_fleet go on answering.
    const std::string dead = gone.add().address();
    gone.stop();
    ASSERT_EQ(ctl({"devices", "add", a.address()}).exitCode, 0);
    const std::string before = listBytes();

    struct Case {
        std::vector<std::string> ips;
        int exitCode;
        std::string message;
    };
    // An address already listed and a device that does not answer are failures of the work, exit
    // code 1. "10.0.0" has only three parts and is a wrong argument, exit code 2.
    const Case cases[] = {
        {{a.address()}, 1, a.address() + ": A device with the same IP address already exists!"},
        {{dead}, 1, dead + ": Failed to connect to device. Please confirm IP address"},
        {{"10.0.0"}, 2, "not an IPv4 address: 10.0.0"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"devices", "add"};
        args.insert(args.end(), c.ips.begin(), c.ips.end());
        auto r = ctl(args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_TRUE(contains(r.err, c.message)) << r.err;
        // Checked after each case, so a refusal that still rewrote the file is caught at the case
        // that caused it.
        EXPECT_EQ(listBytes(), before);
    }

    // Of several, those that answer are added in the order given; an address given twice once.
    mfpsim::Device& b = device("Floor 2", "0011223344BB");
    // The second mention of the same address is refused because the first has just been added. One
    // result per argument is expected, so doc[2] belongs to the repeated address; the run fails as
    // a whole, yet the device that answered stays in the list.
    auto mixed = ctl({"--json", "devices", "add", b.address(), dead, b.address()});
    EXPECT_EQ(mixed.exitCode, 1);
    auto doc = nlohmann::json::parse(mixed.out);
    ASSERT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc[0]["added"], true);
    EXPECT_EQ(doc[1]["added"], false);
    EXPECT_EQ(doc[2]["error"], "A device with the same IP address already exists!");
    EXPECT_EQ(listBytes(), deviceListBytes({{"Floor 1", a.address(), "0011223344AA"},
                                            {"Floor 2", b.address(), "0011223344BB"}}));
}

TEST_F(Devices, RemoveAsksFirstAndKeepsTheOrderOfTheOthers) {
    // No simulated device stands behind these addresses: removing works on the list alone and must
    // not depend on an answer.
    const std::vector<testsupport::ListedDevice> three = {
        {"A", "10.0.0.1", ""}, {"B", "10.0.0.2", "00 11 22 33 44 55"}, {"C", "10.0.0.3", ""}};
    writeList(deviceListBytes(three));

    // Without a terminal the question is answered No.
    auto no = ctl({"devices", "remove", "10.0.0.2"});
    EXPECT_EQ(no.exitCode, 1);
    EXPECT_TRUE(contains(no.err, "Are you sure you want to delete this device? No")) << no.err;
    EXPECT_EQ(listBytes(), deviceListBytes(three));

    auto yes = ctl({"--yes", "devices", "remove", "10.0.0.2", "10.0.0.9"});
    EXPECT_EQ(yes.exitCode, 1);  // 10.0.0.9 is not in the list
    EXPECT_TRUE(contains(yes.err, "10.0.0.9 is not in the device list")) << yes.err;
    EXPECT_EQ(listBytes(), deviceListBytes({three[0], three[2]}));

    ASSERT_EQ(ctl({"--yes", "devices", "remove", "10.0.0.1", "10.0.0.3"}).exitCode, 0);
    // Removing the last entries does not delete the file. Six bytes remain, the signature and a
    // count of 0, without the class record that comes with a first entry.
    EXPECT_EQ(listBytes(), std::string("\x62\x00\x63\x00\x00\x00", 6));
}

TEST_F(Devices, AListThatCannotBeReadIsNeverWrittenOver) {
    // This device answers, so when add fails below the reason is the list and not the connection.
    mfpsim::Device& a = device("Floor 1", "0011223344AA");
    std::string cut = deviceListBytes({{"A", "10.0.0.1", ""}, {"B", "10.0.0.2", ""}, {"C", "10.0.0.3", ""}});
    cut.resize(cut.size() - 5);  // ends inside the third entry
    const std::string other = "not a device list at all";
    for (const std::string& bytes : {cut, other}) {
        writeList(bytes);
        // The three commands that would write the list: online belongs here because it stores the
        // name and MAC address it receives. The file is not written anew between them, as each
        // must leave it untouched for the next.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"devices", "add", a.address()},
                 {"--yes", "devices", "remove", "10.0.0.1"},
                 {"devices", "online", "10.0.0.1"}}) {
            auto r = ctl(args);
            EXPECT_EQ(r.exitCode, 1) << args[1];
            EXPECT_EQ(listBytes(), bytes);
        }
    }
    // Listing tells the two kinds apart, though neither may be written over: a list cut short is
    // an error, with its reason in the message.
    writeList(cut);
    auto damaged = ctl({"devices", "list"});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_TRUE(contains(damaged.err, "cannot be read (the file ends inside an entry)")) << damaged.err;
    // A file of another kind reads as an empty list, as the desktop reads it.
    writeList(other);
    auto empty = ctl({"--json", "devices", "list"});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    EXPECT_EQ(nlohmann::json::parse(empty.out), nlohmann::json::array());
}

TEST_F(Devices, OfflineLeavesADeviceOutAndOnlineAsksItAgain) {
    mfpsim::Device& a = device("Floor 1", "0011223344AA");
    mfpsim::Device& b = device("Floor 2", "0011223344BB");
    ASSERT_EQ(ctl({"devices", "add", a.address(), b.address()}).exitCode, 0);
    const std::string listed = listBytes();

    ASSERT_EQ(ctl({"devices", "offline", b.address()}).exitCode, 0);
    EXPECT_EQ(listBytes(), listed);  // the list file holds no on-line state of ours
    auto shown = ctl({"devices", "list"});
    const size_t row = shown.out.find(b.address());
    ASSERT_NE(row, std::string::npos) << shown.out;
    // From the address to the end of its row, so the state of another device cannot satisfy the
    // check below.
    const std::string line = shown.out.substr(row, shown.out.find('\n', row) - row);
    // The state is the last column and "off-line" has 8 characters. The size is tested first,
    // since substr would throw if the start, size() - 8, wrapped round on a shorter line.
    EXPECT_TRUE(contains(line, "Floor 2") && line.size() > 8 && line.substr(line.size() - 8) == "off-line") << line;
    // The device records the requests it gets; an unchanged number after the status run proves
    // that it was left alone.
    const size_t before = b.state().requests.size();
    auto status = ctl({"--json", "status", "--all"});
    // An off-line device is no failure, so the run ends with 0.
    EXPECT_EQ(status.exitCode, 0) << status.err;
    auto doc = nlohmann::json::parse(status.out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["state"], "Idle");
    EXPECT_EQ(doc[0]["offline"], false);
    EXPECT_EQ(doc[1]["offline"], true);
    // Null, not 2: the device was not asked, which differs from asked and not reached.
    EXPECT_TRUE(doc[1]["check"].is_null());
    EXPECT_EQ(b.state().requests.size(), before);  // not asked

    // On-line again: asked for its information, which the list keeps.
    b.update([](mfpsim::DeviceState& s) { s.name = "Renamed"; });
    auto on = ctl({"devices", "online", b.address()});
    EXPECT_EQ(on.exitCode, 0) << on.err;
    // The new name replaces the old one in place; the position, address and MAC address stay as
    // they were.
    EXPECT_EQ(listBytes(), deviceListBytes({{"Floor 1", a.address(), "0011223344AA"},
                                            {"Renamed", b.address(), "0011223344BB"}}));
    EXPECT_EQ(nlohmann::json::parse(ctl({"--json", "status", "--all"}).out)[1]["offline"], false);

    // A device that does not answer is on-line all the same, and the run says it failed.
    m_fleet.stop();
    // The choice is kept even though the device is silent, so the message says both: it is
    // on-line, and it could not be reached.
    auto silent = ctl({"devices", "online", a.address()});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_TRUE(contains(silent.err, "on-line, but Cannot connect to the device.")) << silent.err;
    // A well-formed address that is not listed gives 1, unlike a malformed one, which gives 2.
    EXPECT_EQ(ctl({"devices", "offline", "10.9.9.9"}).exitCode, 1);
}
