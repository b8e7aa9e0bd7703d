// orvanectl addressbook, phonebook and profiles as a user runs them: the real program against
// simulated devices, with the device's state checked afterwards. The protocol's pauses are
// shortened with the program's internal --pause-unit-ms.
#include "RunProgram.h"
#include "ScratchDir.h"
#include "SimBooks.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using testsupport::ScratchDir;
using namespace simbooks;

namespace {

// Runs orvanectl's address book, phone book and profile commands as separate processes and judges
// them by exit code, output, files and the state of the simulated devices. The fixture gives a
// test its own settings folders, a work folder and a fleet; a test describes a device's state,
// adds it to the fleet and runs commands against its address. Because state() is read again after
// a command, a test sees what reached the device and not just what the program reports. Refusals
// and dry runs are checked the same way, by a state that has not changed.
const std::string kCtl = ORVANECTL_PATH;

// Every run has settings and data folders of its own, and pauses of no length.
class Books : public ::testing::Test {
protected:
    // The program started by ctl inherits these variables, so it does not touch the settings of
    // the person running the tests. The final 1 replaces values that are already set.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
    }
    // The pause option belongs to the program and not to one command, so it goes in front of the
    // command's name.
    testrun::Result ctl(std::vector<std::string> args) {
        args.insert(args.begin(), {"--pause-unit-ms", "0"});
        return testrun::run(kCtl, args);
    }
    std::string file(const std::string& name) const { return m_work.file(name); }

    // Kept apart from m_work, so that whatever the program stores for itself does not show up when
    // a test looks at the files a command left behind.
    ScratchDir m_home{"books-cli-home"};
    ScratchDir m_work{"books-cli"};
    // gtest builds a new fixture for each test, so devices and their state do not carry over from
    // one test to the next.
    mfpsim::Fleet m_fleet;
};

mfpsim::DeviceState bookOf(int entries, std::vector<mfpsim::SimAddressGroup> groups = {}) {
    mfpsim::DeviceState s;
    fillBook(s, entries, std::move(groups));
    return s;
}

std::string slurp(const std::string& path) { return testrun::slurp(path); }

void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const std::string kHeader = "Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set\r\n";

// ---- address book ------------------------------------------------------------------------

