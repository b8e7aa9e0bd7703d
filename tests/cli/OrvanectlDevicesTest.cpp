// orvanectl devices against the bytes of the device list the desktop program keeps: what each
// command writes, what it refuses, and that a list it cannot read is never written over.
#include "DeviceListBytes.h"
#include "RunProgram.h"
#include "ScratchDir.h"
#include "SimBooks.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using testsupport::deviceListBytes;
using testsupport::ScratchDir;

namespace {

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
        args.insert(args.begin(), {"--install-path", m_folder.str()});
        return testrun::run(kCtl, args);
    }
    std::string listPath() const { return m_folder.file("CrvdDevLst.nx"); }
    std::string listBytes() const { return testrun::slurp(listPath()); }
    void writeList(const std::string& bytes) const { std::ofstream(listPath(), std::ios::binary) << bytes; }
    mfpsim::Device& device(const std::string& name, const std::string& mac) {
        mfpsim::DeviceState s;
        s.name = name;
        s.mac = mac;
        return m_fleet.add(s);
    }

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
    EXPECT_EQ(listBytes(), expected);

    ASSERT_EQ(ctl({"devices", "add", b.address()}).exitCode, 0);
    EXPECT_EQ(listBytes(), deviceListBytes({{"Floor 1", a.address(), "0011223344AA"},
                                            {"Floor 2", b.address(), "0011223344BB"}}));
    // Written whole through a temporary file: nothing else is left in the folder.
    std::set<std::string> names = m_folder.entries();
    EXPECT_EQ(names, (std::set<std::string>{"CrvdDevLst.nx"}));

    auto shown = ctl({"--json", "devices", "list"});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    auto doc = nlohmann::json::parse(shown.out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[1], (nlohmann::json{{"position", 2}, {"ip", b.address()}, {"name", "Floor 2"},
                                      {"mac", "0011223344BB"}, {"kind", "mfp"}, {"offline", false}}));
}

TEST_F(Devices, AddRefusesTwiceTheSameAddressAndADeviceThatDoesNotAnswer) {
    mfpsim::Device& a = device("Floor 1", "0011223344AA");
    mfpsim::Fleet gone;
    const std::string dead = gone.add().address();
    gone.stop();
    ASSERT_EQ(ctl({"devices", "add", a.address()}).exitCode, 0);
    const std::string before = listBytes();

    struct Case {
        std::vector<std::string> ips;
        int exitCode;
        std::string message;
    };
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
        EXPECT_EQ(listBytes(), before);
    }

    // Of several, those that answer are added in the order given; an address given twice once.
    mfpsim::Device& b = device("Floor 2", "0011223344BB");
    auto mixed = ctl({"--json", "devices", "add", b.address(), dead, b.address()});
    EXPECT_EQ(mixed.exitCode, 1);
    auto doc = nlohmann::json::parse(mixed.out)["results"];
    ASSERT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc[0]["added"], true);
    EXPECT_EQ(doc[1]["added"], false);
    EXPECT_EQ(doc[2]["error"], "A device with the same IP address already exists!");
    EXPECT_EQ(listBytes(), deviceListBytes({{"Floor 1", a.address(), "0011223344AA"},
                                            {"Floor 2", b.address(), "0011223344BB"}}));
}

TEST_F(Devices, RemoveAsksFirstAndKeepsTheOrderOfTheOthers) {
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
    EXPECT_EQ(listBytes(), std::string("\x62\x00\x63\x00\x00\x00", 6));
}

