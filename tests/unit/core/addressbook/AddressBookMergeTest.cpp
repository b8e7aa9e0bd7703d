/*
 * Follows an address book import from merging to the check before the write. MergeAddressBook
 * appends the selected rows to a table; PrepareAddressBookWrite then drops duplicates, checks the
 * limits, renumbers and sorts that same table. Entries that exist already are therefore counted as
 * appended first and removed in the second step. Groups refer to their members by entry ID, and
 * since both steps assign new IDs, tests compare members by name. The remaining cases cover the
 * warnings about counters and the sort by itself.
 */
#include "core/addressbook/AddressBookCsv.h"
#include "core/addressbook/AddressBookMerge.h"
#include "core/addressbook/ImportCounters.h"

#include "AddressBookRows.h"
#include "FakeServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace orvane;
using bookrows::entry;
using bookrows::group;

namespace {

// Gives the cells of one column in table order, so a single comparison checks both content and
// order.
std::vector<std::string> column(const AddressBookTable& t, int c) {
    std::vector<std::string> out;
    for (const AddressBookRow& r : t.rows)
        out.push_back(r[c]);
    return out;
}

// Returns the first row with that name, or null. The pointer goes into t.rows, so it must be
// fetched again after the table has been merged into, prepared or sorted.
const AddressBookRow* findRow(const AddressBookTable& t, const std::string& name) {
    for (const AddressBookRow& r : t.rows)
        if (r[COLUMN_NAME] == name)
            return &r;
    return nullptr;
}

// The names a group's members refer to, through the entries' IDs.
std::vector<std::string> memberNames(const AddressBookTable& t, const AddressBookRow& g) {
    std::vector<std::string> names;
    // Keeps the order of the members. Group rows are skipped because groups have numbers of their
    // own and may share one with an entry. A member ID without an entry adds no name.
    for (const std::string& m : g.members())
        for (const AddressBookRow& r : t.rows)
            if (r.isEntry() && r[COLUMN_ID] == m)
                names.push_back(r[COLUMN_NAME]);
    return names;
}

TEST(AddressBookMerge, ExportThenImportAddsNothing) {
    const AddressBookTable device = bookrows::deviceBook(30, 4);
    std::vector<AddressBookRow> incoming;
    ASSERT_TRUE(ParseAddressBookCsv(FormatAddressBookCsv(device), "f", incoming).ok());

    AddressBookTable target = device;
    // Groups are skipped because their names exist already, but entries are not compared at this
    // stage. The table holds 60 entries afterwards, and the 30 extra ones go when the write is
    // prepared.
    AddressMergeResult merged = MergeAddressBook(incoming, bookrows::all(incoming.size()), target);
    EXPECT_EQ(merged.skippedGroups, (std::vector<std::string>{"Group1", "Group2", "Group3", "Group4"}));
    EXPECT_EQ(merged.groupsAppended, 0);
    EXPECT_EQ(merged.entriesAppended, 30);

    AddressBookWritePlan plan = PrepareAddressBookWrite(target);
    EXPECT_TRUE(plan.writable());
    EXPECT_EQ(plan.entryDuplicatesRemoved, 30);
    EXPECT_EQ(plan.entries, 30);
    EXPECT_EQ(plan.groups, 4);
    // Same entries, same groups with the same members, as the device had them.
    for (const AddressBookRow& r : device.rows) {
        const AddressBookRow* now = findRow(target, r[COLUMN_NAME]);
        ASSERT_NE(now, nullptr) << r[COLUMN_NAME];
        if (r.isGroup())
            EXPECT_EQ(memberNames(target, *now), memberNames(device, r));
        else
            EXPECT_EQ((*now)[COLUMN_PASSWD], r[COLUMN_PASSWD]);
    }
}

TEST(AddressBookMerge, GroupsBringTheirEmailMembersOnly) {
    // The file: an e-mail entry, a fax entry with the same ID as another e-mail entry's, a
    // group naming both IDs and one that is in no row. Only the group is selected.
    const std::vector<AddressBookRow> incoming = {
        entry("Fax", "555", 2, "F"),
        entry("Ann", "ann@x", 1),
        group("Team", 1, {1, 2, 9}),
        entry("Bob", "bob@x", 2),
    };
    AddressBookTable target = bookrows::deviceBook(3, 1);
    // Index 2 selects Team alone. Ann and Bob come along through member IDs 1 and 2; the fax row
    // also has ID 2 but is passed over because of its type, and 9 matches no row.
    AddressMergeResult merged = MergeAddressBook(incoming, {2}, target);
    EXPECT_EQ(merged.entriesAppended, 2);
    EXPECT_EQ(merged.groupsAppended, 1);
    const AddressBookRow* team = findRow(target, "Team");
    ASSERT_NE(team, nullptr);
    EXPECT_EQ((*team)[COLUMN_ID], "2");  // the device had one group
    EXPECT_EQ((*team)[COLUMN_USERNUMBER], "2");
    EXPECT_EQ(memberNames(target, *team), (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(findRow(target, "Fax"), nullptr);
    // New IDs: the largest of the ID column (3) plus one, then the next.
    EXPECT_EQ((*findRow(target, "Ann"))[COLUMN_ID], "4");
    EXPECT_EQ((*findRow(target, "Bob"))[COLUMN_ID], "5");
}

TEST(AddressBookMerge, NewIdsFollowTheLargestIdOfAnyRow) {
    AddressBookTable target;
    target.rows.push_back(group("G", 40, {1}));
    target.rows.push_back(entry("A", "a@x", 1));
    // The largest ID belongs to the group, 40, so the new entry gets 41. Looking at entries alone
    // would have given 2. The fax type also sets the protocol cell to "f".
    MergeAddressBook({entry("B", "b@x", 7, "F")}, {0}, target);
    EXPECT_EQ(target.rows.back()[COLUMN_ID], "41");
    EXPECT_EQ(target.rows.back()[COLUMN_PROTOCOL], "f");
}

TEST(AddressBookMerge, GroupNameCheckOnlyForFiles) {
    const AddressBookTable device = bookrows::deviceBook(6, 2);
    const std::vector<AddressBookRow> incoming = {group("Group1", 1, {1, 2}), entry("User1", "user1@example.com", 1),
                                                  entry("New", "new@example.com", 2)};
    AddressBookTable fromFile = device;
    AddressMergeResult file = MergeAddressBook(incoming, {0}, fromFile, true);
    EXPECT_EQ(file.skippedGroups, std::vector<std::string>{"Group1"});
    // No row was added at all: a skipped group does not bring its members either.
    EXPECT_EQ(fromFile.rows.size(), device.rows.size());

    // From another device the group is appended; it is a second "Group1" with another member set.
    AddressBookTable fromDevice = device;
    AddressMergeResult copy = MergeAddressBook(incoming, {0}, fromDevice, false);
    EXPECT_TRUE(copy.skippedGroups.empty());
    EXPECT_EQ(copy.groupsAppended, 1);
    AddressBookWritePlan plan = PrepareAddressBookWrite(fromDevice);
    // Group1 from the file holds User1 and New, which does not cover the members of the existing
    // Group1, so both stay: 2 + 1 = 3 groups. Of the entries, 6 + 2 = 8 less the repeated User1
    // leaves 7.
    EXPECT_EQ(plan.groupDuplicatesRemoved, 0);
    EXPECT_EQ(plan.groups, 3);
    EXPECT_EQ(plan.entries, 7);  // User1 was a duplicate, New is new
}

TEST(AddressBookMerge, SameNamedGroupHoldingEveryMemberIsDropped) {
    AddressBookTable target;
    target.rows.push_back(group("Team", 1, {1}));
    target.rows.push_back(entry("Ann", "ann@x", 1));
    const std::vector<AddressBookRow> incoming = {group("Team", 1, {1, 2}), entry("Ann", "ann@x", 1),
                                                  entry("Bob", "bob@x", 2)};
    // With the name check off, a second Team with Ann and Bob is appended. Once both Anns count as
    // one entry, it holds every member of the first Team and is the one dropped.
    MergeAddressBook(incoming, {0}, target, false);
    AddressBookWritePlan plan = PrepareAddressBookWrite(target);
    EXPECT_EQ(plan.groupDuplicatesRemoved, 1);
    EXPECT_EQ(plan.entryDuplicatesRemoved, 1);
    ASSERT_EQ(target.groupCount(), 1u);
    EXPECT_EQ(memberNames(target, target.rows[0]), std::vector<std::string>{"Ann"});
    // Bob stays as an entry though the group that brought him is gone: 1 + 2 appended, less the
    // second Ann, makes 2.
    EXPECT_EQ(target.entryCount(), 2u);
}

TEST(AddressBookMerge, ThreeHundredAndOneEntriesAreRefused) {
    AddressBookTable target = bookrows::deviceBook(300, 2);
    // 300 entries are still allowed, so a single new one that repeats nothing is enough to cross
    // the limit.
    MergeAddressBook({entry("One more", "more@x", 1)}, {0}, target);
    // A copy from before the check, to show that a refused table keeps its order.
    const AddressBookTable before = target;
    AddressBookWritePlan plan = PrepareAddressBookWrite(target);
    EXPECT_TRUE(plan.tooManyEntries);
    EXPECT_FALSE(plan.tooManyGroups);
    EXPECT_FALSE(plan.writable());
    EXPECT_EQ(plan.entries, 301);
    EXPECT_EQ(column(target, COLUMN_NAME), column(before, COLUMN_NAME));  // not sorted: nothing will be sent
}

TEST(AddressBookMerge, TwentyOneGroupsAreRefused) {
    AddressBookTable target = bookrows::deviceBook(40, 20);
    // An empty group is enough, as the limit counts groups and not their members: 20 + 1 = 21.
    MergeAddressBook({group("Extra", 1, {})}, {0}, target);
    AddressBookWritePlan plan = PrepareAddressBookWrite(target);
    EXPECT_TRUE(plan.tooManyGroups);
    EXPECT_FALSE(plan.tooManyEntries);
}

// The entry limit applies after duplicates are removed: 295 + 10 = 305 would be too many, but 305
// - 8 = 297 can be written.
TEST(AddressBookMerge, TwoHundredNinetyFivePlusTenWithEightDuplicates) {
    AddressBookTable target = bookrows::deviceBook(295, 3);
    std::vector<AddressBookRow> incoming;
    for (int i = 1; i <= 8; ++i)  // eight that the device holds already
        incoming.push_back(entry("User" + std::to_string(i * 30), "user" + std::to_string(i * 30) + "@example.com",
                                 i, "E", "pw" + std::to_string(i * 30 % 100)));
    incoming.push_back(entry("New1", "n1@x", 9));
    incoming.push_back(entry("New2", "n2@x", 10, "F"));
    AddressMergeResult merged = MergeAddressBook(incoming, bookrows::all(incoming.size()), target);
    EXPECT_EQ(merged.entriesAppended, 10);
    AddressBookWritePlan plan = PrepareAddressBookWrite(target);
    EXPECT_TRUE(plan.writable());
    EXPECT_EQ(plan.entryDuplicatesRemoved, 8);
    EXPECT_EQ(plan.entries, 297);

    // The view's counters count all ten appended entries, so the warning follows the write.
    AddressBookFileCounters window = AddressBookFileCounters::afterRead(295, 3);
    window.addAppended(merged.entriesAppended, merged.groupsAppended);
    AddressBookFileCounters view;
    fakes::ScriptedPrompter prompter;
    EXPECT_TRUE(WarnAfterFileImport(view, window, prompter, strings()));
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{MSG_EMAIL_SIZE_EXCEEDS});
    // The view has taken over the counter of the window, which comes out one above 295 + 10. It
    // still includes the eight duplicates, so the warning appears although 297 entries were
    // written.
    EXPECT_EQ(view.entryCounter, 306);
    // The same counters a second time: the view already has them, nothing is shown.
    EXPECT_FALSE(WarnAfterFileImport(view, window, prompter, strings()));
    EXPECT_EQ(prompter.messages().size(), 1u);
}

TEST(ImportCounters, DeviceLimitsAndImportedProfiles) {
    DeviceImportCounters c;
    fakes::ScriptedPrompter quiet;
    WarnAddressBookLimits(c, quiet, strings());
    EXPECT_TRUE(quiet.messages().empty());
    // Each counter is one past its limit: 300 entries and 20 groups. Both warnings are shown, the
    // one for entries first.
    c.m_nEntryCount = 301;
    c.m_nGroupCount = 21;
    fakes::ScriptedPrompter both;
    WarnAddressBookLimits(c, both, strings());
    EXPECT_EQ(both.messageIds(), (std::vector<uint32_t>{MSG_EMAIL_SIZE_EXCEEDS, MSG_GROUP_SIZE_EXCEEDS}));
    EXPECT_EQ(both.messages()[0].text, "E-Mail size exceeds its limit");
    EXPECT_EQ(both.messages()[0].icon, MessageIcon::Warning);

    // The return value tells whether the total is past 40, not whether this call added much. 40
    // gives false, the 41st gives true, and an empty import after that is still true.
    EXPECT_FALSE(c.addImportedProfiles(std::vector<Profile>(40)));
    EXPECT_TRUE(c.addImportedProfiles(std::vector<Profile>(1)));
    EXPECT_TRUE(c.addImportedProfiles({}));  // and every later import
    EXPECT_EQ(c.m_importedProfiles.size(), 41u);
}

TEST(AddressBookMerge, DuplicatesPointGroupsAtTheEntryKept) {
    AddressBookTable t;
    // The group names ID 7 before ID 3. Both rows are the same Ann, and the first row in the table
    // is the one kept, so 7 has to be redirected before the numbers change.
    t.rows.push_back(group("G", 1, {7, 3}));
    t.rows.push_back(entry("Ann", "ann@x", 3));
    t.rows.push_back(entry("Zed", "zed@x", 5));
    t.rows.push_back(entry("Ann", "ann@x", 7));             // duplicate of ID 3
    t.rows.push_back(entry("Ann", "ann@x", 8, "E", "", "", "1"));  // another local user: kept
    t.rows.push_back(entry("Ann", "ann@x", 9, "F"));        // another type: kept
    AddressBookWritePlan plan = PrepareAddressBookWrite(t);
    // Local user and type are part of the comparison, so of four rows named Ann with the same
    // address only one goes: 5 - 1 = 4 entries.
    EXPECT_EQ(plan.entryDuplicatesRemoved, 1);
    EXPECT_EQ(plan.entries, 4);
    const AddressBookRow* g = findRow(t, "G");
    ASSERT_NE(g, nullptr);
    // Two members that end at the same entry stay two members; the list is not shortened.
    EXPECT_EQ(memberNames(t, *g), (std::vector<std::string>{"Ann", "Ann"}));
    // Both members refer to the first Ann, renumbered 1 (the table order before the sort).
    EXPECT_EQ(g->members(), (std::vector<std::string>{"1", "1"}));
}

TEST(AddressBookMerge, RenumbersThenSortsGroupsFaxAndEmailByName) {
    AddressBookTable t;
    t.rows.push_back(entry("zoe", "z@x", 12));
    t.rows.push_back(group("beta", 4, {12, 30}));
    t.rows.push_back(entry("Fax b", "2", 30, "F"));
    t.rows.push_back(entry("Adam", "a@x", 2));
    t.rows.push_back(group("Alpha", 9, {2, 99}));  // 99 names no entry
    t.rows.push_back(entry("fax A", "1", 31, "F"));
    // Entries are numbered in table order: zoe 1, Fax b 2, Adam 3, fax A 4. Groups count
    // separately: beta 1, Alpha 2. The members of beta turn from 12 and 30 into 1 and 2, and
    // Alpha's 2 becomes 3 while 99 is dropped.
    AddressBookWritePlan plan = PrepareAddressBookWrite(t);
    EXPECT_EQ(column(t, COLUMN_NAME), (std::vector<std::string>{"Alpha", "beta", "fax A", "Fax b", "Adam", "zoe"}));
    // IDs were given in the order before the sort.
    EXPECT_EQ(column(t, COLUMN_ID), (std::vector<std::string>{"2", "1", "4", "2", "3", "1"}));
    // Four entries and two groups.
    EXPECT_EQ(plan.renumbered, 6);
    EXPECT_EQ(memberNames(t, t.rows[1]), (std::vector<std::string>{"zoe", "Fax b"}));
    EXPECT_EQ(t.rows[0].members(), std::vector<std::string>{"3"});
    // The stored member count follows the cleaned list, so it says 1 and not the original 2.
    EXPECT_EQ(t.rows[0][COLUMN_USERNUMBER], "1");
}

TEST(AddressBookMerge, PausesOnlyWithASleeper) {
    AddressBookTable t = bookrows::deviceBook(3, 1);
    fakes::RecordingSleeper sleeper;
    // The last argument adds the request of 3 ahead of the 1; without it the request of 1 remains.
    PrepareAddressBookWrite(t, &sleeper, true);
    EXPECT_EQ(sleeper.requests(), (std::vector<unsigned>{3, 1}));
    fakes::RecordingSleeper noPause;
    PrepareAddressBookWrite(t, &noPause, false);
    EXPECT_EQ(noPause.requests(), std::vector<unsigned>{1});
}

TEST(SortAddressBookRows, RangesAndDirection) {
    AddressBookTable t;
    for (const char* n : {"d", "B", "a", "C", "e"})
        t.rows.push_back(entry(n, "", 1));
    // Rows 1 to 3, both included, hold B, a and C, which become a, B, C without regard to case.
    // The d before them and the e after them stay in place.
    SortAddressBookRows(t, COLUMN_NAME, true, 1, 3);
    EXPECT_EQ(column(t, COLUMN_NAME), (std::vector<std::string>{"d", "a", "B", "C", "e"}));
    // A last row of -1 stands for the end of the table, so all five rows are sorted, here in
    // descending order.
    SortAddressBookRows(t, COLUMN_NAME, false, 0, -1);
    EXPECT_EQ(column(t, COLUMN_NAME), (std::vector<std::string>{"e", "d", "C", "B", "a"}));
    SortAddressBookRows(t, COLUMN_NAME, true, 3, 99);  // a last row past the end is the end
    EXPECT_EQ(column(t, COLUMN_NAME), (std::vector<std::string>{"e", "d", "C", "a", "B"}));
}

TEST(SortAddressBookRows, ManyRowsEndInOrderWithEveryRowKept) {
    // A fixed seed gives the same names on every run, so a failure can be repeated.
    std::mt19937 random(3);
    AddressBookTable t;
    for (int i = 0; i < 300; ++i) {
        std::string name;
        // The limit is drawn anew on each pass and is at least 1, so a name has one to four
        // letters. Names this short repeat often, which is what the sort has to cope with.
        for (int n = 0; n < 1 + int(random() % 4); ++n)
            name += "aBbC"[random() % 4];
        // The number in the address is unique, so rows with equal names can still be told apart
        // below.
        t.rows.push_back(entry(name, std::to_string(i) + "@x", i));
    }
    std::multiset<std::string> before;
    for (const AddressBookRow& r : t.rows)
        before.insert(r[COLUMN_NAME] + "|" + r[COLUMN_ADDR]);
    // Sorts rows 10 to 289 only. The check starts at 11 because it compares each row with the one
    // before it, and row 9 lies outside the range.
    SortAddressBookRows(t, COLUMN_NAME, true, 10, 289);
    for (int i = 11; i <= 289; ++i)
        EXPECT_LE(CompareUpperCase(t.rows[size_t(i - 1)][COLUMN_NAME], t.rows[size_t(i)][COLUMN_NAME]), 0) << i;
    std::multiset<std::string> after;
    for (const AddressBookRow& r : t.rows)
        after.insert(r[COLUMN_NAME] + "|" + r[COLUMN_ADDR]);
    // Compares name and address together without regard to order, so a row that was lost, doubled
    // or mixed from two others would show.
    EXPECT_EQ(after, before);
    EXPECT_EQ(t.rows[0][COLUMN_ADDR], "0@x");  // outside the range: where it was
    EXPECT_EQ(t.rows[299][COLUMN_ADDR], "299@x");
}

}  // namespace
