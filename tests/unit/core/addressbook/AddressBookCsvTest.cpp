/*
 * Pins down the CSV format of the address book in both directions: the exact bytes written, the
 * rows read back, and the message given when a file is malformed or cannot be opened. Tables built
 * by the row helpers go through the formatter, and the parser has to return equal rows. Passwords
 * are stored with the two halves of each byte exchanged, which can turn a byte into a comma and so
 * affects quoting. One format error rejects the whole file, including rows that were good.
 */
#include "core/addressbook/AddressBookCsv.h"

#include "AddressBookRows.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace orvane;
using bookrows::entry;
using bookrows::group;

namespace {

const std::string kHeader = std::string(ADDRESS_FILE_HEADER) + "\r\n";

// Returns just the rows, for tests that need no more; pass result to see success or the error.
// "book.csv" is not opened: it is the name that error messages show.
std::vector<AddressBookRow> parse(const std::string& bytes, FileResult* result = nullptr) {
    std::vector<AddressBookRow> rows;
    FileResult r = ParseAddressBookCsv(bytes, "book.csv", rows);
    if (result)
        *result = r;
    return rows;
}

TEST(AddressBookCsv, WritesTheExampleLinesByteForByte) {
    AddressBookTable t;
    t.rows.push_back(group("Sales", 2, {3, 7}, "e", "Team"));
    t.rows.push_back(entry("Office", "123", 4, "F", "", "Main"));
    // The members of a group share one cell, each number followed by a dash, after a cell with
    // their count. An entry leaves both cells empty and ends in one more comma than the group
    // line.
    EXPECT_EQ(FormatAddressBookCsv(t), kHeader + "Sales,,Team,,G,2,e,,2,3-7-\r\nOffice,123,Main,,F,4,f,0,,,\r\n");
}

TEST(AddressBookCsv, QuotesCellsWithCommasAndScramblesPasswords) {
    AddressBookTable t;
    // 0xC2 scrambles to a comma, so that password is written quoted.
    t.rows.push_back(entry("Smith, John", "john@example.com", 1, "E", "ab\xC2", "Sales, North", "-3"));
    t.rows.push_back(group("Team, A", 1, {1}, "m", "x,y"));
    // In the password, 'a' is 0x61 and becomes 0x16, 'b' is 0x62 and becomes 0x26, and 0xC2
    // becomes 0x2C, the comma. Quoting must therefore look at the bytes after the exchange, not at
    // the password as typed.
    const std::string bytes = FormatAddressBookCsv(t);
    EXPECT_NE(bytes.find("\"Smith, John\",john@example.com,\"Sales, North\",\"\x16\x26,\",E,1,e,-3,,,\r\n"),
              std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find("\"Team, A\",,\"x,y\",,G,1,m,,1,1-\r\n"), std::string::npos) << bytes;

    FileResult r;
    std::vector<AddressBookRow> back = parse(bytes, &r);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], t.rows[0]);
    EXPECT_EQ(back[1], t.rows[1]);
}

TEST(AddressBookCsv, RoundTripThroughAFile) {
    testsupport::ScratchDir dir;
    AddressBookTable t = bookrows::deviceBook(12, 3);
    t.rows[5][COLUMN_NAME] = "Doe, Jane";
    t.rows[6][COLUMN_PASSWD] = "p,ss\xC2";  // a comma, and a byte that scrambles to one
    ASSERT_TRUE(WriteAddressBookCsv(t, dir.file("book.csv")).ok());
    std::vector<AddressBookRow> back;
    ASSERT_TRUE(ReadAddressBookCsv(dir.file("book.csv"), back).ok());
    ASSERT_EQ(back.size(), t.rows.size());
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i], t.rows[i]) << "row " << i;
    // No temporary file may remain beside the finished one.
    EXPECT_EQ(dir.entries(), std::set<std::string>{"book.csv"});
}

// The export holds the passwords (only nibble-exchanged): the user's alone, whatever the umask.
TEST(AddressBookCsv, AnExportIsTheUsersAloneWhateverTheUmask) {
    testsupport::ScratchDir dir;
    // With a mask of 0 nothing is taken from the mode, so 0600 can come only from the writer. The
    // old mask is put back before the first ASSERT, which could leave the test early.
    const mode_t old = ::umask(0);
    const bool written = WriteAddressBookCsv(bookrows::deviceBook(2, 0), dir.file("book.csv")).ok();
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("book.csv").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(AddressBookCsv, SwapNibblesUndoesItself) {
    // The length of 4 is given because a string built from the literal alone would end at the 0x00
    // byte.
    EXPECT_EQ(SwapNibbles(std::string("\x12\xAB\x00\xF0", 4)), std::string("\x21\xBA\x00\x0F", 4));
    EXPECT_EQ(SwapNibbles(SwapNibbles("secret")), "secret");
    EXPECT_EQ(SwapNibbles(""), "");
}

TEST(AddressBookCsv, ReadsRowsAndMembers) {
    // Covers what the reader tolerates: text after the header, LF as well as CRLF line ends, a
    // quoted member list with text after the closing quote, and a last row without a line end.
    const std::string bytes = std::string(ADDRESS_FILE_HEADER) + " and whatever follows\n" +
                              "Sales,,Team,,G,2,e,,3,3-7-12-\n"
                              "\"A, B\",a@b,d,,E,9,e,-1,,,\r\n"
                              "Quoted,,d,,G,3,m,,2,\"4-5-\"tail\n"
                              "Last,5,,,F,4,f,0,,,";  // no line end
    FileResult r;
    std::vector<AddressBookRow> rows = parse(bytes, &r);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].members(), (std::vector<std::string>{"3", "7", "12"}));
    EXPECT_EQ(rows[1][COLUMN_NAME], "A, B");
    EXPECT_EQ(rows[1][COLUMN_LOCALUSER], "-1");
    EXPECT_EQ(rows[2].members(), (std::vector<std::string>{"4", "5"}));
    EXPECT_EQ(rows[3][COLUMN_ADDR], "5");
    EXPECT_EQ(rows[3].kind(), AddressRowKind::Fax);
}

