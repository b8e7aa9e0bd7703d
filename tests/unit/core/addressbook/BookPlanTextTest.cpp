// The words of a dry run (what orvanectl prints and the import windows show under their
// list) and the path rule of the text exports.
#include "core/addressbook/AddressBookCommands.h"
#include "core/phonebook/PhoneBookCommands.h"
#include "core/profiles/ProfileCommands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace orvane;

// An extension counts as present when it ends the name, in upper or lower case, with something
// before it. So FRONTDESK.CSV stays as typed, bookcsv lacks the dot and becomes bookcsv.csv, and
// .csv has no name in front and becomes .csv.csv. Filter 0 stands for .csv and filter 1 for .txt.
// An empty name gives nullopt, so a caller has to test the result before using it as a path.
TEST(TextExportPath, TheChosenFiltersExtensionIsAppendedUnlessTheNameHasIt) {
    struct Case {
        std::string chosen;
        int filter;
        std::optional<std::string> path;
    } cases[] = {
        {"/tmp/book", 0, "/tmp/book.csv"},
        {"/tmp/frontdesk.csv", 0, "/tmp/frontdesk.csv"},  // typed with its extension: kept as typed
        {"/tmp/FRONTDESK.CSV", 0, "/tmp/FRONTDESK.CSV"},
        {"/tmp/book.txt", 1, "/tmp/book.txt"},
        {"/tmp/book.csv", 1, "/tmp/book.csv.txt"},  // another filter's extension is part of the name
        {"/tmp/book.txt", 0, "/tmp/book.txt.csv"},
        {"/tmp/book", 1, "/tmp/book.txt"},
        {"/tmp/bookcsv", 0, "/tmp/bookcsv.csv"},
        {"/tmp/.csv", 0, "/tmp/.csv.csv"},  // the extension alone names no file
        {"b", 0, "b.csv"},
        {"", 0, std::nullopt},  // the path would be the extension alone: cancelled
        {"", 1, std::nullopt},
    };
    // A mismatch prints the typed path and the filter, which together identify the row of the
    // table.
    for (const Case& c : cases)
        EXPECT_EQ(TextExportPath(c.chosen, c.filter), c.path) << c.chosen << " / " << c.filter;
}

// The singular goes with exactly 1; zero takes the plural, as in the "0 groups" of the dry-run
// lines below.
TEST(CountText, OneAndMany) {
    EXPECT_EQ(CountText(0, "entry", "entries"), "0 entries");
    EXPECT_EQ(CountText(1, "entry", "entries"), "1 entry");
    EXPECT_EQ(CountText(301, "entry", "entries"), "301 entries");
}

// The demo's file: the device's 3 entries and group exported, then Carl and the group Team
// (Carl and Bob) added by hand: 4 entries and 2 groups chosen.
TEST(DescribeAddressBookPlan, SaysWhatHappensToTheFilesRowsAndToTheDevicesBook) {
    // The plan is filled in by hand, so the test covers the wording alone and runs no merge. Its
    // numbers have to agree with one another: 6 appended less 4 chosen gives the 2 members brought
    // along, and 6 appended less 5 duplicates gives the 1 new entry that takes the device from 3
    // entries to 4.
    AddressBookImportPlan plan;
    plan.chosenEntries = 4;
    plan.chosenGroups = 2;
    plan.deviceEntries = 3;
    plan.deviceGroups = 1;
    plan.merge.entriesAppended = 6;  // the 4 chosen and the 2 members Team brings along
    plan.merge.groupsAppended = 1;
    // This skipped group and the one appended group make up the 2 chosen; the skipped one is named
    // in quotes in the first line.
    plan.merge.skippedGroups = {"Everyone"};
    plan.write.entryDuplicatesRemoved = 5;
    plan.write.renumbered = 1;
    plan.write.entries = 4;
    plan.write.groups = 2;
    EXPECT_EQ(DescribeAddressBookPlan(plan),
              (std::vector<std::string>{
                  "Chosen: 4 entries and 2 groups; not taken: 1 group whose name the device has already (\"Everyone\")",
                  "New on the device: 1 entry and 1 group (the groups bring 2 entries along as members); left out, "
                  "being there already: 5 entries and 0 groups; renumbered: 1 row",
                  "The device's book: 3 entries and 1 group now, 4 entries and 2 groups after the write."}));
}

// Clauses with nothing to report drop out: no group was skipped and no duplicate removed, so the
// first two lines end early. The refusal comes from the entries, 300 + 1 = 301 against 300; the 20
// groups sit exactly on their limit.
TEST(DescribeAddressBookPlan, BeyondALimitSaysNothingWouldBeWrittenAndWhatTheDeviceKeeps) {
    AddressBookImportPlan plan;
    plan.chosenEntries = 1;
    plan.deviceEntries = 300;
    plan.deviceGroups = 20;
    plan.merge.entriesAppended = 1;
    plan.write.entries = 301;
    plan.write.groups = 20;
    plan.write.tooManyEntries = true;
    const std::vector<std::string> lines = DescribeAddressBookPlan(plan);
    // The size is asserted because the next lines index into the result.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Chosen: 1 entry and 0 groups");
    EXPECT_EQ(lines[1], "New on the device: 1 entry and 0 groups");
    EXPECT_EQ(lines[2], "Nothing would be written: the book would hold 301 entries and 20 groups, beyond the limits "
                        "(300 and 20); the device keeps its 300 entries and 20 groups.");
}

TEST(DescribeProfilePlan, WrittenOrWhyNot) {
    std::vector<Profile> target(5), chosen(2);
    // Profile names have to be unique in a write, so the device's profiles get the distinct names
    // T0 to T4.
    for (size_t i = 0; i < target.size(); ++i)
        target[i].name = "T" + std::to_string(i);
    chosen[0].name = "New";
    chosen[1].name = "Other";
    EXPECT_EQ(DescribeProfilePlan(PrepareProfilesWrite(target, chosen)),
              "Would write 7 profiles (5 of the device, 2 added).");
    // T3 is already on the device, and this one clash blocks the whole write, the profile called
    // New included.
    chosen[1].name = "T3";
    EXPECT_EQ(DescribeProfilePlan(PrepareProfilesWrite(target, chosen)),
              "Nothing would be written: the profile name \"T3\" would be there twice.");
    // 40 profiles are the most a write may hold, so the device is full and the 2 chosen ones bring
    // it to 42.
    std::vector<Profile> many(40);
    for (size_t i = 0; i < many.size(); ++i)
        many[i].name = "P" + std::to_string(i);
    chosen[1].name = "Other";
    EXPECT_EQ(DescribeProfilePlan(PrepareProfilesWrite(many, chosen)),
              "Nothing would be written: 42 profiles are more than 40.");
}

// The totals are kept plus added, 190 + 10 = 200 and 19 + 1 = 20, which fills both limits exactly;
// the dropped ones are reported but stay out of the sums.
TEST(DescribePhoneBookPlan, SaysWhatIsAppendedWhatTheLimitsDropAndWhatIsWritten) {
    PhoneMergeResult m;
    m.entriesKept = 190;
    m.entriesAdded = 10;
    m.entriesDropped = 5;
    m.groupsKept = 19;
    m.groupsAdded = 1;
    m.groupsDropped = 2;
    EXPECT_EQ(DescribePhoneBookPlan(m),
              (std::vector<std::string>{
                  "Appended: 10 entries, 1 group (after the device's 190 entries and 19 groups)",
                  "Dropped: 5 entries beyond the 200 places, 2 groups without members or beyond the 20 places",
                  "Would write 200 entries and 20 groups."}));
}
