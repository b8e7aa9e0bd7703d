/*
 * Pins the CSV form of a phone book and the merging of two books. A book has 230 places in fixed
 * order, 200 entries, 10 further entries and 20 groups, and a row belongs to a place by its
 * position in the file. Group members name entries by newId, not by slot, so the merge must
 * renumber both together. The target's own entries come first in the merged book, and incoming
 * ones fill the places that are left.
 */
#include "core/phonebook/PhoneBookCsv.h"
#include "core/phonebook/PhoneBookMerge.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;

namespace {

PhoneEntry phone(const std::string& name, const std::string& number, uint32_t newId, uint32_t newCount = 0) {
    PhoneEntry e;
    e.name = name;
    e.phoneNo = number;
    e.newId = newId;
    e.newCount = newCount;
    return e;
}

// The fill must come before the copy, as unused members have to hold PHONE_ID_NONE. The count is
// stored as given and need not match the members; more members than the array holds would be
// written past its end.
PhoneGroup phoneGroup(const std::string& name, std::vector<uint16_t> members, uint32_t count = 0) {
    PhoneGroup g;
    g.name = name;
    g.phoneCount = count;
    g.members.fill(uint16_t(PHONE_ID_NONE));
    std::copy(members.begin(), members.end(), g.members.begin());
    return g;
}

// A free device book: every entry and group slot as a device reports them free.
PhoneBook freeBook() {
    PhoneBook b = FreePhoneBook();
    // 0 is a valid newId, so PHONE_ID_NONE marks a member as unused here. Free groups made by the
    // reader or the merge hold 0 instead, as tests below expect.
    for (PhoneGroup& g : b.groups.slots)
        g.members.fill(uint16_t(PHONE_ID_NONE));
    return b;
}

// Text after the last line end is left out, so a final row without its \r\n would lower the count
// that the first test checks.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    return out;
}

PhoneBook parse(const std::string& bytes, FileResult* result = nullptr) {
    PhoneBook in;
    FileResult r = ParsePhoneBookCsv(bytes, "phone.csv", in);
    if (result)
        *result = r;
    return in;
}

TEST(PhoneBookCsv, WritesTheExampleRowsByteForByte) {
    PhoneBook b = freeBook();
    b.entries.slots[3] = phone("Smith", "123", 3);
    b.groups.slots[0] = phoneGroup("Sales", {3, 7}, 2);
    b.groups.slots[1] = phoneGroup("Quiet", {});
    b.groups.slots[2] = phoneGroup("Wide", {4, 9, 12});
    const std::vector<std::string> rows = lines(FormatPhoneBookCsv(b));
    // One header, 200 entries, 10 further entries and 20 groups. An entry in slot i is at row i +
    // 1, a group in slot i at row 211 + i.
    ASSERT_EQ(rows.size(), 231u);
    EXPECT_EQ(rows[0], "Name,PhoneNo,NewID,NewCount,PhoneCount,ID,ID Set");
    EXPECT_EQ(rows[4], "Smith,123,3,0,,4,");
    EXPECT_EQ(rows[17], ",,200,0,,17,");
    EXPECT_EQ(rows[201], ",,200,0,,201,");  // the first of the further entries
    // A hyphen follows every member, the last one too. The PhoneCount column comes from phoneCount
    // and not from the members: Wide has three and still writes 0.
    EXPECT_EQ(rows[211], "Sales,,,,2,211,3-7-");
    EXPECT_EQ(rows[212], "Quiet,,,,0,212,");
    EXPECT_EQ(rows[213], "Wide,,,,0,213,4-9-12-");
    EXPECT_EQ(rows[225], ",,,,0,225,");
    EXPECT_EQ(rows[230], ",,,,0,230,");
}

TEST(PhoneBookCsv, EntriesKeepTheirSlotsRows) {
    PhoneBook b = freeBook();
    b.entries.slots[0] = phone("A", "1", 0);
    b.entries.slots[1] = phone("B", "2", 1);
    b.entries.slots[5] = phone("C", "3", 5, 7);
    const std::vector<std::string> rows = lines(FormatPhoneBookCsv(b));
    EXPECT_EQ(rows[1], "A,1,0,0,,1,");
    EXPECT_EQ(rows[2], "B,2,1,0,,2,");
    // Free slots are written as rows of their own; without them C would move up from row 6 to row
    // 3 and lose its slot on reading.
    EXPECT_EQ(rows[3], ",,200,0,,3,");
    EXPECT_EQ(rows[6], "C,3,5,7,,6,");
}

