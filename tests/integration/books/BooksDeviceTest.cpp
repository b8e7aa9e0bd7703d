// The book commands of the core against simulated devices over real sessions: what the
// devices hold afterwards, the messages, and the pauses at their places.
#include "BooksTest.h"

#include "AddressBookRows.h"
#include "ScratchDir.h"
#include "core/addressbook/AddressBookCommands.h"
#include "core/phonebook/PhoneBookCommands.h"
#include "core/profiles/ProfileCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace orvane;
using namespace bookstest;

namespace {

// Groups come before entries, and the entries keep the device's order: Office with number 4 stays
// ahead of Ann with number 3, so the read sorts nothing.
TEST(AddressBookDevice, ReadGivesGroupsFirstThenEntries) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.addressEntries = {simEntry(4, "Office", "123", 'f'), simEntry(3, "Ann", "ann@x", 'e', "secret")};
    s.addressEntries[0].description = "Main";
    s.addressEntries[1].localUser = -2;
    s.addressGroups = {simGroup(2, "Sales", {3, 4}, 'e')};
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    AddressBookTable t;
    ASSERT_TRUE(ReadAddressBook(d.address(), t, seams.books));
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[0][COLUMN_NAME], "Sales");
    EXPECT_EQ(t.rows[0][COLUMN_PROTOCOL], "e");
    EXPECT_EQ(t.rows[0].members(), (std::vector<std::string>{"3", "4"}));
    // The type is the capital letter F while the protocol column keeps the device's small f, so
    // the two columns are not interchangeable.
    EXPECT_EQ(t.rows[1][COLUMN_TYPE], "F");
    EXPECT_EQ(t.rows[1][COLUMN_PROTOCOL], "f");
    EXPECT_EQ(t.rows[1][COLUMN_PASSWD], "");
    EXPECT_EQ(t.rows[2][COLUMN_PASSWD], "secret");
    EXPECT_EQ(t.rows[2][COLUMN_LOCALUSER], "-2");
    const std::string csv = FormatAddressBookCsv(t);
    // A group's line ends with its member count and the member numbers, each followed by a dash:
    // members 3 and 4 give 2 and then 3-4-. An entry leaves these columns empty.
    const std::string lines = "Sales,,,,G,2,e,,2,3-4-\r\nOffice,123,Main,,F,4,f,0,,,\r\n";
    // Starts behind the header line and compares only as many characters as the two expected lines
    // have. Ann's line, the third, is not part of the comparison.
    EXPECT_EQ(csv.substr(csv.find('\n') + 1, lines.size()), lines);
}

// One refused section is enough to make the whole read fail, so a caller does not get a book with
// its groups silently left out.
TEST(AddressBookDevice, ReadFailureShows129) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.sessionFaults.refuseStep = 2;  // the groups section
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    AddressBookTable t;
    EXPECT_FALSE(ReadAddressBook(d.address(), t, seams.books));
    EXPECT_TRUE(seams.prompter.shown(MSG_GET_ADDRESS_BOOK_FAILED));
    EXPECT_EQ(seams.prompter.messages().back().text, "Get Address Book failed");
}

