// The session records on the wire: byte order, forced terminators, the lead-byte cut and the
// reserved group bytes, each checked against the byte positions the device uses.
#include "core/session/SessionRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace orvane;

namespace {

uint32_t hostLong(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t hostShort(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void putBE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}
void putBE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }

template <class Area>
std::set<size_t> zeroPositions(const Area& a) {
    std::set<size_t> out;
    for (size_t i = 0; i < Area::kSize; ++i)
        if (a.bytes[i] == 0)
            out.insert(i);
    return out;
}

}  // namespace

TEST(SessionRecords, ConvertLongAndShortSwapToNetworkOrderAndBack) {
    uint32_t l = ConvertLong(0x11223344u, SESSION_TO_NETWORK);
    uint8_t b[4];
    std::memcpy(b, &l, 4);
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(ConvertLong(l, SESSION_TO_HOST), 0x11223344u);
    uint16_t s = ConvertShort(0xA1B2, SESSION_TO_NETWORK);
    std::memcpy(b, &s, 2);
    EXPECT_EQ(b[0], 0xA1);
    EXPECT_EQ(b[1], 0xB2);
    EXPECT_EQ(ConvertShort(s, SESSION_TO_HOST), 0xA1B2);
}

TEST(SessionRecords, EndsWithLeadByteWalksCharactersFromTheFirstByte) {
    struct Case {
        const char* what;
        std::vector<uint8_t> field;
        bool cut;
    };
    const Case cases[] = {
        {"plain text", {'a', 'b', 'c', 'd'}, false},
        {"lead byte last", {'a', 'b', 'c', 0x82}, true},
        {"two-byte character in the last two bytes", {'a', 'b', 0x82, 0xA0}, false},
        // 0x82 at 0 takes 0x82 at 1 as its second byte, so the 0x82 at 3 starts a character.
        {"second bytes at or above 0x80 are skipped", {0x82, 0x82, 'a', 0x82}, true},
        {"a terminator does not stop the walk", {'a', 0, 'b', 0x90}, true},
        {"a one-byte field", {0x90}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndsWithLeadByte(c.field.data(), c.field.size()), c.cut) << c.what;
}

TEST(SessionRecords, DeviceInfoForcesEveryTerminatorInBothDirections) {
    const std::set<size_t> terminators = {19,  36,  75,  83,  91,  111, 131, 139, 147, 155, 179,
                                          319, 335, 351, 367, 460, 532, 604, 672, 760, 828};
    for (int direction : {SESSION_TO_NETWORK, SESSION_TO_HOST}) {
        SCOPED_TRACE(direction);
        DeviceInfoArea a;
        a.bytes.fill(0xFF);  // all-ones integers look the same in either order
        ConvertDeviceInfo(a, direction);
        EXPECT_EQ(zeroPositions(a), terminators);
    }
}

TEST(SessionRecords, DeviceInfoConvertsEachIntegerAndNothingElse) {
    std::vector<size_t> longs;
    for (size_t o = 236; o <= 276; o += 4)
        longs.push_back(o);
    for (size_t o : {368, 464, 536, 676, 692})
        longs.push_back(o);
    for (size_t o = 848; o <= 876; o += 4)
        longs.push_back(o);
    ASSERT_EQ(longs.size(), 24u);

    DeviceInfoArea a;
    for (size_t i = 0; i < longs.size(); ++i)
        putBE32(a.bytes.data() + longs[i], 0x01020300u + uint32_t(i));
    putBE16(a.bytes.data() + 196, 0xBEEF);
    a.bytes[298] = 0x12;  // MAC bytes are single bytes: never swapped
    a.bytes[299] = 0x34;
    ConvertDeviceInfo(a, SESSION_TO_HOST);
    for (size_t i = 0; i < longs.size(); ++i)
        EXPECT_EQ(hostLong(a.bytes.data() + longs[i]), 0x01020300u + uint32_t(i)) << "offset " << longs[i];
    EXPECT_EQ(hostShort(a.bytes.data() + 196), 0xBEEF);
    EXPECT_EQ(a.bytes[298], 0x12);
    EXPECT_EQ(a.bytes[299], 0x34);
}

TEST(SessionRecords, DeviceNameOfFifteenBytesArrivesWholeASixteenthIsCut) {
    for (size_t length : {15u, 16u}) {
        SCOPED_TRACE(length);
        DeviceInfoArea a;
        std::memset(a.bytes.data() + 4, 'N', length);
        ConvertDeviceInfo(a, SESSION_TO_HOST);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.bytes.data() + 4)), std::string(15, 'N'));
        EXPECT_EQ(a.bytes[19], 0);
    }
}

TEST(SessionRecords, AddressEntryNameAndDescriptionLoseAHalfCharacterAtTheirEnd) {
    struct Case {
        const char* what;
        size_t offset, width;  // the text's bytes before the forced terminator
        std::vector<uint8_t> tail;  // the text's last bytes
        size_t expectedLength;
    };
    const Case cases[] = {
        {"name: 16 plain bytes stay", 2, 16, {'x', 'y'}, 16},
        {"name: lead byte on the 16th byte goes", 2, 16, {'x', 0x88}, 15},
        {"name: a whole two-byte character at the end stays", 2, 16, {0x88, 0x40}, 16},
        {"description: lead byte on the 19th byte goes", 108, 19, {'x', 0x88}, 18},
        {"description: 19 plain bytes stay", 108, 19, {'x', 'y'}, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddressEntryArea a;
        uint8_t* r = a.record(0);
        std::memset(r + c.offset, 'a', c.width);
        std::copy(c.tail.begin(), c.tail.end(), r + c.offset + c.width - c.tail.size());
        r[c.offset + c.width] = 'Z';  // the terminator's place, filled by a careless device
        r[AddressEntryRecord::kKind] = 'e';
        ConvertAddressEntries(a, SESSION_TO_HOST);
        EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(r + c.offset)), c.expectedLength);
    }
}