TEST(PhoneBookCsv, RoundTripKeepsCommasEmptyFieldsAndTheLastMember) {
    PhoneBook b = freeBook();
    // Name and number both hold commas, two in a row in the number, and none of them may be taken
    // for the end of a field.
    b.entries.slots[0] = phone("Smith, John", "0,,123", 0, 4);  // commas dial pauses
    b.entries.slots[1] = phone("Name only", "", 1);
    b.entries.slots[2] = phone("", "555", 2);
    b.entries.slots[3] = phone(std::string(32, 'n'), "1", 3);
    b.groups.slots[19] = phoneGroup("Last, group", {0, 1, 2}, 3);
    std::string bytes = FormatPhoneBookCsv(b);
    // The last row is group slot 19, whose ID Set ends in "2-". Without the line end the reader
    // must still close that field and keep member 2.
    bytes.resize(bytes.size() - 2);  // a last line without its line end
    FileResult r;
    PhoneBook in = parse(bytes, &r);
    ASSERT_TRUE(r.ok());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(in.entries.slots[i].name, b.entries.slots[i].name) << i;
        EXPECT_EQ(in.entries.slots[i].phoneNo, b.entries.slots[i].phoneNo) << i;
        EXPECT_EQ(in.entries.slots[i].newId, b.entries.slots[i].newId) << i;
        EXPECT_EQ(in.entries.slots[i].newCount, b.entries.slots[i].newCount) << i;
    }
    EXPECT_TRUE(IsFreePhoneEntry(in.entries.slots[4]));
    EXPECT_EQ(in.entries.slots[4].newId, PHONE_ID_NONE);
    EXPECT_EQ(in.groups.slots[19].name, "Last, group");
    EXPECT_EQ(in.groups.slots[19].phoneCount, 3u);
    EXPECT_EQ(PhoneGroupMemberCount(in.groups.slots[19]), 3u);
    EXPECT_EQ(in.groups.slots[19].members[2], 2);
    EXPECT_EQ(in.groups.slots[19].members[3], PHONE_ID_NONE);
    // Free group slots of the file stay free as the reader makes them: members 0.
    EXPECT_EQ(in.groups.slots[0].name, "");
    EXPECT_EQ(in.groups.slots[0].members[0], 0);
}

TEST(PhoneBookCsv, ReaderRules) {
    std::string bytes = std::string(PHONE_FILE_HEADER) + "\n";
    bytes += std::string(40, 'x') + ",123,-4,2,,1,\n";   // texts cut to 32
    bytes += "\n";                                       // a blank line is no row
    bytes += "Short,9\n";                                // missing fields: 0
    // The long name is row 1 and Short is row 2, as the blank line does not count. Filling rows 3
    // to 210 therefore puts Many into group slot 0.
    for (int i = 3; i <= 210; ++i)                       // free rows up to the further entries
        bytes += i > 200 ? "Extra,1,1,0,,201,\n" : ",,200,0,,0,\n";
    std::string many;
    for (int i = 1; i <= 60; ++i)
        many += std::to_string(i) + "-";
    bytes += "Many,,,,5,211," + many + "\n";
    bytes += "Gaps,,,,1,212,4--x9-7\n";  // empty pieces skipped; text after the last "-" is no member
    FileResult r;
    PhoneBook in = parse(bytes, &r);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(in.entries.slots[0].name, std::string(32, 'x'));
    // The minus sign is read and the value wraps in the unsigned field, giving 4294967292.
    EXPECT_EQ(in.entries.slots[0].newId, uint32_t(-4));
    EXPECT_EQ(in.entries.slots[1].name, "Short");
    EXPECT_EQ(in.entries.slots[1].phoneNo, "9");
    EXPECT_EQ(in.entries.slots[1].newId, 0u);
    // The file had ten rows named Extra for these places; the reader passes over their content.
    for (const PhoneEntry& e : in.extra.slots)
        EXPECT_TRUE(IsFreePhoneEntry(e));
    // 60 members were given and 50 are kept, while phoneCount stays the 5 of its own column.
    EXPECT_EQ(PhoneGroupMemberCount(in.groups.slots[0]), 50u);
    EXPECT_EQ(in.groups.slots[0].members[49], 50);
    EXPECT_EQ(in.groups.slots[0].phoneCount, 5u);
    // Two of the four pieces of "4--x9-7" are left: 4 and, read as 0, x9.
    EXPECT_EQ(PhoneGroupMemberCount(in.groups.slots[1]), 2u);
    EXPECT_EQ(in.groups.slots[1].members[0], 4);
    EXPECT_EQ(in.groups.slots[1].members[1], 0);  // "x9" holds no digits at its start
    for (size_t i = 2; i < PHONE_GROUP_COUNT; ++i)
        EXPECT_FALSE(IsPhoneGroupInUse(in.groups.slots[i]));
}