TEST(AddressBookDevice, FileImportWritesSortedRenumberedWithItsPauses) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    fillBook(s, 3, {simGroup(1, "Team", {2, 3})});
    mfpsim::Device& d = fleet.add(s);
    testsupport::ScratchDir dir;
    Seams seams;
    // The file: a group with an e-mail member and a fax member, and the two entries.
    AddressBookTable rows;
    // The file's numbers 7 and 8 only link the group to its members inside the file. They are not
    // the numbers the entries get on the device.
    rows.rows = {bookrows::group("Sales", 1, {7, 8}, "m"), bookrows::entry("aaron", "aaron@example.com", 7),
                 bookrows::entry("Fax", "555", 8, "F")};
    ASSERT_TRUE(WriteAddressBookCsv(rows, dir.file("in.csv")).ok());

    AddressBookFileImport import(d.address(), dir.file("in.csv"), seams.books);
    ASSERT_TRUE(import.open());
    ASSERT_EQ(import.rows().size(), 3u);
    // Only row 0, the group, is chosen, yet its e-mail member aaron comes along: one entry is
    // appended to the device's 3, which makes 4. The fax member is left behind.
    const AddressBookImportPlan plan = import.plan({0});
    EXPECT_EQ(plan.merge.entriesAppended, 1);
    EXPECT_EQ(plan.write.entries, 4);
    EXPECT_TRUE(seams.sleeper.requests().empty());  // the dry run takes no pause

    PutAddressBookResult put = import.commit({0});
    EXPECT_TRUE(put.completed);
    // 3 s before connecting, 1 s before the limit check, 3 s between the sections, 3 s after.
    EXPECT_EQ(seams.sleeper.requests(), (std::vector<unsigned>{3, 1, 3, 3}));
    EXPECT_EQ(import.counters().entryCounter, 3 + 1 + 1);
    const mfpsim::DeviceState after = d.state();
    // The sort ignores case: by plain character codes the small a of aaron would come after the
    // capital U of the User names.
    EXPECT_EQ(entryNames(after.addressEntries), (std::vector<std::string>{"aaron", "User1", "User2", "User3"}));
    ASSERT_EQ(after.addressGroups.size(), 2u);
    EXPECT_EQ(after.addressGroups[0].name, "Sales");
    // Sales stands first by name but has number 2, because Team already holds 1. The sort moves a
    // group without giving it a new number.
    EXPECT_EQ(after.addressGroups[0].id, 2);
    // Sales holds aaron only, renumbered 4 (the table order before the sort).
    EXPECT_EQ(after.addressGroups[0].members, std::vector<uint16_t>{4});
    // The same holds for entries: aaron is first in the table and keeps number 4, which is the
    // number the group's member list refers to.
    EXPECT_EQ(after.addressEntries[0].id, 4);
}

TEST(AddressBookDevice, CopyFromADeviceWithTheSameBookWritesItBackUnchanged) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    fillBook(s, 12, {simGroup(1, "Team", {2, 3}), simGroup(2, "All", {1, 2, 3, 4})});
    // The entries go in backwards, so the order checked at the end can only come from the sort
    // before the write, not from the device's own order.
    std::reverse(s.addressEntries.begin(), s.addressEntries.end());
    mfpsim::Device& source = fleet.add(s);
    mfpsim::Device& target = fleet.add(s);
    Seams seams;
    // The counters belong to the caller and are passed by reference. Opening fills them with 12
    // entries and 2 groups, and the commit goes on counting in the same object.
    DeviceImportCounters counters;
    AddressBookDeviceCopy copy(source.address(), target.address(), counters, seams.books);
    ASSERT_TRUE(copy.open());
    EXPECT_EQ(counters.m_nEntryCount, 12);
    EXPECT_EQ(counters.m_nGroupCount, 2);
    ASSERT_EQ(copy.rows().size(), 14u);
    EXPECT_EQ(copy.rows()[0][COLUMN_TYPE], "G");
    PutAddressBookResult put = copy.commit(all(copy.rows().size()));
    ASSERT_TRUE(put.completed);
    // No pause before connecting: 1 s before the limit check, 3 s between the sections, 3 s after.
    EXPECT_EQ(seams.sleeper.requests(), (std::vector<unsigned>{1, 3, 3}));
    // Team brings 2 members and All brings 4, on top of the 12 entries chosen directly: 18
    // appended. All of them are already in the target, so all 18 are removed again.
    EXPECT_EQ(put.plan.entryDuplicatesRemoved, 12 + 6);  // the entries, and the groups' members copied along
    EXPECT_EQ(put.plan.groupDuplicatesRemoved, 2);
    const mfpsim::DeviceState after = target.state();
    ASSERT_EQ(after.addressEntries.size(), 12u);
    EXPECT_EQ(after.addressEntries[0].name, "User1");
    // Names are sorted as text, not by the number in them, so User10 comes directly after User1
    // and before User2.
    EXPECT_EQ(after.addressEntries[1].name, "User10");
    ASSERT_EQ(after.addressGroups.size(), 2u);
    EXPECT_EQ(after.addressGroups[0].name, "All");
    // m_nEntryCount counts every appended entry, duplicates included: 12 + 18.
    EXPECT_EQ(counters.m_nEntryCount, 30);
    // The warning at the end goes by the running counter, which includes duplicates. Here it
    // stands at 30 and no message appears; the next test reaches 301 and gets one.
    copy.finish();
    EXPECT_TRUE(seams.prompter.shown(MSG_EMAIL_SIZE_EXCEEDS) == false);
}