TEST_F(Books, AddressBookShowListsRowsWithoutPasswords) {
    mfpsim::Device& d = m_fleet.add(bookOf(2, {simGroup(1, "Team", {1, 2})}));
    auto r = ctl({"--json", "addressbook", "show", d.address()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    // One group and two entries, the group first. The row numbers of --select count in this order
    // too, as the copy test shows.
    ASSERT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc[0]["name"], "Team");
    EXPECT_EQ(doc[0]["type"], "G");
    EXPECT_EQ(doc[0]["members"], nlohmann::json::array({1, 2}));
    EXPECT_EQ(doc[1]["address"], "user1@example.com");
    EXPECT_EQ(doc[1]["localUser"], 0);
    // The key itself has to be missing; an empty password field would still fail this check.
    EXPECT_FALSE(doc[1].contains("password"));
    auto text = ctl({"addressbook", "show", d.address()});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_NE(text.out.find("user2@example.com"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("pw1"), std::string::npos);
}

TEST_F(Books, AddressBookExportThenImportAddsNothing) {
    mfpsim::Device& d = m_fleet.add(bookOf(5, {simGroup(1, "Team", {1, 2})}));
    const std::string csv = file("book.csv");
    // Runs without --yes: the file does not exist yet, so there is nothing to ask.
    auto ex = ctl({"addressbook", "export", d.address(), csv});
    ASSERT_EQ(ex.exitCode, 0) << ex.err;
    const std::string bytes = slurp(csv);
    EXPECT_EQ(bytes.substr(0, kHeader.size()), kHeader);
    // The group row in columns: name Team, no address, description or password, type G, ID 1,
    // protocol m, no local user, 2 members, and the member IDs 1 and 2, each followed by a dash.
    EXPECT_NE(bytes.find("Team,,,,G,1,m,,2,1-2-\r\n"), std::string::npos) << bytes;
    EXPECT_EQ(bytes.find("pw1"), std::string::npos);  // scrambled

    auto im = ctl({"--json", "addressbook", "import", d.address(), csv});
    ASSERT_EQ(im.exitCode, 0) << im.err;
    auto doc = nlohmann::json::parse(im.out);
    // Duplicates are counted after adding: five entries come in, five are removed as duplicates,
    // and the device keeps its five.
    EXPECT_EQ(doc["entriesAdded"], 5);
    EXPECT_EQ(doc["entryDuplicatesRemoved"], 5);
    EXPECT_EQ(doc["groupsSkipped"], nlohmann::json::array({"Team"}));
    EXPECT_EQ(doc["page"], "http://" + d.address() + "/WEB/abIndex.htm");
    // The skipped group is a warning and not a failure: exit code 0, with the text on the error
    // stream so that the JSON on standard output can still be parsed.
    EXPECT_NE(im.err.find("Group name \"Team\" already exists, please rename it."), std::string::npos) << im.err;
    const mfpsim::DeviceState s = d.state();
    ASSERT_EQ(s.addressEntries.size(), 5u);
    // The file carries the password scrambled; that form must not end up on the device in place of
    // pw1.
    EXPECT_EQ(s.addressEntries[0].password, "pw1");
    ASSERT_EQ(s.addressGroups.size(), 1u);
    EXPECT_EQ(s.addressGroups[0].members, (std::vector<uint16_t>{1, 2}));
}

TEST_F(Books, AddressBookExportAsksBeforeReplacingAFile) {
    mfpsim::Device& d = m_fleet.add(bookOf(1));
    const std::string csv = file("book.csv");
    spit(csv, "keep me");
    // Nobody can answer the question here, so without --yes it counts as a no: exit code 1 and the
    // old file untouched.
    auto no = ctl({"addressbook", "export", d.address(), csv});
    EXPECT_EQ(no.exitCode, 1);
    EXPECT_NE(no.err.find("File already exists, overwrite?"), std::string::npos) << no.err;
    EXPECT_EQ(slurp(csv), "keep me");
    auto yes = ctl({"--yes", "addressbook", "export", d.address(), csv});
    EXPECT_EQ(yes.exitCode, 0) << yes.err;
    EXPECT_EQ(slurp(csv).substr(0, kHeader.size()), kHeader);
}

TEST_F(Books, AddressBookFailedReadWritesNoFile) {
    mfpsim::DeviceState s;
    // Makes the device refuse the session, so the read fails before there is anything to export.
    s.sessionFaults.refuseStep = 1;
    mfpsim::Device& d = m_fleet.add(s);
    auto r = ctl({"addressbook", "export", d.address(), file("book.csv")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Get Address Book failed"), std::string::npos) << r.err;
    // Not even an empty file may remain, since one could later be taken for a real export.
    EXPECT_TRUE(m_work.entries().empty());
}

TEST_F(Books, AddressBookImportDryRunWritesNothing) {
    mfpsim::Device& d = m_fleet.add(bookOf(2));
    const std::string csv = file("in.csv");
    // Sales is an e-mail group with members 3 and 7. ID 3 is the e-mail entry New, but 7 is a fax
    // entry and does not fit the group. Office is in neither the group nor the selection.
    spit(csv, kHeader + "Sales,,Team,,G,2,e,,2,3-7-\r\nOffice,123,Main,,F,4,f,0,,,\r\nNew,new@x,,,E,3,e,0,,,\r\n"
                        "Fax,555,,,F,7,f,0,,,\r\n");
    const size_t before = d.state().sessions.size();
    // Row 1 is the group Sales alone; the entries it needs are brought in with it.
    auto r = ctl({"--json", "addressbook", "import", "--dry-run", d.address(), csv, "--select", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["dryRun"], true);
    EXPECT_EQ(doc["entriesAdded"], 1);  // New; the fax member 7 is dropped
    EXPECT_EQ(doc["groupsAdded"], 1);
    // The two entries already on the device and New. The list of rows has four because it also
    // holds the group.
    EXPECT_EQ(doc["entries"], 3);
    ASSERT_EQ(doc["rows"].size(), 4u);
    EXPECT_EQ(doc["rows"][0]["name"], "Sales");
    EXPECT_EQ(doc["rows"][0]["members"].size(), 1u);
    // Only the read: nothing was written.
    EXPECT_EQ(d.state().sessions.size(), before + 1);
    EXPECT_EQ(d.state().addressEntries.size(), 2u);
}

TEST_F(Books, AddressBookImportSelectedRowsAndTheirMembers) {
    mfpsim::Device& d = m_fleet.add(bookOf(2));
    const std::string csv = file("in.csv");
    spit(csv, kHeader + "Sales,,Team,,G,2,e,,2,3-7-\r\nOffice,123,Main,,F,4,f,0,,,\r\nNew,new@x,,,E,3,e,0,,,\r\n"
                        "Fax,555,,,F,7,f,0,,,\r\n");
    // Rows 1 and 2 are Sales and Office. New is not selected but comes along as a member of Sales,
    // while the row Fax is left out.
    auto r = ctl({"addressbook", "import", d.address(), csv, "--select", "1-2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Device page: http://" + d.address() + "/WEB/abIndex.htm"), std::string::npos) << r.out;
    const mfpsim::DeviceState s = d.state();
    // The two entries from before, plus Office and New.
    ASSERT_EQ(s.addressEntries.size(), 4u);
    EXPECT_EQ(s.addressEntries[0].name, "Office");  // fax entries first, then e-mail, each by name
    EXPECT_EQ(s.addressEntries[0].kind, 'f');
    EXPECT_EQ(s.addressEntries[1].name, "New");
    ASSERT_EQ(s.addressGroups.size(), 1u);
    EXPECT_EQ(s.addressGroups[0].name, "Sales");
    EXPECT_EQ(s.addressGroups[0].kind, 'e');
    ASSERT_EQ(s.addressGroups[0].members.size(), 1u);
    // Compared with the entry's present ID and not with the 3 from the file: the import may number
    // entries anew, and the group has to follow.
    EXPECT_EQ(s.addressGroups[0].members[0], s.addressEntries[1].id);
}

TEST_F(Books, AddressBookImportErrors) {
    // With 300 entries the book is full, so a single new e-mail entry is already too many.
    mfpsim::Device& d = m_fleet.add(bookOf(300));
    const std::string csv = file("in.csv");
    spit(csv, kHeader + "One,one@x,,,E,1,e,0,,,\r\n");
    auto tooMany = ctl({"addressbook", "import", d.address(), csv});
    EXPECT_EQ(tooMany.exitCode, 1);
    // The whole import is refused; the count below shows that no part of it was written.
    EXPECT_NE(tooMany.err.find("E-Mail size exceeds its limit"), std::string::npos) << tooMany.err;
    EXPECT_EQ(d.state().addressEntries.size(), 300u);

    auto outside = ctl({"addressbook", "import", d.address(), csv, "--select", "2"});
    // Exit code 2 stands for a wrong command line, here a row the one-row file does not have;
    // failures of the work itself give 1.
    EXPECT_EQ(outside.exitCode, 2);
    EXPECT_NE(outside.err.find("row 2 is outside the list"), std::string::npos) << outside.err;
    auto malformed = ctl({"addressbook", "import", d.address(), csv, "--select", "1,x"});
    EXPECT_EQ(malformed.exitCode, 2);

    // An entry without a name makes the whole file invalid, and the message names the file.
    spit(csv, kHeader + ",nameless,,,E,1,e,0,,,\r\n");
    auto bad = ctl({"addressbook", "import", d.address(), csv});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("File format incorrect: " + csv), std::string::npos) << bad.err;
    auto missing = ctl({"addressbook", "import", d.address(), file("none.csv")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Error opening file: " + file("none.csv") + " (No such file or directory)"),
              std::string::npos)
        << missing.err;
    // Checked once more after all the failing runs: none of them may have changed the book.
    EXPECT_EQ(d.state().addressEntries.size(), 300u);
}

TEST_F(Books, AddressBookCopyBetweenDevices) {
    mfpsim::Device& source = m_fleet.add(bookOf(3, {simGroup(1, "Team", {1, 3})}));
    mfpsim::DeviceState t;
    // User1 equals the source's first entry down to the password, so it has to be recognised as a
    // duplicate. Zoe exists on the target alone.
    t.addressEntries = {simEntry(1, "Zoe", "zoe@example.com"), simEntry(2, "User1", "user1@example.com", 'e', "pw1")};
    t.addressGroups = {simGroup(1, "Team", {1})};
    mfpsim::Device& target = m_fleet.add(t);

    auto dry = ctl({"addressbook", "copy", "--dry-run", source.address(), target.address()});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("Dry run"), std::string::npos);
    EXPECT_EQ(target.state().addressEntries.size(), 2u);

    // Rows as `show` lists the source: 1 Team, 2 User1, 3 User2, 4 User3.
    auto r = ctl({"--json", "addressbook", "copy", source.address(), target.address(), "--select", "1,3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["page"], "http://" + target.address() + "/WEB/abIndex.htm");
    const mfpsim::DeviceState s = target.state();
    // User1 came along with Team and is a duplicate; User2 and User3 are new.
    ASSERT_EQ(s.addressEntries.size(), 4u);
    // A shared name does not make groups equal: this Team has other members and is added. In the
    // export and import test above, the same name with the same members is skipped.
    ASSERT_EQ(s.addressGroups.size(), 2u);  // a second Team: it does not hold Zoe
    EXPECT_EQ(s.addressGroups[0].name, "Team");
    EXPECT_EQ(s.addressGroups[1].name, "Team");

    // Copying a device to itself is not an error: exit code 0 and a note on the error stream.
    auto self = ctl({"addressbook", "copy", target.address(), target.address()});
    EXPECT_EQ(self.exitCode, 0);
    EXPECT_NE(self.err.find("nothing to copy"), std::string::npos);
}

// ---- phone book --------------------------------------------------------------------------

TEST_F(Books, PhoneBookExportImportAndCopy) {
    mfpsim::DeviceState a;
    // Three empty places with the value 200 come before Smith, so Smith sits in slot 4. The tests
    // below check that the slot survives the export.
    a.phoneEntries = {simPhone("", "", 200), simPhone("", "", 200), simPhone("", "", 200), simPhone("Smith", "123", 3)};
    a.phoneGroups = {mfpsim::SimPhoneGroup{"Sales", {3, 7}, 2}};
    mfpsim::Device& da = m_fleet.add(a);
    const std::string csv = file("phone.csv");
    auto ex = ctl({"phonebook", "export", da.address(), csv});
    ASSERT_EQ(ex.exitCode, 0) << ex.err;
    const std::string bytes = slurp(csv);
    EXPECT_NE(bytes.find("\r\nSmith,123,3,0,,4,\r\n"), std::string::npos);
    // The file also has rows for empty places, here 17, far beyond the four entries set above, and
    // they carry the same 200.
    EXPECT_NE(bytes.find("\r\n,,200,0,,17,\r\n"), std::string::npos);
    // Group rows follow with IDs of their own: the first group has 211, and 225 below is an empty
    // one with no members.
    EXPECT_NE(bytes.find("\r\nSales,,,,2,211,3-7-\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n,,,,0,225,\r\n"), std::string::npos);

    auto show = ctl({"--json", "phonebook", "show", da.address()});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    auto rows = nlohmann::json::parse(show.out);
    // Unlike the export, show leaves out the empty places: Smith and the group Sales remain.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["slot"], 4);
    EXPECT_EQ(rows[0]["phoneNo"], "123");
    EXPECT_EQ(rows[1]["members"], nlohmann::json::array({3, 7}));

    mfpsim::DeviceState b;
    // Same name as in the file but another number, so the import has to treat the two as different
    // entries.
    b.phoneEntries = {simPhone("Smith", "555", 0)};
    mfpsim::Device& db = m_fleet.add(b);
    auto dry = ctl({"--json", "phonebook", "import", "--dry-run", db.address(), csv});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    // Smith counts as the one new entry; the file's empty rows are not counted.
    EXPECT_EQ(nlohmann::json::parse(dry.out)["entriesAdded"], 1);
    EXPECT_EQ(db.state().phoneEntries.size(), 1u);

    auto im = ctl({"phonebook", "import", db.address(), csv});
    ASSERT_EQ(im.exitCode, 0) << im.err;
    EXPECT_NE(im.out.find("/WEB/phoneIndex.htm"), std::string::npos);
    mfpsim::DeviceState s = db.state();
    // Stops the test if the entry is missing, because the lines below read index 1 directly.
    ASSERT_GE(s.phoneEntries.size(), 2u);
    EXPECT_EQ(s.phoneEntries[1].name, "Smith");  // from a file the name stays
    EXPECT_EQ(s.phoneEntries[1].number, "123");

    auto copy = ctl({"phonebook", "copy", da.address(), db.address()});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    s = db.state();
    ASSERT_GE(s.phoneEntries.size(), 3u);
    // Here the two commands differ: the import above kept a name that was already taken, while the
    // copy adds a suffix to it.
    EXPECT_EQ(s.phoneEntries[2].name, "Smith_1");  // equal to the first Smith; the second stays apart
}

// Both books are stored as CSV, but their header lines differ, so a file of the wrong kind is
// refused as badly formed instead of being read into the wrong columns.
TEST_F(Books, PhoneBookImportOfAnAddressBookFileIsRefused) {
    mfpsim::Device& d = m_fleet.add();
    const std::string csv = file("book.csv");
    spit(csv, kHeader + "Office,123,Main,,F,4,f,0,,,\r\n");
    auto r = ctl({"phonebook", "import", d.address(), csv});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("File format incorrect: " + csv), std::string::npos) << r.err;
}

// ---- profiles ------------------------------------------------------------------------------

TEST_F(Books, ProfilesExportImportAndCopy) {
    mfpsim::DeviceState a;
    a.profiles = {simProfile("Scan", 0), simProfile("Archive", 2), simProfile("Web", 1)};
    mfpsim::Device& da = m_fleet.add(a);
    const std::string pr = file("p.pr");
    auto ex = ctl({"--json", "profiles", "export", da.address(), pr});
    ASSERT_EQ(ex.exitCode, 0) << ex.err;
    // A profile file is nothing but records of 440 bytes: three profiles give 1320 bytes, with no
    // header.
    EXPECT_EQ(slurp(pr).size(), 3u * 440u);
    EXPECT_EQ(nlohmann::json::parse(ex.out)["profiles"], 3);

    mfpsim::DeviceState b;
    // Differs from the file's Scan in case alone. Names are compared exactly, so both can stay on
    // the device.
    b.profiles = {simProfile("SCAN", 1)};
    mfpsim::Device& db = m_fleet.add(b);
    // Rows count in the order of the file: 1 is Scan, 3 is Web, and Archive is left for the copy
    // further down.
    auto im = ctl({"profiles", "import", db.address(), pr, "--select", "1,3"});
    ASSERT_EQ(im.exitCode, 0) << im.err;
    EXPECT_NE(im.out.find("/WEB/pfIndex.htm"), std::string::npos);
    mfpsim::DeviceState s = db.state();
    ASSERT_EQ(s.profiles.size(), 3u);
    // The device's list is sorted without regard to case, so SCAN and Scan tie and either order is
    // right. Web comes after both.
    EXPECT_TRUE((s.profiles[0].name == "SCAN" && s.profiles[1].name == "Scan") ||
                (s.profiles[0].name == "Scan" && s.profiles[1].name == "SCAN"));
    EXPECT_EQ(s.profiles[2].name, "Web");

    // Now the name matches exactly, and the import fails; a profile is not renamed the way a
    // copied phone entry is.
    auto again = ctl({"profiles", "import", db.address(), pr, "--select", "1"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("Profile Name \"Scan\" already exists, please rename it."), std::string::npos)
        << again.err;

    auto show = ctl({"--json", "profiles", "show", db.address()});
    ASSERT_EQ(show.exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(show.out)[2], (nlohmann::json{{"name", "Web"}, {"protocol", "HTTP"},
                                                                    {"url", "ftp://files/Web"}}));

    auto copy = ctl({"profiles", "copy", da.address(), db.address(), "--select", "2"});
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    s = db.state();
    ASSERT_EQ(s.profiles.size(), 4u);
    // Archive was added last but stands first, since the list is sorted by name and not by time of
    // arrival.
    EXPECT_EQ(s.profiles[0].name, "Archive");
}

TEST_F(Books, ProfilesLimitAndFileSize) {
    mfpsim::DeviceState a;
    // Names run from P10 to P47. Starting at 10 gives them all two digits, so that sorting by name
    // keeps their numeric order.
    for (int i = 0; i < 38; ++i)
        a.profiles.push_back(simProfile("P" + std::to_string(10 + i)));
    mfpsim::Device& d = m_fleet.add(a);
    mfpsim::DeviceState three;
    three.profiles = {simProfile("X1"), simProfile("X2"), simProfile("X3")};
    mfpsim::Device& other = m_fleet.add(three);
    // Three more would make 41, more than the device takes. The copy is refused as a whole and
    // does not fill up the places still free: the count stays at 38.
    auto refused = ctl({"profiles", "copy", other.address(), d.address()});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("Profile name is too long, please use a shorter version."), std::string::npos);
    EXPECT_EQ(d.state().profiles.size(), 38u);

    // Two records of 440 bytes and one byte over, so the file cannot be a whole number of
    // profiles.
    spit(file("odd.pr"), std::string(881, '\0'));
    auto odd = ctl({"profiles", "import", d.address(), file("odd.pr")});
    EXPECT_EQ(odd.exitCode, 1);
    EXPECT_NE(odd.err.find("File format incorrect"), std::string::npos) << odd.err;
}

// The device pages the commands print show what they wrote.
TEST_F(Books, TheDevicePagesShowWhatTheImportsWrote) {
    // The fixture's fleet has no web port set, so this test builds its own. A port above 1023 can
    // be opened without root rights.
    constexpr uint16_t kWebPort = 8080;
    mfpsim::FleetOptions options;
    options.webPort = kWebPort;
    mfpsim::Fleet fleet(options);
    mfpsim::Device& d = fleet.add();
    // Team's single member is ID 9, which is Carl's ID in the same file, so entry and group arrive
    // together.
    spit(file("book.csv"), kHeader + "Carl,carl@example.org,New,,E,9,e,0,,,\r\nTeam,,Two,,G,5,e,,1,9-\r\n");
    spit(file("phone.csv"), "Name,PhoneNo,NewID,NewCount,PhoneCount,ID,ID Set\r\nReception,100,0,0,,1,\r\n");
    mfpsim::DeviceState withProfile;
    withProfile.profiles = {simProfile("Scans", 2)};
    mfpsim::Device& source = fleet.add(withProfile);
    ASSERT_EQ(ctl({"addressbook", "import", d.address(), file("book.csv")}).exitCode, 0);
    ASSERT_EQ(ctl({"phonebook", "import", d.address(), file("phone.csv")}).exitCode, 0);
    ASSERT_EQ(ctl({"profiles", "copy", source.address(), d.address()}).exitCode, 0);

    httplib::Client web(d.address(), kWebPort);
    // A failed request or a status other than 200 gives an empty string, so the searches below
    // fail with a message instead of reading a response that is not there.
    auto page = [&](const char* path) {
        auto r = web.Get(path);
        return r && r->status == 200 ? r->body : std::string();
    };
    const std::string book = page("/WEB/abIndex.htm");
    EXPECT_NE(book.find("carl@example.org"), std::string::npos) << book;
    EXPECT_NE(book.find("Team"), std::string::npos) << book;
    const std::string phone = page("/WEB/phoneIndex.htm");
    EXPECT_NE(phone.find("Reception"), std::string::npos) << phone;
    EXPECT_NE(phone.find("100"), std::string::npos) << phone;
    const std::string profiles = page("/WEB/pfIndex.htm");
    EXPECT_NE(profiles.find("Scans"), std::string::npos) << profiles;
    // The page shows the protocol by name: the value 2 given to simProfile above appears as CIFS.
    EXPECT_NE(profiles.find("CIFS"), std::string::npos) << profiles;
}

}  // namespace