TEST(PhoneBookCsv, HeaderOnlyAndFileErrors) {
    FileResult r;
    PhoneBook in = parse(std::string(PHONE_FILE_HEADER) + "\r\n", &r);
    EXPECT_TRUE(r.ok());
    for (const PhoneEntry& e : in.entries.slots)
        EXPECT_TRUE(IsFreePhoneEntry(e));

    for (const std::string& bytes : {std::string(), std::string("Name,EMail/Fax,Description\r\nA,1,2\r\n")}) {
        parse(bytes, &r);
        EXPECT_EQ(r.messageId, MSG_FILE_FORMAT_INCORRECT);
        EXPECT_EQ(r.text(strings()), "File format incorrect: phone.csv");
    }

    testsupport::ScratchDir dir;
    EXPECT_EQ(ReadPhoneBookCsv(dir.file("none.csv"), in).messageId, MSG_ERROR_OPENING_FILE);
    EXPECT_EQ(WritePhoneBookCsv(freeBook(), dir.file("no/folder.csv")).messageId, MSG_CANT_CREATE_FILE);
    ASSERT_TRUE(WritePhoneBookCsv(freeBook(), dir.file("p.csv")).ok());
    EXPECT_TRUE(ReadPhoneBookCsv(dir.file("p.csv"), in).ok());
}

// ---- merge -------------------------------------------------------------------------------

TEST(PhoneBookMerge, KeptEntriesMoveTogetherAndGroupsFollow) {
    PhoneBook device = freeBook();
    device.entries.prefix = {1, 2, 3, 4};
    device.groups.prefix = {9, 9, 9, 9};
    device.extra.slots[0] = phone("Extra", "77", 150);
    device.entries.slots[0] = phone("A", "1", 10);
    device.entries.slots[1] = phone("B", "2", 11);
    device.entries.slots[5] = phone("C", "3", 15);
    device.entries.slots[5].carried[34] = 0x5A;  // a byte of the name field past its 32 bytes
    device.groups.slots[3] = phoneGroup("G", {15, 10, 99});
    device.groups.slots[4] = phoneGroup("Empty", {});

    // The file has a header and no rows, so every change comes from rearranging the device's own
    // book. A, B and C close up to slots 0 to 2, and newId becomes the former slot: 0 for A, 5 for
    // C. The group's members 15 and 10 therefore become 5 and 0.
    PhoneMergeResult m = MergePhoneBook(device, parse(std::string(PHONE_FILE_HEADER) + "\r\n"), PhoneMergeSource::File);
    EXPECT_EQ(m.entriesKept, 3);
    EXPECT_EQ(m.entriesAdded, 0);
    EXPECT_EQ(m.book.entries.slots[0].name, "A");
    EXPECT_EQ(m.book.entries.slots[2].name, "C");
    EXPECT_EQ(m.book.entries.slots[2].newId, 5u);  // its former slot
    EXPECT_EQ(m.book.entries.slots[2].carried[34], 0x5A);
    EXPECT_TRUE(IsFreePhoneEntry(m.book.entries.slots[3]));
    EXPECT_EQ(m.book.entries.slots[3].newId, PHONE_ID_NONE);
    // Members follow the entries' new IDs; a member that names none stays.
    ASSERT_EQ(m.book.groups.slots[0].name, "G");
    EXPECT_EQ(m.book.groups.slots[0].members[0], 5);
    EXPECT_EQ(m.book.groups.slots[0].members[1], 0);
    EXPECT_EQ(m.book.groups.slots[0].members[2], 99);
    EXPECT_EQ(m.groupsKept, 1);
    EXPECT_EQ(m.groupsDropped, 1);  // the group without members
    EXPECT_FALSE(IsPhoneGroupInUse(m.book.groups.slots[1]));
    EXPECT_EQ(m.book.groups.slots[1].members[0], 0);  // a free group as the merge makes it
    EXPECT_EQ(m.book.entries.prefix, device.entries.prefix);
    EXPECT_EQ(m.book.groups.prefix, device.groups.prefix);
    EXPECT_EQ(m.book.extra.slots[0].name, "Extra");
}