// Every command that reads the list refuses one it cannot read, with a message that names the
// file and the reason, and exit 1; nothing is written over it, the off-line choices kept for it
// stay, and nothing falls back to an empty list.
TEST_F(Devices, AListThatCannotBeReadFailsEveryCommandAndIsNeverWrittenOver) {
    mfpsim::Device& a = device("Floor 1", "0011223344AA");
    std::string cut = deviceListBytes({{"A", "10.0.0.1", ""}, {"B", "10.0.0.2", ""}, {"C", "10.0.0.3", ""}});
    cut.resize(cut.size() - 5);  // ends inside the third entry
    struct Kind {
        const char* what;
        std::string bytes;  // empty: a folder in the file's place
        std::string reason;
    };
    const Kind kinds[] = {
        {"cut", cut, "the file ends inside an entry"},
        {"another kind", "PK\x03\x04 not a device list at all",
         "it is not a device list (it begins with 50 4B 03 04, not 62 00 63 00)"},
        {"a folder", "", "it is a folder, not a file"},
    };
    const std::string book = m_folder.file("book.csv");
    std::ofstream(book) << "";
    const std::vector<std::vector<std::string>> commands = {
        {"devices", "list"},
        {"--json", "devices", "list"},
        {"status", "--all"},
        {"status", "--all", "--watch", "--count", "1", "--interval", "1"},
        {"devices", "add", a.address()},
        {"--yes", "devices", "remove", "10.0.0.1"},
        {"devices", "online", "10.0.0.1"},
        {"devices", "offline", "10.0.0.1"},
        {"--yes", "addressbook", "import", book, "--all"},
    };
    testsupport::keepOfflineChoices(m_home.file("config"), "10.0.0.2");
    const std::string settingsBefore = testrun::slurp(m_home.file("config") + "/Karst/Orvane.conf");
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.what);
        std::filesystem::remove_all(listPath());
        if (k.bytes.empty())
            std::filesystem::create_directory(listPath());
        else
            writeList(k.bytes);
        for (const std::vector<std::string>& args : commands) {
            auto r = ctl(args);
            EXPECT_EQ(r.exitCode, 1) << args[1] << ": " << r.err;
            EXPECT_TRUE(contains(r.err, "the device list " + listPath() + " cannot be read: " + k.reason))
                << args[1] << ": " << r.err;
            EXPECT_TRUE(r.out.empty() || args[0] == "--json" || args[0] == "status") << r.out;
            if (k.bytes.empty())
                EXPECT_TRUE(std::filesystem::is_directory(listPath()));
            else
                EXPECT_EQ(listBytes(), k.bytes) << args[1];
            EXPECT_EQ(testrun::slurp(m_home.file("config") + "/Karst/Orvane.conf"), settingsBefore) << args[1];
        }
        // Nothing of the folder is left behind either (no temporary file beside the list).
        EXPECT_EQ(m_folder.entries(), (std::set<std::string>{"CrvdDevLst.nx", "book.csv"}));
    }
    // Once the file has gone, the list is empty again, as for a new installation.
    std::filesystem::remove_all(listPath());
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
    const std::string line = shown.out.substr(row, shown.out.find('\n', row) - row);
    EXPECT_TRUE(contains(line, "Floor 2") && line.size() > 8 && line.substr(line.size() - 8) == "off-line") << line;
    const size_t before = b.state().requests.size();
    auto status = ctl({"--json", "status", "--all"});
    EXPECT_EQ(status.exitCode, 0) << status.err;
    auto doc = nlohmann::json::parse(status.out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["state"], "Idle");
    EXPECT_EQ(doc[0]["offline"], false);
    EXPECT_EQ(doc[1]["offline"], true);
    EXPECT_TRUE(doc[1]["check"].is_null());
    EXPECT_EQ(b.state().requests.size(), before);  // not asked

    // On-line again: asked for its information, which the list keeps.
    b.update([](mfpsim::DeviceState& s) { s.name = "Renamed"; });
    auto on = ctl({"devices", "online", b.address()});
    EXPECT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(listBytes(), deviceListBytes({{"Floor 1", a.address(), "0011223344AA"},
                                            {"Renamed", b.address(), "0011223344BB"}}));
    EXPECT_EQ(nlohmann::json::parse(ctl({"--json", "status", "--all"}).out)[1]["offline"], false);

    // A device that does not answer is on-line all the same, and the run says it failed.
    m_fleet.stop();
    auto silent = ctl({"devices", "online", a.address()});
    EXPECT_EQ(silent.exitCode, 1);
    EXPECT_TRUE(contains(silent.err, "on-line, but Cannot connect to the device.")) << silent.err;
    EXPECT_EQ(ctl({"devices", "offline", "10.9.9.9"}).exitCode, 1);
}

// The file keeps 1 for every device; the choice is the settings', written with every change and
// dropped with the device. A list for which none was ever written (another installation's)
// loads as its file says: every device off-line, with a note that says how to take them in.
TEST_F(Devices, TheOffLineChoicesLiveInTheSettingsBesideTheList) {
    mfpsim::Device& a = device("Floor 1", "0011223344AA");
    mfpsim::Device& b = device("Floor 2", "0011223344BB");
    const std::vector<testsupport::ListedDevice> two = {{"Floor 1", a.address(), "0011223344AA"},
                                                        {"Floor 2", b.address(), "0011223344BB"}};
    writeList(deviceListBytes(two));
    const std::string conf = m_home.file("config") + "/Karst/Orvane.conf";
    auto choices = [&] {
        const std::string text = testrun::slurp(conf);
        const std::string key = "Karst\\Orvane\\Fleet\\OfflineDevices=";
        const size_t at = text.find(key);
        return at == std::string::npos ? std::string("(none)")
                                       : text.substr(at + key.size(), text.find('\n', at) - at - key.size());
    };

    const size_t asked = a.state().requests.size();
    auto foreign = ctl({"--json", "devices", "list"});
    ASSERT_EQ(foreign.exitCode, 0) << foreign.err;
    auto doc = nlohmann::json::parse(foreign.out);
    EXPECT_EQ(doc[0]["offline"], true);
    EXPECT_EQ(doc[1]["offline"], true);
    EXPECT_TRUE(contains(foreign.err, "the settings keep no off-line choices for the device list")) << foreign.err;
    EXPECT_TRUE(contains(foreign.err, "2 off-line; orvanectl devices online IP... takes them in")) << foreign.err;
    auto none = ctl({"status", "--all"});
    EXPECT_EQ(a.state().requests.size(), asked);  // off-line: not asked
    EXPECT_EQ(choices(), "(none)");

    ASSERT_EQ(ctl({"devices", "online", a.address()}).exitCode, 0);
    EXPECT_EQ(choices(), b.address());
    EXPECT_EQ(listBytes(), deviceListBytes(two));  // still 1 for both in the file
    auto listed = ctl({"--json", "devices", "list"});
    EXPECT_TRUE(listed.err.empty()) << listed.err;
    doc = nlohmann::json::parse(listed.out);
    EXPECT_EQ(doc[0]["offline"], false);
    EXPECT_EQ(doc[1]["offline"], true);

    ASSERT_EQ(ctl({"devices", "offline", a.address()}).exitCode, 0);
    EXPECT_EQ(choices(), a.address() + " " + b.address());
    // A device that leaves the list leaves its choice; none off-line is an empty value, not none.
    ASSERT_EQ(ctl({"--yes", "devices", "remove", b.address()}).exitCode, 0);
    EXPECT_EQ(choices(), a.address());
    ASSERT_EQ(ctl({"devices", "online", a.address()}).exitCode, 0);
    EXPECT_EQ(choices(), "");
    mfpsim::Device& c = device("Floor 3", "0011223344CC");
    ASSERT_EQ(ctl({"devices", "add", c.address()}).exitCode, 0);
    EXPECT_EQ(choices(), "");
    doc = nlohmann::json::parse(ctl({"--json", "devices", "list"}).out);
    EXPECT_EQ(doc[1]["offline"], false);  // added on-line, as the desktop adds a device
}

