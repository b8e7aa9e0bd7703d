// The address-list reader behind upload type 3: block layout, the chain, and every way a
// file can point outside itself.
#include "AddressListBuilder.h"
#include "addresslist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace devxfer;
using namespace testfiles;

namespace {

using Block = std::vector<unsigned char>;

bool build(const AddressList& list, int32_t entries, std::vector<unsigned char>& blocks) {
    AddressListHead head;
    if (!readAddressListHead(list.bytes.data(), list.bytes.size(), head))
        return false;
    return buildAddressBlocks(list.bytes.data(), list.bytes.size(), head, entries, blocks);
}

std::vector<Block> blocksOf(const AddressList& list, int32_t entries) {
    std::vector<unsigned char> all;
    EXPECT_TRUE(build(list, entries, all));
    EXPECT_EQ(all.size(), size_t(entries) * 128);
    std::vector<Block> out;
    for (size_t at = 0; at + 128 <= all.size(); at += 128)
        out.emplace_back(all.begin() + long(at), all.begin() + long(at) + 128);
    return out;
}

std::string text(const Block& b, size_t from, size_t to) {
    return std::string(b.begin() + long(from), b.begin() + long(to));
}

std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char('A' + i % 26);
    return s;
}

}  // namespace

TEST(AddressListHead, ReadsCountAndFirstEntryBigEndian) {
    std::vector<unsigned char> file = {'F', 'P', 9, 9, 9, 9, 9, 9, 0x01, 0x02, 0x00, 0x01, 0x02, 0x03};
    AddressListHead head;
    ASSERT_TRUE(readAddressListHead(file.data(), file.size(), head));
    EXPECT_EQ(head.count, 0x0102);
    EXPECT_EQ(head.firstEntry, 0x00010203u);
}

TEST(AddressListHead, RejectsWhatIsNotAnAddressList) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"empty", {}},
        {"head cut short", {'F', 'P', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"wrong letters", {'P', 'F', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 14}},
        {"lower case", {'f', 'p', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 14}},
    };
    for (const auto& c : cases) {
        AddressListHead head;
        EXPECT_FALSE(readAddressListHead(c.bytes.data(), c.bytes.size(), head)) << c.what;
    }
}