TEST(AddressBookDevice, OverTheLimitNothingIsWritten) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    // The target already holds 300 entries, and the source's single entry would make 301, one more
    // than may be written.
    fillBook(s, 300);
    mfpsim::Device& source = fleet.add();
    source.update([](mfpsim::DeviceState& st) { st.addressEntries = {simEntry(1, "Extra", "extra@example.com")}; });
    mfpsim::Device& target = fleet.add(s);
    Seams seams;
    DeviceImportCounters counters;
    AddressBookDeviceCopy copy(source.address(), target.address(), counters, seams.books);
    ASSERT_TRUE(copy.open());
    // Taken after opening, since that already reads the target. An unchanged number afterwards
    // shows that the refusal came from the table in memory, without connecting to the target
    // again.
    const size_t sessionsBefore = target.state().sessions.size();
    PutAddressBookResult put = copy.commit({0});
    EXPECT_FALSE(put.sent);
    EXPECT_EQ(seams.prompter.messageIds(), std::vector<uint32_t>{MSG_EMAIL_SIZE_EXCEEDS});
    EXPECT_EQ(target.state().sessions.size(), sessionsBefore);
    copy.finish();  // the counter counts 301: the warning again
    EXPECT_EQ(seams.prompter.messageIds(), (std::vector<uint32_t>{MSG_EMAIL_SIZE_EXCEEDS, MSG_EMAIL_SIZE_EXCEEDS}));
}

