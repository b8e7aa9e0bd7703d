// The decoded forms of the session records: what goes in by name comes back by name, texts
// are cut to their fields, and the bytes of whole-copied records travel unchanged.
#include "core/session/SessionFields.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace orvane;

TEST(SessionFields, DeviceInfoFieldsAndTheIdentityStamps) {
    DeviceInfoArea a;
    a.bytes.fill(0x33);
    DeviceInfo in;
    in.name = "Front desk printer";  // longer than the 15 bytes a name holds
    in.identity1 = "ID-ONE";
    in.identity2 = "0123456789ABCDEF";  // 16 bytes: no room for a terminator, none needed
    in.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE};
    EncodeDeviceInfo(in, a);
    DeviceInfo out = DecodeDeviceInfo(a);
    EXPECT_EQ(out.name, "Front desk prin");
    EXPECT_EQ(out.identity1, "ID-ONE");
    EXPECT_EQ(out.identity2, "0123456789ABCDEF");
    EXPECT_EQ(out.mac, in.mac);
    EXPECT_EQ(FormatMacAddress(out.mac), "00 1A 2B 3C 4D FE");
    EXPECT_EQ(a.bytes[0], 0x33);  // bytes of the record nobody names stay
    // The second stamp reaches one byte past the identity text, into the next field.
    EXPECT_EQ(out.identity2Stamp[15], 'F');
    EXPECT_EQ(out.identity2Stamp[16], 0x33);
    EXPECT_EQ(out.identity1Stamp[6], 0);
}

TEST(SessionFields, AddressEntriesRoundTripAndCutLongTexts) {
    AddressEntry mail;
    mail.id = 300;
    mail.name = "Anna Example";
    mail.kind = ADDRESS_KIND_EMAIL;
    mail.localUser = -5;
    mail.address = "anna@example.org";
    mail.password = "secret12";
    mail.description = "Sales";
    AddressEntry fax;
    fax.id = 2;
    fax.name = std::string(20, 'F');
    fax.kind = ADDRESS_KIND_FAX;
    fax.address = std::string(70, '1');
    fax.password = "ignored";
    fax.description = std::string(25, 'd');

    AddressEntryArea a;
    ASSERT_TRUE(EncodeAddressEntries({mail, fax}, a));
    auto back = DecodeAddressEntries(a, 2);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].id, 300);
    EXPECT_EQ(back[0].name, mail.name);
    EXPECT_TRUE(back[0].isEmail());
    EXPECT_EQ(back[0].localUser, -5);
    EXPECT_EQ(back[0].address, mail.address);
    EXPECT_EQ(back[0].password, "secret12");
    EXPECT_EQ(back[0].description, "Sales");
    EXPECT_EQ(back[1].name, std::string(16, 'F'));
    EXPECT_EQ(back[1].address, std::string(60, '1'));
    EXPECT_EQ(back[1].password, "");  // a fax entry has none
    EXPECT_EQ(back[1].description, std::string(19, 'd'));
    EXPECT_EQ(back[1].kind, ADDRESS_KIND_FAX);

    EXPECT_FALSE(EncodeAddressEntries(std::vector<AddressEntry>(301), a));
    EXPECT_TRUE(DecodeAddressEntries(a, 0).empty());
    EXPECT_EQ(DecodeAddressEntries(a, 1000).size(), 300u);  // never past the area
}

// A name cut to its 16 bytes keeps whole characters: a UTF-8 character the cut would split is
// left out; bytes that are no UTF-8 are cut where they are.
TEST(SessionFields, CutsNeverSplitAUtf8Character) {
    const struct {
        std::string name, sent;
    } cases[] = {
        // "Иван Петров": 15 bytes of whole characters, then the two of "р".
        {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2",
         "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82"},
        // Six CJK characters of three bytes: five fit.
        {"\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E\xE5\xB1\xB1\xE7\x94\xB0",
         "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E\xE5\xB1\xB1"},
        {"J\xC3\xBCrgen M\xC3\xBCller", "J\xC3\xBCrgen M\xC3\xBCller"},  // 15 bytes: whole
        {std::string(15, 'a') + "\xC3\xBC", std::string(15, 'a')},
        {std::string(15, 'a') + "\xA9\xA9", std::string(15, 'a') + "\xA9"},  // no UTF-8: 16 bytes
    };
    for (const auto& c : cases) {
        AddressEntry e;
        e.name = c.name;
        e.kind = ADDRESS_KIND_EMAIL;
        e.address = "a@x";
        AddressEntryArea a;
        ASSERT_TRUE(EncodeAddressEntries({e}, a));
        EXPECT_EQ(DecodeAddressEntries(a, 1)[0].name, c.sent) << c.name;
    }
}