TEST(PhoneBookMerge, AppendedEntriesNeverShareAKeptEntrysId) {
    PhoneBook device = freeBook();
    device.entries.slots[0] = phone("A", "1", 0);
    device.entries.slots[1] = phone("B", "2", 1);
    device.entries.slots[5] = phone("C", "3", 5);
    PhoneBook in = freeBook();
    in.entries.slots[0] = phone("X", "7", 0);
    in.entries.slots[1] = phone("Y", "8", 1);
    in.entries.slots[2] = phone("Z", "9", 2);
    in.groups.slots[0] = phoneGroup("New", {2, 0});
    PhoneMergeResult m = MergePhoneBook(device, in, PhoneMergeSource::File);
    EXPECT_EQ(m.entriesAdded, 3);
    // Appended entries take their new slot as ID unless it is in use: X and Y get 3 and 4, while Z
    // in slot 5 has to pass over the 5 that C keeps from its former slot.
    EXPECT_EQ(m.book.entries.slots[3].newId, 3u);
    EXPECT_EQ(m.book.entries.slots[4].newId, 4u);
    EXPECT_EQ(m.book.entries.slots[5].name, "Z");
    EXPECT_EQ(m.book.entries.slots[5].newId, 6u);  // 5 is C's
    // The incoming group follows the appended entries only.
    EXPECT_EQ(m.book.groups.slots[0].name, "New");
    // 2 and 0 are looked up among the incoming IDs, giving Z's 6 and X's 3. Looked up in the
    // device's book, 0 would have meant A.
    EXPECT_EQ(m.book.groups.slots[0].members[0], 6);
    EXPECT_EQ(m.book.groups.slots[0].members[1], 3);
}

TEST(PhoneBookMerge, WhichIncomingEntriesAreTaken) {
    PhoneBook in = freeBook();
    in.entries.slots[0] = phone(std::string(32, 'a'), "", 0);  // the file: not taken
    in.entries.slots[1] = phone(std::string(31, 'b'), "", 1);
    in.entries.slots[2] = phone("", "123", 2);
    PhoneMergeResult file = MergePhoneBook(freeBook(), in, PhoneMergeSource::File);
    // From a file, a name of 32 bytes without a number is passed over and one of 31 is taken. The
    // skipped entry leaves no gap: the second one gets slot 0. From a device all three are taken.
    EXPECT_EQ(file.entriesAdded, 2);
    EXPECT_EQ(file.book.entries.slots[0].name, std::string(31, 'b'));
    PhoneMergeResult copy = MergePhoneBook(freeBook(), in, PhoneMergeSource::Device);
    EXPECT_EQ(copy.entriesAdded, 3);
}

TEST(PhoneBookMerge, ImportingTheOwnExportAppendsASecondCopyAsFarAsRoomAllows) {
    PhoneBook device = freeBook();
    for (size_t i = 0; i < 150; ++i)
        device.entries.slots[i] = phone("E" + std::to_string(i), std::to_string(1000 + i), uint32_t(i));
    for (size_t g = 0; g < 15; ++g)
        device.groups.slots[g] = phoneGroup("G" + std::to_string(g), {uint16_t(g), uint16_t(g + 100)});
    PhoneMergeResult m = MergePhoneBook(device, parse(FormatPhoneBookCsv(device)), PhoneMergeSource::File);
    EXPECT_EQ(m.entriesKept, 150);
    // 150 of the 200 entry places are used, so 50 of the 150 incoming entries fit and 100 do not.
    // Of the 20 groups 15 are used, so 5 fit and 10 do not. Free places of the file are not
    // counted as dropped.
    EXPECT_EQ(m.entriesAdded, 50);
    EXPECT_EQ(m.entriesDropped, 100);
    EXPECT_EQ(m.book.entries.slots[150].name, "E0");
    EXPECT_EQ(m.groupsKept, 15);
    EXPECT_EQ(m.groupsAdded, 5);
    EXPECT_EQ(m.groupsDropped, 10);
    EXPECT_EQ(m.book.groups.slots[15].name, "G0");
    // G0's members were 0 and 100: the appended copy of E0 is at 150; E100 found no place.
    EXPECT_EQ(m.book.groups.slots[15].members[0], 150);
    EXPECT_EQ(m.book.groups.slots[15].members[1], 100);
}