TEST(PhoneBookDevice, FileImportMergesAndWritesThreeTablesWithPauses) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.phoneEntryPrefix = {1, 2, 3, 4};
    // The blank entry in the middle counts neither as kept nor as added: both counts below are 2,
    // for Smith and Jones. Jones keeps number 2 although the blank one no longer stands before it.
    s.phoneEntries = {simPhone("Smith", "123", 0), simPhone("", "", 200), simPhone("Jones", "456", 2)};
    s.phoneGroups = {mfpsim::SimPhoneGroup{"Sales", {2, 0}, 2}};
    mfpsim::Device& d = fleet.add(s);
    testsupport::ScratchDir dir;
    Seams seams;
    PhoneBook exported;
    // The file comes from the device it is imported into, so every name in it is already there.
    // The import adds them all the same, without renaming: Smith appears again as Smith.
    ASSERT_EQ(ExportPhoneBook(d.address(), dir.file("p.csv"), seams.books, &exported), ExportOutcome::Written);
    // A second set of seams, so that the pauses checked below are those of the import alone and
    // not also those of the export's reading.
    Seams importing;
    PhoneBookImportResult r = ImportPhoneBookFile(d.address(), dir.file("p.csv"), importing.books);
    ASSERT_TRUE(r.completed());
    // Each table's write is followed by 2 s (and the device's own 1 s inside the operation).
    EXPECT_EQ(importing.sleeper.requests(), (std::vector<unsigned>{1, 1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(r.merge.entriesKept, 2);
    EXPECT_EQ(r.merge.entriesAdded, 2);
    const mfpsim::DeviceState after = d.state();
    EXPECT_EQ(after.phoneEntryPrefix, s.phoneEntryPrefix);
    ASSERT_GE(after.phoneEntries.size(), 4u);
    EXPECT_EQ(after.phoneEntries[1].name, "Jones");
    EXPECT_EQ(after.phoneEntries[1].id, 2u);  // its former slot
    EXPECT_EQ(after.phoneEntries[2].name, "Smith");
    // The appended entries take the next numbers no kept entry has: 2 is Jones's.
    EXPECT_EQ(after.phoneEntries[2].id, 3u);
    EXPECT_EQ(after.phoneEntries[3].id, 4u);
    ASSERT_GE(after.phoneGroups.size(), 2u);
    // The file's group gets a place of its own instead of being merged into the device's group of
    // the same name.
    EXPECT_EQ(after.phoneGroups[1].name, "Sales");
}

TEST(PhoneBookDevice, ARefusedTableEndsTheWriteAndNoTableAfterItIsSent) {
    // The groups and the further entries belong with the entry table: after a refused entry
    // table the device would hold new groups over its old entries.
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    d.update([](mfpsim::DeviceState& s) { s.phoneEntries = {simPhone("A", "1", 0)}; });
    Seams seams;
    PhoneBook book;
    // The book has to be read before the fault is set, because refusing the first step would make
    // this read fail as well.
    ASSERT_TRUE(ReadPhoneBook(d.address(), book, seams.books));
    d.update([](mfpsim::DeviceState& s) { s.sessionFaults.refuseStep = 1; });
    const size_t sessionsBefore = d.state().sessions.size();
    // A changed name makes a write visible: the device must still show A at the end, not B.
    book.entries.slots[0].name = "B";
    PutPhoneBookResult put = PutPhoneBook(d.address(), book, seams.books);
    EXPECT_FALSE(put.entries);
    EXPECT_FALSE(put.extra);
    EXPECT_FALSE(put.groups);
    EXPECT_EQ(put.end, WriteEnd::NotWritten);
    EXPECT_TRUE(seams.prompter.shown(MSG_PUT_PHONE_BOOK_FAILED));
    // Only the table that was refused is reported. The group table was not tried, so a message
    // about it would mislead the user.
    EXPECT_FALSE(seams.prompter.shown(MSG_PUT_PHONE_GROUP_FAILED));
    EXPECT_EQ(d.state().phoneEntries[0].name, "A");
    // Exactly one more session: the refused entry table. Each further table sent would have added
    // another.
    EXPECT_EQ(d.state().sessions.size(), sessionsBefore + 1);
    // The requests also contain the pauses of the read, so only those of 2 s are counted. There is
    // one even after a refused table, where a complete write has three.
    const std::vector<unsigned> p = seams.sleeper.requests();
    EXPECT_EQ(std::count(p.begin(), p.end(), 2u), 1);
}

// Both books have a Smith with a different number. The entry with 999, the source's number,
// arrives on the target as Smith_1, so it is the copied entry that gets the suffix. The source is
// only read and keeps its name.
TEST(PhoneBookDevice, CopyRenamesTheTargetsNames) {
    mfpsim::Fleet fleet;
    mfpsim::Device& source = fleet.add();
    source.update([](mfpsim::DeviceState& s) { s.phoneEntries = {simPhone("Smith", "999", 0)}; });
    mfpsim::Device& target = fleet.add();
    target.update([](mfpsim::DeviceState& s) { s.phoneEntries = {simPhone("Smith", "123", 0)}; });
    Seams seams;
    PhoneBookImportResult r = CopyPhoneBook(source.address(), target.address(), seams.books);
    ASSERT_TRUE(r.completed());
    const mfpsim::DeviceState after = target.state();
    ASSERT_GE(after.phoneEntries.size(), 2u);
    EXPECT_EQ(after.phoneEntries[1].name, "Smith_1");
    EXPECT_EQ(after.phoneEntries[1].number, "999");
    EXPECT_EQ(source.state().phoneEntries[0].name, "Smith");
}

// A device may hold 40 profiles: 38 and 2 reach the limit and are written, 38 and 3 make 41 and
// are refused as a whole, without writing the two that would still fit.
TEST(ProfilesDevice, ThirtyEightPlusTwoIsWrittenPlusThreeIsNot) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    for (int i = 0; i < 38; ++i)
        s.profiles.push_back(simProfile("D" + std::to_string(100 + i)));
    mfpsim::Device& d = fleet.add(s);
    testsupport::ScratchDir dir;
    std::vector<Profile> file;
    // Scan and SCAN differ only in case, and both are accepted in one import, so names are
    // compared with case when looking for duplicates.
    for (const char* n : {"Scan", "SCAN", "alpha"}) {
        Profile p;
        p.name = n;
        p.protocol = 1;
        p.url = std::string("http://x/") + n;
        file.push_back(p);
    }
    ASSERT_TRUE(WriteProfileFile(file, dir.file("f.pr")).ok());

    Seams seams;
    // The order is the same for each attempt: open the target, load the file, then commit with
    // indexes into the loaded profiles. Each attempt uses a new object, so it starts from what the
    // device holds at that moment.
    ProfileImport three(d.address(), seams.books);
    ASSERT_TRUE(three.openTarget());
    ASSERT_EQ(three.loadFile(dir.file("f.pr")), ProfileImport::Load::Loaded);
    ProfileImportResult refused = three.commit({0, 1, 2});
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(seams.prompter.messageIds(), std::vector<uint32_t>{MSG_PROFILE_LIMIT});
    EXPECT_EQ(d.state().profiles.size(), 38u);

    ProfileImport two(d.address(), seams.books);
    ASSERT_TRUE(two.openTarget());
    ASSERT_EQ(two.loadFile(dir.file("f.pr")), ProfileImport::Load::Loaded);
    ASSERT_TRUE(two.commit({0, 1}).completed);
    const mfpsim::DeviceState after = d.state();
    ASSERT_EQ(after.profiles.size(), 40u);
    // "Scan" and "SCAN" side by side, last.
    EXPECT_EQ((std::set<std::string>{after.profiles[38].name, after.profiles[39].name}),
              (std::set<std::string>{"Scan", "SCAN"}));
    // Checks only the 9 characters both addresses have in common, since the test leaves open which
    // of the two profiles comes last.
    EXPECT_EQ(after.profiles[39].url.substr(0, 9), "http://x/");

    // The same file again: its names are there now.
    ProfileImport again(d.address(), seams.books);
    ASSERT_TRUE(again.openTarget());
    ASSERT_EQ(again.loadFile(dir.file("f.pr")), ProfileImport::Load::Loaded);
    EXPECT_FALSE(again.commit({0}).sent);
    // The device is full by now, so one more profile would also break the limit. The last message
    // shown is still the one about the name.
    EXPECT_EQ(seams.prompter.messages().back().text, "Profile Name \"Scan\" already exists, please rename it.");
}

TEST(ProfilesDevice, ExportCarriesEveryFieldToAnotherDevice) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.profiles = {simProfile("Scan", 2, "\\\\server\\share")};
    // Each of these fields gets a value of its own, so one that is dropped or swapped on the way
    // through the file shows up on the second device.
    s.profiles[0].value20 = 77;
    s.profiles[0].text216 = "user";
    s.profiles[0].text408 = "tail";
    mfpsim::Device& from = fleet.add(s);
    mfpsim::Device& to = fleet.add();
    testsupport::ScratchDir dir;
    Seams seams;
    ASSERT_EQ(ExportProfiles(from.address(), dir.file("p.pr"), seams.books), ExportOutcome::Written);
    ProfileImport import(to.address(), seams.books);
    ASSERT_TRUE(import.openTarget());
    ASSERT_EQ(import.loadFile(dir.file("p.pr")), ProfileImport::Load::Loaded);
    ASSERT_TRUE(import.commit({0}).completed);
    const mfpsim::DeviceState after = to.state();
    ASSERT_EQ(after.profiles.size(), 1u);
    const mfpsim::SimProfile& p = after.profiles[0];
    EXPECT_EQ(p.name, "Scan");
    EXPECT_EQ(p.protocol, 2u);
    EXPECT_EQ(p.value20, 77u);
    EXPECT_EQ(p.url, s.profiles[0].url);
    EXPECT_EQ(p.text216, "user");
    EXPECT_EQ(p.text408, "tail");
}