TEST(AddressEntriesToSend, IsTheSmallerOfCapacityAndCountAndNeverNegative) {
    struct Case {
        int32_t capacity;
        uint16_t count;
        int32_t expected;
    } cases[] = {
        {5, 8, 5}, {300, 8, 8}, {8, 8, 8}, {0, 8, 0}, {-1, 8, 0}, {INT32_MIN, 8, 0}, {INT32_MAX, 65535, 65535},
        {5, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(addressEntriesToSend(c.capacity, c.count), c.expected) << c.capacity << " " << c.count;
}

TEST(AddressBlocks, LaysOutOneContactByteForByte) {
    Block b = blocksOf(makeAddressList({contact("Ann", "SMTP", "ann@example.org")}), 1).at(0);
    Block expected(128, 0);
    expected[4] = expected[5] = 0xFF;
    std::string name = "Ann", address = "ann@example.org";
    std::copy(name.begin(), name.end(), expected.begin() + 6);
    expected[26] = 'e';
    std::copy(address.begin(), address.end(), expected.begin() + 28);
    EXPECT_EQ(b, expected);
}

TEST(AddressBlocks, KindByteIsFaxOnlyForExactlyFaxess) {
    struct Case {
        const char* protocol;
        unsigned char kind;
    } cases[] = {{"FAXESS", 'f'}, {"SMTP", 'e'}, {"faxess", 'e'}, {"FAXESS ", 'e'}, {"", 'e'}, {"FAX", 'e'}};
    for (const auto& c : cases)
        EXPECT_EQ(blocksOf(makeAddressList({contact("N", c.protocol, "a")}), 1).at(0)[26], c.kind) << c.protocol;
}

TEST(AddressBlocks, EntryWithoutProtocolLeavesKindByteZero) {
    Block b = blocksOf(makeAddressList({{{kTagName, "N"}, {kTagAddress, "a@b"}}}), 1).at(0);
    EXPECT_EQ(b[26], 0);
}

TEST(AddressBlocks, EightyCharacterAddressLosesCharacter73) {
    const std::string address = letters(80);
    Block b = blocksOf(makeAddressList({contact("N", "SMTP", address)}), 1).at(0);
    EXPECT_EQ(text(b, 28, 100), address.substr(0, 72));
    EXPECT_EQ(b[100], 0);
    EXPECT_EQ(text(b, 101, 108), address.substr(73, 7));
    EXPECT_EQ(text(b, 108, 111), std::string(3, '\0'));
    EXPECT_EQ(b[111], 0);
    EXPECT_EQ(b[112], 0);
}

TEST(AddressBlocks, LongValuesAreCutToTheirAreas) {
    const std::string name = letters(30), address = letters(120);
    Block b = blocksOf(makeAddressList({contact(name, "SMTP", address)}), 1).at(0);
    EXPECT_EQ(text(b, 6, 25), name.substr(0, 19));
    EXPECT_EQ(b[25], 0);
    EXPECT_EQ(text(b, 101, 111), address.substr(73, 10));  // characters 74 to 83
    EXPECT_EQ(text(b, 111, 128), std::string(17, '\0'));
}

TEST(AddressBlocks, FieldAnEntryLacksKeepsThePreviousEntrysValue) {
    AddressList list =
        makeAddressList({contact("Maximilian", "FAXESS", "0123456789"), {{kTagName, "Bo"}}, {{kTagAddress, "x@y"}}});
    auto blocks = blocksOf(list, 3);
    // A field that is carried is rewritten whole: nothing of a longer earlier value stays.
    EXPECT_EQ(text(blocks[1], 6, 25), std::string("Bo") + std::string(17, '\0'));
    EXPECT_EQ(blocks[1][26], 'f');
    EXPECT_EQ(text(blocks[1], 28, 38), "0123456789");
    EXPECT_EQ(text(blocks[2], 6, 8), "Bo");
    EXPECT_EQ(blocks[2][26], 'f');
    EXPECT_EQ(text(blocks[2], 28, 38), std::string("x@y") + std::string(7, '\0'));
}

TEST(AddressBlocks, UnknownTagsAreSkippedWithoutLookingAtTheirValue) {
    AddressList list = makeAddressList({{{0x2000, "junk"}, {kTagName, "N"}}});
    list.setValueOffset(0, 0, 0xFFFFFFF0u);
    auto blocks = blocksOf(list, 1);
    EXPECT_EQ(blocks[0][6], 'N');
}

TEST(AddressBlocks, FollowsTheChainNotTheFileOrder) {
    std::vector<AddressEntry> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back(contact("name" + std::to_string(i), "SMTP", "a" + std::to_string(i)));
    AddressList list = makeAddressList(entries);
    // Chain 7, 6, ..., 0.
    list.setFirstEntry(list.entryAt[7]);
    for (size_t i = 7; i > 0; --i)
        list.setNext(i, list.entryAt[i - 1]);
    auto blocks = blocksOf(list, 5);
    ASSERT_EQ(blocks.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(text(blocks[size_t(i)], 6, 11), "name" + std::to_string(7 - i));
}

TEST(AddressBlocks, ChainLoopGivesExactlyTheRequestedBlocks) {
    AddressList list = makeAddressList({contact("A", "SMTP", "a"), contact("B", "SMTP", "b")});
    list.setNext(1, list.entryAt[0]);
    auto blocks = blocksOf(list, 5);
    ASSERT_EQ(blocks.size(), 5u);
    EXPECT_EQ(blocks[4][6], 'A');
}

TEST(AddressBlocks, LastEntrysNextOffsetIsNeverFollowed) {
    AddressList list = makeAddressList({contact("A", "SMTP", "a"), contact("B", "SMTP", "b")});
    list.setNext(1, 0xFFFFFFFFu);
    EXPECT_EQ(blocksOf(list, 2).size(), 2u);
}

TEST(AddressBlocks, NoEntriesGiveNoBlocks) {
    AddressList list = makeAddressList({});
    std::vector<unsigned char> blocks;
    EXPECT_TRUE(build(list, 0, blocks));
    EXPECT_TRUE(blocks.empty());
}

TEST(AddressBlocks, AnythingOutsideTheFileIsRefusedAndAddsNothing) {
    const AddressList good = makeAddressList({contact("A", "SMTP", "a"), contact("B", "FAXESS", "b")});
    const uint32_t size = uint32_t(good.bytes.size());
    struct Case {
        const char* what;
        void (*breakIt)(AddressList&, uint32_t size);
    } cases[] = {
        {"first entry past the end", [](AddressList& l, uint32_t s) { l.setFirstEntry(s); }},
        {"first entry far past the end", [](AddressList& l, uint32_t) { l.setFirstEntry(0xFFFFFFFCu); }},
        {"entry head cut by the end", [](AddressList& l, uint32_t s) { l.setFirstEntry(s - 5); }},
        {"second entry outside", [](AddressList& l, uint32_t s) { l.setNext(0, s + 100); }},
        {"descriptors run past the end", [](AddressList& l, uint32_t) { l.putBE16(l.entryAt[1], 0xFFFF); }},
        {"name value outside", [](AddressList& l, uint32_t s) { l.setValueOffset(0, 0, s); }},
        {"address value outside", [](AddressList& l, uint32_t) { l.setValueOffset(1, 2, 0x80000000u); }},
        {"value not terminated",
         [](AddressList& l, uint32_t s) {
             l.bytes.back() = 'x';  // the last value's terminator
             l.setValueOffset(1, 2, s - 1);
         }},
    };
    for (const auto& c : cases) {
        AddressList list = good;
        c.breakIt(list, size);
        std::vector<unsigned char> blocks = {1, 2, 3};
        EXPECT_FALSE(build(list, 2, blocks)) << c.what;
        EXPECT_EQ(blocks, (std::vector<unsigned char>{1, 2, 3})) << c.what;
    }
}

TEST(AddressBlocks, BrokenEntryPastTheOnesSentDoesNotMatter) {
    AddressList list = makeAddressList({contact("A", "SMTP", "a"), contact("B", "SMTP", "b")});
    list.setValueOffset(1, 0, 0xFFFFFF00u);
    EXPECT_EQ(blocksOf(list, 1).size(), 1u);
    std::vector<unsigned char> blocks;
    EXPECT_FALSE(build(list, 2, blocks));
}