TEST(PhoneBookMerge, FromADeviceNamesTheTargetHasGetASuffix) {
    PhoneBook target = freeBook();
    target.entries.slots[0] = phone("Smith", "1", 0);
    target.entries.slots[1] = phone("Smith_1", "2", 1);
    target.entries.slots[2] = phone("Jones", "3", 2);
    PhoneBook other = freeBook();
    other.entries.slots[0] = phone("Smith", "9", 0);
    other.entries.slots[1] = phone("Jones", "8", 1);
    other.entries.slots[2] = phone("Brown", "7", 2);
    PhoneMergeResult m = MergePhoneBook(target, other, PhoneMergeSource::Device);
    EXPECT_EQ(m.book.entries.slots[3].name, "Smith_1_1");  // equal to Smith, then to Smith_1
    EXPECT_EQ(m.book.entries.slots[4].name, "Jones_1");
    EXPECT_EQ(m.book.entries.slots[5].name, "Brown");
    // Counts entries and not suffixes: Smith got two but counts once, and Jones is the other.
    EXPECT_EQ(m.entriesRenamed, 2);
    // From a file the names stay as they are.
    EXPECT_EQ(MergePhoneBook(target, other, PhoneMergeSource::File).book.entries.slots[3].name, "Smith");
}

TEST(PhoneBookMerge, LongNamesStayWithinThirtyTwoBytesAndDistinct) {
    const std::string name30(30, 'n'), name32(32, 'm');
    const std::vector<PhoneEntry> kept = {
        phone(name32, "", 0), phone(name30, "", 1), phone(name32.substr(0, 30) + "_1", "", 2),
        phone("Smith_1", "", 3), phone("Smith", "", 4)};
    const std::string a = DistinctPhoneName(name30, kept, kept.size());
    EXPECT_EQ(a, name30 + "_1");
    const std::string b = DistinctPhoneName(name32, kept, kept.size());
    EXPECT_EQ(b.size(), 32u);
    // A suffix on 32 bytes needs the name cut to 30. That gives the "_1" name of the third kept
    // entry, and cutting and adding "_1" again would give the same text, so the number goes up.
    EXPECT_EQ(b, name32.substr(0, 30) + "_2");
    // The pass in the kept entries' order ends on Smith_1, which an earlier entry has.
    EXPECT_EQ(DistinctPhoneName("Smith", kept, kept.size()), "Smith_2");
    EXPECT_EQ(DistinctPhoneName("Other", kept, kept.size()), "Other");
    EXPECT_EQ(DistinctPhoneName("", kept, kept.size()), "");
}

}  // namespace

// Rows are taken by their place; the file's rows are counted all the same, so that what is
// left out past the 230 places can be told (blank lines are no rows).
TEST(PhoneBookCsv, CountsTheRowsOfTheFileBeyondItsPlaces) {
    struct Case {
        size_t rows;
        bool blankLines;
    };
    // 230 rows fill the book exactly and 231 are one too many; the count must go on past that
    // point.
    for (const Case& c : {Case{0, false}, Case{5, true}, Case{230, false}, Case{231, false}, Case{10000, true}}) {
        std::string bytes = std::string(PHONE_FILE_HEADER) + "\r\n";
        for (size_t i = 0; i < c.rows; ++i) {
            bytes += "P" + std::to_string(i) + ",555" + std::to_string(i) + ",200,0,,\r\n";
            // A blank line follows rows 0, 7, 14 and so on. For 10000 rows that makes 1429, so
            // counting them would give 11429.
            if (c.blankLines && i % 7 == 0)
                bytes += "\r\n";
        }
        PhoneBook in;
        size_t read = 0;
        ASSERT_TRUE(ParsePhoneBookCsv(bytes, "phone.csv", in, PhoneCsvRead::Incoming, &read).ok());
        EXPECT_EQ(read, c.rows) << c.rows;
        EXPECT_EQ(in.entries.slots[0].name, c.rows ? "P0" : "") << c.rows;
    }
}