// The desktop's exports ask for the file only once the device's data has been read: a failed
// read asks nothing, a cancelled choice writes nothing.
TEST(BookExports, TheFileIsChosenAfterTheReadAndACancelWritesNothing) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    fillBook(s, 2);
    s.phoneEntries = {simPhone("Smith", "123", 0)};
    s.profiles = {simProfile("Scan")};
    mfpsim::Device& d = fleet.add(s);
    testsupport::ScratchDir dir;
    // Puts the three exports behind one signature, so that the same checks run for each. The phone
    // book needs two sessions for its read, the others one.
    struct Export {
        const char* name;
        std::function<ExportOutcome(const FilePathChooser&, const BookServices&)> run;
        size_t sessions;  // the reads before the file is asked for
    } exports[] = {
        {"address book", [&](const FilePathChooser& c, const BookServices& b) { return ExportAddressBook(d.address(), c, b); }, 1},
        {"phone book", [&](const FilePathChooser& c, const BookServices& b) { return ExportPhoneBook(d.address(), c, b); }, 2},
        {"profiles", [&](const FilePathChooser& c, const BookServices& b) { return ExportProfiles(d.address(), c, b); }, 1},
    };
    for (const Export& e : exports) {
        SCOPED_TRACE(e.name);
        // Taken anew in each round, because the device's list also holds the sessions of the
        // exports before.
        const size_t before = d.state().sessions.size();
        Seams seams;
        size_t sessionsWhenAsked = 0;
        // The chooser notes how many sessions had taken place when it was called, which proves
        // that the read came first. Returning no path means that the user cancelled.
        EXPECT_EQ(e.run([&] { sessionsWhenAsked = d.state().sessions.size() - before; return std::nullopt; }, seams.books),
                  ExportOutcome::Cancelled);
        EXPECT_EQ(sessionsWhenAsked, e.sessions);
        EXPECT_TRUE(seams.prompter.messages().empty());
        const std::string file = dir.file(std::string(e.name) + ".out");
        // The same export again, now with a path: a cancel leaves nothing behind that would hinder
        // the next attempt.
        EXPECT_EQ(e.run([&] { return std::optional<std::string>(file); }, seams.books), ExportOutcome::Written);
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    d.update([](mfpsim::DeviceState& st) { st.sessionFaults.refuseStep = 1; });
    Seams failing;
    bool asked = false;
    // The path x is only there to make the chooser complete. With the read refused it is not asked
    // for, so no such file is created.
    EXPECT_EQ(ExportAddressBook(d.address(), [&] { asked = true; return std::optional<std::string>("x"); }, failing.books),
              ExportOutcome::ReadFailed);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(failing.prompter.shown(MSG_GET_ADDRESS_BOOK_FAILED));
}

// The import follows the same order as the exports: the device's book is read first, then the file
// is asked for. A cancel is not an error, so it shows no message, and the result tells the two
// steps apart.
TEST(PhoneBookDevice, ACancelledFileChoiceAfterTheReadWritesNothing) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.phoneEntries = {simPhone("Smith", "123", 0)};
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    const PhoneBookImportResult r = ImportPhoneBookFile(d.address(), [] { return std::nullopt; }, seams.books);
    EXPECT_TRUE(r.deviceRead);
    EXPECT_FALSE(r.fileChosen);
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(d.state().sessions.size(), 2u);  // the two reads only
    EXPECT_TRUE(seams.prompter.messages().empty());

    // Now the read itself fails. The user is not asked for a file that could not be used, and gets
    // the read's message instead.
    d.update([](mfpsim::DeviceState& st) { st.sessionFaults.refuseStep = 1; });
    bool asked = false;
    const PhoneBookImportResult failed =
        ImportPhoneBookFile(d.address(), [&] { asked = true; return std::nullopt; }, seams.books);
    EXPECT_FALSE(failed.deviceRead);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(seams.prompter.shown(MSG_GET_PHONE_BOOK_FAILED));
}

}  // namespace