TEST(SessionFields, GroupsKeepFiftyMembersAndReadOddKindsAsE) {
    AddressGroup g;
    g.id = 20;
    g.name = "Team";
    g.kind = GROUP_KIND_MAIL;
    for (uint16_t i = 1; i <= 60; ++i)
        g.members.push_back(i);
    g.description = "All of us";
    AddressGroupArea a;
    ASSERT_TRUE(EncodeAddressGroups({g}, a));
    AddressGroup back = DecodeAddressGroup(a, 0);
    EXPECT_EQ(back.members.size(), 50u);
    EXPECT_EQ(back.members.back(), 50);
    EXPECT_EQ(back.kind, GROUP_KIND_MAIL);
    EXPECT_EQ(back.description, "All of us");

    a.record(0)[AddressGroupRecord::kKind] = 'q';
    a.record(0)[AddressGroupRecord::kMemberCount] = 200;  // a device's count past the slots
    back = DecodeAddressGroup(a, 0);
    EXPECT_EQ(back.kind, GROUP_KIND_EMAIL);
    EXPECT_EQ(back.members.size(), 50u);
}

TEST(SessionFields, ProfileBytesNobodyNamesTravelUnchanged) {
    ProfileArea a;
    for (size_t i = 0; i < ProfileRecord::kSize; ++i)
        a.record(3)[i] = uint8_t(i * 7 + 1);
    ConvertProfiles(a, SESSION_TO_HOST);  // as received: terminators forced
    ProfileArea before = a;
    Profile p = DecodeProfile(a, 3);
    ProfileArea copy;
    EncodeProfile(p, copy, 3);
    EXPECT_TRUE(std::equal(copy.record(3), copy.record(3) + 440, before.record(3)));

    p.name = "Scans";
    p.protocol = PROFILE_PROTOCOL_CIFS;
    p.url = "//server/share";
    EncodeProfile(p, copy, 3);
    Profile q = DecodeProfile(copy, 3);
    EXPECT_EQ(q.name, "Scans");
    EXPECT_EQ(q.protocol, PROFILE_PROTOCOL_CIFS);
    EXPECT_EQ(q.url, "//server/share");
    EXPECT_EQ(q.text277, p.text277);
    EXPECT_EQ(copy.record(3)[300], before.record(3)[300]);
}

TEST(SessionFields, PhoneTablesKeepPrefixesAndCarriedBytes) {
    PhoneEntryTable t;
    for (size_t i = 0; i < PhoneEntryTable::kSize; ++i)
        t.bytes[i] = uint8_t(i % 251);
    ConvertPhoneEntries(t, SESSION_TO_HOST);
    PhoneEntries decoded = DecodePhoneEntries(t);
    ASSERT_EQ(decoded.slots.size(), 200u);
    PhoneEntryTable again;
    ASSERT_TRUE(EncodePhoneEntries(decoded, again));
    EXPECT_EQ(again.bytes, t.bytes);

    decoded.slots[5].name = "Reception";
    decoded.slots[5].phoneNo = "+49 30 1234";
    decoded.slots[5].newId = 6;
    decoded.slots.resize(10);
    ASSERT_TRUE(EncodePhoneEntries(decoded, again));
    PhoneEntries back = DecodePhoneEntries(again);
    EXPECT_EQ(back.prefix, decoded.prefix);
    EXPECT_EQ(back.slots[5].name, "Reception");
    EXPECT_EQ(back.slots[5].phoneNo, "+49 30 1234");
    EXPECT_EQ(back.slots[5].newId, 6u);
    EXPECT_EQ(back.slots[10].name, "");  // slots past those given are cleared

    PhoneGroupTable g;
    PhoneGroups groups = DecodePhoneGroups(g);
    groups.prefix = {1, 2, 3, 4};
    groups.slots[19].name = std::string(40, 'G');
    groups.slots[19].members.fill(PHONE_ID_NONE);
    groups.slots[19].members[0] = 7;
    groups.slots[19].phoneCount = 1;
    ASSERT_TRUE(EncodePhoneGroups(groups, g));
    PhoneGroups gb = DecodePhoneGroups(g);
    EXPECT_EQ(gb.prefix, groups.prefix);
    EXPECT_EQ(gb.slots[19].name, std::string(32, 'G'));
    EXPECT_EQ(gb.slots[19].members[0], 7);
    EXPECT_EQ(gb.slots[19].members[1], PHONE_ID_NONE);
    EXPECT_EQ(gb.slots[19].phoneCount, 1u);
    PhoneEntries tooMany;
    tooMany.slots.resize(11);
    PhoneExtraTable x;
    EXPECT_FALSE(EncodePhoneExtra(tooMany, x));
}