TEST(SessionRecords, FaxEntryKeepsBytes96To107EmailEntryCutsItsPassword) {
    for (uint8_t kind : {uint8_t('f'), uint8_t('e'), uint8_t('x')}) {
        SCOPED_TRACE(kind);
        AddressEntryArea a;
        uint8_t* r = a.record(0);
        r[AddressEntryRecord::kKind] = kind;
        std::memset(r + 96, 0xAA, 12);
        ConvertAddressEntries(a, SESSION_TO_HOST);
        for (size_t i = 96; i < 108; ++i)
            EXPECT_EQ(r[i], (kind == 'e' && i == 104) ? 0 : 0xAA) << "byte " << i;
    }
}

TEST(SessionRecords, AddressEntryTerminatorsAndId) {
    AddressEntryArea a;
    a.bytes.fill(0x41);
    uint8_t* r = a.record(0);
    putBE16(r, 0x0102);
    r[AddressEntryRecord::kKind] = 'e';
    ConvertAddressEntries(a, SESSION_TO_HOST);
    EXPECT_EQ(hostShort(r), 0x0102);
    for (size_t i : {18u, 84u, 104u, 127u})
        EXPECT_EQ(r[i], 0) << i;
    EXPECT_EQ(r[17], 0x41);
    EXPECT_EQ(r[126], 0x41);
    // Every slot is converted, also those past any count.
    EXPECT_EQ(a.record(299)[127], 0);
}

TEST(SessionRecords, GroupReservedBytesAreZeroOnTheWireInBothDirections) {
    for (int direction : {SESSION_TO_NETWORK, SESSION_TO_HOST}) {
        SCOPED_TRACE(direction);
        AddressGroupArea a;
        a.bytes.fill(0x5A);
        ConvertAddressGroups(a, direction);
        for (size_t slot : {0u, 19u}) {
            const uint8_t* r = a.record(slot);
            EXPECT_TRUE(std::all_of(r + 124, r + 236, [](uint8_t b) { return b == 0; })) << "slot " << slot;
            EXPECT_EQ(r[123], 0x5A);
            EXPECT_EQ(r[236], 0x5A);
            EXPECT_EQ(r[18], 0);
            EXPECT_EQ(r[255], 0);
        }
    }
}

TEST(SessionRecords, GroupConvertsIdAndAllFiftyMembers) {
    AddressGroupArea a;
    uint8_t* r = a.record(0);
    putBE16(r, 7);
    for (size_t m = 0; m < 50; ++m)
        putBE16(r + 24 + 2 * m, uint16_t(0x0100 + m));
    ConvertAddressGroups(a, SESSION_TO_HOST);
    EXPECT_EQ(hostShort(r), 7);
    for (size_t m = 0; m < 50; ++m)
        EXPECT_EQ(hostShort(r + 24 + 2 * m), 0x0100 + m) << m;
}

TEST(SessionRecords, ProfileTerminatorsAndIntegers) {
    ProfileArea a;
    a.bytes.fill(0xFF);
    ConvertProfiles(a, SESSION_TO_NETWORK);
    EXPECT_EQ(zeroPositions(a).size(), 7u * 40u);
    const std::set<size_t> first = {15, 215, 276, 359, 375, 407, 439};
    std::set<size_t> seen;
    for (size_t i : zeroPositions(a))
        if (i < 440)
            seen.insert(i);
    EXPECT_EQ(seen, first);

    ProfileArea b;
    putBE32(b.record(39) + 16, 2);
    putBE32(b.record(39) + 20, 0xCAFE);
    ConvertProfiles(b, SESSION_TO_HOST);
    EXPECT_EQ(hostLong(b.record(39) + 16), 2u);
    EXPECT_EQ(hostLong(b.record(39) + 20), 0xCAFEu);
}

TEST(SessionRecords, PhoneTablesKeepTheirPrefixAndConvertEverySlot) {
    PhoneEntryTable t;
    t.bytes.fill(0xEE);
    ConvertPhoneEntries(t, SESSION_TO_HOST);
    EXPECT_EQ(std::vector<uint8_t>(t.bytes.begin(), t.bytes.begin() + 4), std::vector<uint8_t>(4, 0xEE));
    std::set<size_t> zeros = zeroPositions(t);
    EXPECT_EQ(zeros.size(), 400u);
    EXPECT_TRUE(zeros.count(4 + 32) && zeros.count(4 + 68) && zeros.count(4 + 199 * 80 + 68));
    EXPECT_EQ(t.record(0)[33], 0xEE);  // bytes 33-35 of the name are not touched

    PhoneExtraTable x;
    putBE32(x.record(9) + 72, 200);
    putBE32(x.record(9) + 76, 3);
    ConvertPhoneExtra(x, SESSION_TO_HOST);
    EXPECT_EQ(hostLong(x.record(9) + 72), 200u);
    EXPECT_EQ(hostLong(x.record(9) + 76), 3u);

    PhoneGroupTable g;
    g.bytes[0] = 9;
    putBE32(g.record(19) + 136, 5);
    putBE16(g.record(19) + 36 + 98, 123);
    g.record(19)[32] = 'x';
    ConvertPhoneGroups(g, SESSION_TO_HOST);
    EXPECT_EQ(g.bytes[0], 9);
    EXPECT_EQ(hostLong(g.record(19) + 136), 5u);
    EXPECT_EQ(hostShort(g.record(19) + 36 + 98), 123);
    EXPECT_EQ(g.record(19)[32], 0);
}