// An installation folder that cannot be made or used: the commands that keep files there stop
// with the folder and the reason, and nothing falls back to the current folder; the commands
// that only talk to a device go on.
TEST_F(Devices, AnInstallationFolderThatCannotBeUsedStopsTheCommandsThatNeedIt) {
    mfpsim::DeviceState state;
    simbooks::fillBook(state, 2);
    mfpsim::Device& a = m_fleet.add(state);
    const std::string plain = m_folder.file("plain-file");
    std::ofstream(plain) << "x";
    const std::string book = m_folder.file("book.csv");
    ASSERT_EQ(ctl({"addressbook", "export", a.address(), book}).exitCode, 0);
    const std::string cwdList = "CrvdDevLst.nx";
    ASSERT_FALSE(std::filesystem::exists(cwdList));

    struct Setup {
        const char* what;
        std::vector<std::string> global;  // before the command
        std::string folder;               // named in the message
        std::string reason;
    };
    // Without --install-path the user's data folder is made: a file in its way stops it.
    ::setenv("XDG_DATA_HOME", plain.c_str(), 1);
    const Setup setups[] = {
        {"--install-path is a file", {"--install-path", plain}, plain, "it is a file, not a folder"},
        {"--install-path under a file", {"--install-path", plain + "/sub"}, plain + "/sub", "Not a directory"},
        {"the data folder under a file", {}, plain + "/Karst/Orvane", "Not a directory"},
    };
    const std::vector<std::vector<std::string>> needing = {
        {"devices", "list"},
        {"devices", "add", a.address()},
        {"status", "--all"},
        {"exporter", "--listen", "127.0.0.1:0"},
        {"backup", "list"},
        {"ldap", "servers"},
        {"--yes", "addressbook", "import", a.address(), book},
    };
    for (const Setup& s : setups) {
        SCOPED_TRACE(s.what);
        for (const std::vector<std::string>& command : needing) {
            std::vector<std::string> args = s.global;
            args.insert(args.end(), command.begin(), command.end());
            const size_t before = a.state().requests.size();
            auto r = testrun::run(kCtl, args);
            EXPECT_EQ(r.exitCode, 1) << command[0] << ": " << r.err;
            EXPECT_TRUE(
                contains(r.err, "orvanectl: the installation folder " + s.folder + " cannot be used: " + s.reason))
                << command[0] << ": " << r.err;
            EXPECT_EQ(a.state().requests.size(), before) << command[0];  // nothing asked, nothing written
        }
        // Talking to a device needs no installation folder.
        std::vector<std::string> status = s.global;
        status.insert(status.end(), {"status", a.address()});
        auto r = testrun::run(kCtl, status);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> show = s.global;
        show.insert(show.end(), {"addressbook", "show", a.address()});
        EXPECT_EQ(testrun::run(kCtl, show).exitCode, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(cwdList));
    EXPECT_FALSE(std::filesystem::exists("Backups"));
    EXPECT_FALSE(std::filesystem::exists(m_home.file("config") + "/Karst/Orvane.conf") &&
                 contains(testrun::slurp(m_home.file("config") + "/Karst/Orvane.conf"), "InstallPath"));
    EXPECT_EQ(a.state().addressEntries.size(), 2u);

    // A folder that works, named for the run, takes over.
    auto named = ctl({"devices", "add", a.address()});
    EXPECT_EQ(named.exitCode, 0) << named.err;
}
