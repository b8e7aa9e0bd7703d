#include "devxfer.h"
#include "image_fixtures.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace imagefixtures;

namespace {

struct TableHeader {
    uint8_t halves = 0x23;
    std::string driver = "Orvane PS Driver";
    uint16_t language = 0x0004;
    uint32_t block = 0x200;  // P
    uint32_t inner = 0x40;   // Q, relative to P
    uint16_t values[2] = {0x1234, 0xBEEF};
};

void putBE(Bytes& b, size_t at, uint32_t v, int width) {
    for (int i = 0; i < width; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
}

// A colour table file of `size` bytes with the header fields at their places.
Bytes colourTable(const TableHeader& h, size_t size = 0x800) {
    Bytes t = pattern(size, 5);
    t[1] = h.halves;
    std::memset(t.data() + 32, 0, 64);
    std::memcpy(t.data() + 32, h.driver.data(), std::min<size_t>(h.driver.size(), 64));
    putBE(t, 96, h.language, 2);
    putBE(t, 148, h.block, 4);
    if (uint64_t(h.block) + 20 <= size)
        putBE(t, h.block + 16, h.inner, 4);
    const uint64_t valuesAt = uint64_t(h.block) + h.inner + 260;
    if (valuesAt + 4 <= size) {
        putBE(t, static_cast<size_t>(valuesAt), h.values[0], 2);
        putBE(t, static_cast<size_t>(valuesAt) + 2, h.values[1], 2);
    }
    return t;
}

struct Info {
    int result = -1;
    char driver[65] = "untouched";
    int languageIndex = -1;
    char languageName[32] = "untouched";
    unsigned char halves[2] = {0xEE, 0xEE};
    unsigned short values[2] = {0, 0};
};

Info readInfo(const std::string& path, bool withValues = true) {
    Info i;
    i.result = GetColortableInfo(path.c_str(), i.driver, &i.languageIndex, i.languageName, i.halves,
                                 withValues ? i.values : nullptr);
    return i;
}

TEST(ColourTable, InfoNamesDriverLanguageAndValues) {
    struct Case {
        uint16_t word;
        int index;
        const char* name;
    };
    const Case cases[] = {
        {0x8003, 3, "Epson ESC / P2"},
        {0x0010, 4, "PJL / PCL 5C"},
        {0x0000, 16, "Postscript"},
        {0x8020, 32, "Get no printer language"},
        {0x0001, 0, "HBP"},
        {0x8000, 0, "HBP"},
        {0x0C00, 10, "QMS GDI"},  // the lowest set bit decides
        {0x8018, 24, "Canon LIPS IV"},
        {0x8019, 25, "Get no printer language"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        ScratchDir dir;
        TableHeader h;
        h.language = c.word;
        writeFile(dir.file("t.ctb"), colourTable(h));
        devxfer::setError(0);
        const Info info = readInfo(dir.file("t.ctb"));
        ASSERT_EQ(info.result, 1);
        EXPECT_EQ(GetLastTransferError(), 0);
        EXPECT_EQ(info.languageIndex, c.index);
        EXPECT_STREQ(info.languageName, c.name);
        EXPECT_STREQ(info.driver, "Orvane PS Driver");
        EXPECT_EQ(info.halves[0], 2);
        EXPECT_EQ(info.halves[1], 3);
        EXPECT_EQ(info.values[0], 0x1234);
        EXPECT_EQ(info.values[1], 0xBEEF);
    }
}

TEST(ColourTable, InfoWithoutValuesAndWithALongestDriverName) {
    ScratchDir dir;
    TableHeader h;
    h.driver = std::string(63, 'D');  // the terminator is the field's last byte
    writeFile(dir.file("t.ctb"), colourTable(h));
    const Info info = readInfo(dir.file("t.ctb"), false);
    ASSERT_EQ(info.result, 1);
    EXPECT_EQ(std::string(info.driver), h.driver);
}

TEST(ColourTable, TableWithoutDriverIsReportedAsSuch) {
    ScratchDir dir;
    TableHeader h;
    h.driver = std::string(64, '\xFF');  // the mark, and no terminator: the name is not read
    writeFile(dir.file("t.ctb"), colourTable(h));
    const Info info = readInfo(dir.file("t.ctb"));
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_NO_DRIVER);
    EXPECT_STREQ(info.driver, "No printer driver");
    EXPECT_EQ(info.languageIndex, -1);
    EXPECT_STREQ(info.languageName, "untouched");
    EXPECT_EQ(info.halves[0], 2);
    EXPECT_EQ(info.values[1], 0xBEEF);
}

TEST(ColourTable, InfoRefusesTablesTooShortOrCrafted) {
    struct Case {
        const char* what;
        Bytes file;
    };
    TableHeader farBlock, wrapsBlock, wrapsInner, unterminated, noDriverButShort;
    farBlock.block = 0x1000;
    wrapsBlock.block = 0xFFFFFFF0u;  // P + 16 wraps to 0 in 32 bits
    wrapsInner.inner = 0xFFFFFF00u;  // P + Q + 260 wraps to 0x204 in 32 bits
    unterminated.driver = std::string(64, 'D');
    noDriverButShort.driver = "\xFF";
    noDriverButShort.block = 0x7F0;
    const Case cases[] = {
        {"shorter than the head", firstBytes(colourTable({}), 103)},
        {"no room for P", firstBytes(colourTable({}), 151)},
        {"P past the end", colourTable(farBlock)},
        {"P + 16 wraps", colourTable(wrapsBlock)},
        {"P + Q wraps", colourTable(wrapsInner)},
        {"values past the end", colourTable({}, 0x200 + 0x40 + 263)},
        {"driver name without terminator", colourTable(unterminated)},
        {"no driver, values out of reach", colourTable(noDriverButShort)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir.file("t.ctb"), c.file);
        const Info info = readInfo(dir.file("t.ctb"));
        EXPECT_EQ(info.result, 0);
        EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
        EXPECT_STREQ(info.driver, "untouched");
        EXPECT_EQ(info.halves[0], 0xEE);
    }
    ScratchDir dir;
    EXPECT_EQ(readInfo(dir.file("missing.ctb")).result, 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
    EXPECT_EQ(readInfo(dir.path().string()).result, 0);  // a folder is not a table
}

TEST(ColourTable, LoadsTheFirst128KOfATable) {
    struct Case {
        size_t size;
        int result;
    };
    const Case cases[] = {{131071, 0}, {131072, 1}, {262144, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        ScratchDir dir;
        const Bytes file = pattern(c.size, 11);
        writeFile(dir.file("t.ctb"), file);
        Bytes table(131072, 0x5A);
        devxfer::setError(0);
        EXPECT_EQ(ColorTbl256KTo128K(dir.file("t.ctb").c_str(), reinterpret_cast<char*>(table.data())), c.result);
        if (c.result) {
            EXPECT_EQ(GetLastTransferError(), 0);
            EXPECT_TRUE(std::equal(table.begin(), table.end(), file.begin()));
        } else {
            EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
            EXPECT_EQ(table, Bytes(131072, 0x5A));
        }
    }
    Bytes table(131072);
    ScratchDir dir;
    EXPECT_EQ(ColorTbl256KTo128K(dir.file("missing").c_str(), reinterpret_cast<char*>(table.data())), 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
}

}  // namespace