TEST(AddressBookCsv, HeaderOnlyGivesNoRows) {
    FileResult r;
    EXPECT_TRUE(parse(kHeader, &r).empty());
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(parse(ADDRESS_FILE_HEADER, &r).empty());
    EXPECT_TRUE(r.ok());
}

TEST(AddressBookCsv, KeepsTheFirstFiftyMembers) {
    // Sixty members in one list. Those past the fiftieth are dropped without an error, although
    // the count cell says 60.
    std::string list;
    for (int i = 1; i <= 60; ++i)
        list += std::to_string(i) + "-";
    FileResult r;
    std::vector<AddressBookRow> rows = parse(kHeader + "Big,,,,G,1,e,,60," + list + "\r\n", &r);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(rows.size(), 1u);
    // Member cells count from COLUMN_MEMBER_FIRST, so the fiftieth is at offset 49.
    EXPECT_EQ(rows[0][COLUMN_MEMBER_FIRST + 49], "50");
    EXPECT_EQ(rows[0].members().size(), 50u);
}

// Several cases place a good row before the bad part. The result must still be empty, so a caller
// never gets half a book.
TEST(AddressBookCsv, FormatErrorsRejectTheWholeFile) {
    const std::string good = "Office,123,Main,,F,4,f,0,,,\r\n";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"another header", "Name,PhoneNo,NewID,NewCount,PhoneCount,ID,ID Set\r\n" + good},
        {"empty name", kHeader + good + ",123,Main,,F,5,f,0,,,\r\n"},
        {"blank line between rows", kHeader + good + "\r\n" + good},
        {"blank last line", kHeader + good + "\r\n"},
        {"eight commas", kHeader + "Office,123,Main,,F,4,f,0\r\n"},
        {"quote never closed in a field", kHeader + "\"Office,123,Main,,F,4,f,0,,,\r\n"},
        {"quote never closed in the member list", kHeader + "Sales,,Team,,G,2,e,,2,\"3-7-\r\n"},
    };
    for (const auto& c : cases) {
        FileResult r;
        EXPECT_TRUE(parse(c.bytes, &r).empty()) << c.what;
        EXPECT_EQ(r.messageId, MSG_FILE_FORMAT_INCORRECT) << c.what;
        EXPECT_EQ(r.text(strings()), "File format incorrect: book.csv") << c.what;
    }
}

TEST(AddressBookCsv, LongLinesContinueAsTheNextLine) {
    // A row of more than 9,999 characters is read in two: the rest has no nine commas.
    const std::string longName(10000, 'x');
    FileResult r;
    // The name alone has 10,000 characters, so a first piece of 9,999 holds no comma at all.
    parse(kHeader + longName + ",a,,,E,1,e,0,,,\r\n", &r);
    EXPECT_EQ(r.messageId, MSG_FILE_FORMAT_INCORRECT);
    // Just short enough: 9,998 characters and the line end.
    std::string row = "n,a,,,E,1,e,0,,,";
    // The row has 16 characters, so 9,982 are put in front and the name grows to 9,983; its other
    // cells stay as they were.
    row.insert(0, 9998 - row.size(), 'y');
    std::vector<AddressBookRow> rows = parse(kHeader + row + "\r\n", &r);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(rows.size(), 1u);
}

TEST(AddressBookCsv, FileErrors) {
    testsupport::ScratchDir dir;
    std::vector<AddressBookRow> rows;
    FileResult r = ReadAddressBookCsv(dir.file("missing.csv"), rows);
    EXPECT_EQ(r.messageId, MSG_ERROR_OPENING_FILE);
    EXPECT_EQ(r.text(strings()), "Error opening file: " + dir.file("missing.csv"));
    // A folder can exist and still not be read as a book, and gives the same message as a missing
    // file.
    EXPECT_EQ(ReadAddressBookCsv(dir.str(), rows).messageId, MSG_ERROR_OPENING_FILE);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);  // would block a reader that waited for its end
    EXPECT_EQ(ReadAddressBookCsv(dir.file("fifo"), rows).messageId, MSG_ERROR_OPENING_FILE);
    // Removed so that the last check can expect an empty folder, which shows that the failed
    // export left nothing behind.
    std::filesystem::remove(dir.file("fifo"));

    // The parent folders do not exist. The writer must report that and not create them.
    r = WriteAddressBookCsv(bookrows::deviceBook(2, 1), dir.file("no/such/folder/book.csv"));
    EXPECT_EQ(r.messageId, MSG_CANT_CREATE_FILE);
    EXPECT_EQ(r.text(strings()), "Can't Create File");
    EXPECT_TRUE(dir.entries().empty());
}

TEST(AddressBookCsv, ReplacingKeepsTheOldFileUntilTheNewOneIsComplete) {
    testsupport::ScratchDir dir;
    const std::string path = dir.file("book.csv");
    { std::ofstream(path) << "old"; }
    ASSERT_TRUE(WriteAddressBookCsv(bookrows::deviceBook(1, 0), path).ok());
    std::vector<AddressBookRow> rows;
    ASSERT_TRUE(ReadAddressBookCsv(path, rows).ok());
    EXPECT_EQ(rows.size(), 1u);
    // The new file took the place of the old one under the same name, with no second file left
    // over.
    EXPECT_EQ(dir.entries(), std::set<std::string>{"book.csv"});
}

}  // namespace
