// Every operation against a simulated device: the exact bytes the device receives, what the
// client makes of the replies, the pauses and the progress of each.
#include "SessionTest.h"

#include <cstring>

using namespace orvane;
using namespace sessiontest;
using Stage = ProgressStage;

namespace {

// A record of `size` zero bytes with the given bytes written at their offsets.
Bytes record(size_t size, std::initializer_list<std::pair<size_t, Bytes>> fields) {
    // The parentheses matter: they make size zero bytes, where braces would ask for a list of two
    // values. Bytes that no field names stay 0, so a comparison with the result also checks the
    // padding that goes over the wire.
    Bytes r(size, 0);
    // Nothing checks the bounds: an offset plus its byte count must stay within size. Where fields
    // overlap, the later one wins.
    for (const auto& [offset, bytes] : fields)
        std::copy(bytes.begin(), bytes.end(), r.begin() + static_cast<long>(offset));
    return r;
}
// No terminator is added. In a record the zero fill ends the text: "Bert" at offset 2 takes bytes
// 2 to 5, and byte 6 is already 0.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Shifts give the high byte first on any host, so be16(5) is 00 05 and the expected bytes do not
// depend on the machine that runs the test.
Bytes be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
Bytes be32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

class SessionOperations : public ::testing::Test {
protected:
    Seams seams;
    mfpsim::Fleet fleet;
    // Members are built in the order they are declared: the fleet must exist before the device is
    // added to it, and the device before its address is read into ip. Moving one of these lines up
    // would use a member that is not built yet.
    mfpsim::Device& device = fleet.add(initialState());
    std::string ip = device.address();

    // Static because it runs while the fixture's own members are still being built, so it must not
    // touch them.
    static mfpsim::DeviceState initialState() {
        mfpsim::DeviceState s;
        s.name = "Floor 2 MFP";
        s.mac = "00:1A:2B:3C:4D:5E";
        s.identity1 = "SN-778899";
        s.identity2 = "REV-B";
        // The -3 is there for its sign: the field is a single byte in the record, so it travels as
        // 0xFD and would come back as 253 if it were read unsigned.
        s.addressEntries = {{1, "Anna", 'e', -3, "anna@example.org", "pw1", "Sales"},
                            {2, "Office fax", 'f', 0, "0301234", "", "Main"}};
        s.addressGroups = {{1, "Everyone", 'm', {1, 2}, "All"}};
        s.profiles = {{"Scans", 2, 7, "//server/scans", "user", "", "", "", ""}};
        // Four different bytes, so that a swapped order would show when the prefix is read back.
        s.phoneEntryPrefix = {9, 8, 7, 6};
        s.phoneEntries = {{"Reception", "100", 1, 0}, {"Lab", "200", 2, 1}};
        s.phoneExtra = {{"Extra", "999", 3, 0}};
        s.phoneGroupPrefix = {1, 1, 2, 2};
        s.phoneGroups = {{"Front", {1, 2}, 2}};
        return s;
    }

    // Uses the fixture's seams, which keep a record of stages and pauses. A test that runs several
    // sessions makes new Seams for the later ones, so that each list holds one session's events.
    SessionOutcome run(SessionContext& c) { return RunSession(c, seams.services); }
};

}  // namespace

TEST_F(SessionOperations, DeviceInformation) {
    auto c = contextFor(ip, SESSION_OP_GET_DEVICE_INFO);
    SessionOutcome o = run(*c);
    ASSERT_TRUE(o.completed) << o.detail;
    EXPECT_EQ(c->completed, 1);
    DeviceInfo info = DecodeDeviceInfo(c->deviceInfo);
    EXPECT_EQ(info.name, "Floor 2 MFP");
    EXPECT_EQ(FormatMacAddress(info.mac), "00 1A 2B 3C 4D 5E");
    EXPECT_EQ(info.identity1, "SN-778899");
    EXPECT_EQ(info.identity2, "REV-B");
    // A read request is the 20-byte header alone, with no records after it.
    EXPECT_EQ(lastSession(device).received, head(0x20, 0x21, 0x80));
    EXPECT_EQ(seams.progress.stages(), (std::vector<Stage>{Stage::Connecting, Stage::Sending, Stage::Receiving,
                                                            Stage::Close}));
    // The name arrived with the record: the close is posted with it.
    EXPECT_EQ(seams.progress.events().back().deviceName, "Floor 2 MFP");
    // Connecting is posted before any reply has come, so there is no name to show yet.
    EXPECT_EQ(seams.progress.events().front().deviceName, "");
    EXPECT_TRUE(seams.sleeper.requests().empty());
    EXPECT_TRUE(seams.prompter.messages().empty());
}

TEST_F(SessionOperations, ReadAddressBookAsksForBothSections) {
    auto c = contextFor(ip, SESSION_OP_GET_ADDRESS_BOOK);
    ASSERT_TRUE(run(*c).completed);
    // The two requests differ in one byte: 0x80 asks for the entries and 0x81 for the groups. Both
    // are found in one session, so the connection is kept between them.
    EXPECT_EQ(lastSession(device).received, cat({head(0x10, 0x14, 0x80), head(0x10, 0x14, 0x81)}));
    ASSERT_EQ(c->addressEntryCount, 2);
    ASSERT_EQ(c->addressGroupCount, 1);
    auto entries = DecodeAddressEntries(c->addressEntries, 2);
    EXPECT_EQ(entries[0].name, "Anna");
    EXPECT_EQ(entries[0].localUser, -3);
    EXPECT_EQ(entries[0].password, "pw1");
    EXPECT_EQ(entries[1].kind, ADDRESS_KIND_FAX);
    EXPECT_EQ(entries[1].address, "0301234");
    AddressGroup g = DecodeAddressGroup(c->addressGroups, 0);
    EXPECT_EQ(g.name, "Everyone");
    EXPECT_EQ(g.members, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(seams.progress.stages(), (std::vector<Stage>{Stage::Connecting, Stage::Sending, Stage::Receiving,
                                                            Stage::Receiving, Stage::Close}));
}

TEST_F(SessionOperations, EmptyBookGivesNoEntriesAndStillAsksForGroups) {
    device.update([](mfpsim::DeviceState& s) { s.addressEntries.clear(); });
    auto c = contextFor(ip, SESSION_OP_GET_ADDRESS_BOOK);
    ASSERT_TRUE(run(*c).completed);
    EXPECT_EQ(c->addressEntryCount, 0);
    EXPECT_EQ(c->addressGroupCount, 1);
    // Two headers of 20 bytes: a first reply without records does not end the operation.
    EXPECT_EQ(lastSession(device).received.size(), 40u);
}

TEST_F(SessionOperations, WriteAddressBookSendsEntriesPausesAndSendsGroups) {
    auto c = contextFor(ip, SESSION_OP_PUT_ADDRESS_BOOK);
    AddressEntry e;
    e.id = 5;
    e.name = "Bert";
    e.kind = ADDRESS_KIND_EMAIL;
    e.localUser = 1;
    e.address = "bert@example.org";
    e.password = "pw";
    e.description = "New";
    ASSERT_TRUE(EncodeAddressEntries({e}, c->addressEntries));
    // Encoding fills the area but does not set the count. One entry here gives the announced
    // length of 128; the one group below gives 256.
    c->addressEntryCount = 1;
    AddressGroup g;
    g.id = 3;
    g.name = "Two";
    g.kind = GROUP_KIND_EMAIL;
    g.members = {5};
    ASSERT_TRUE(EncodeAddressGroups({g}, c->addressGroups));
    c->addressGroupCount = 1;
    // The expected group record below has 0 at offset 130, so the session must clear this byte
    // before it sends the record.
    c->addressGroups.record(0)[130] = 0x77;  // a reserved byte the caller left set

    ASSERT_TRUE(run(*c).completed);
    const Bytes entry = record(128, {{0, be16(5)},
                                     {2, text("Bert")},
                                     {22, text("e")},
                                     {23, {1}},
                                     {24, text("bert@example.org")},
                                     {96, text("pw")},
                                     {108, text("New")}});
    // Member ids start at offset 24 and are two bytes each, high byte first: member 5 goes out as
    // 00 05.
    const Bytes group = record(256, {{0, be16(3)}, {2, text("Two")}, {22, text("e")}, {23, {1}}, {24, be16(5)}});
    EXPECT_EQ(lastSession(device).received,
              cat({head(0x10, 0x15, 0x80, 128), entry, head(0x10, 0x15, 0x81, 256), group}));
    EXPECT_EQ(seams.sleeper.requests(), std::vector<unsigned>{3});
    mfpsim::DeviceState s = device.state();
    // The device began with two entries, so a size of 1 shows that the write replaces the book and
    // does not add to it.
    ASSERT_EQ(s.addressEntries.size(), 1u);
    EXPECT_EQ(s.addressEntries[0].address, "bert@example.org");
    ASSERT_EQ(s.addressGroups.size(), 1u);
    EXPECT_EQ(s.addressGroups[0].members, std::vector<uint16_t>{5});
    // The caller's areas stay in host order: the same context can be sent again.
    EXPECT_EQ(DecodeAddressEntry(c->addressEntries, 0).id, 5);
    EXPECT_EQ(seams.progress.stages(), (std::vector<Stage>{Stage::Connecting, Stage::Sending, Stage::Close}));
}

TEST_F(SessionOperations, ReadAndWriteProfiles) {
    auto c = contextFor(ip, SESSION_OP_GET_PROFILES);
    ASSERT_TRUE(run(*c).completed);
    EXPECT_EQ(lastSession(device).received, head(0x20, 0x2F, 0x80));
    ASSERT_EQ(c->profileCount, 1);
    Profile p = DecodeProfile(c->profiles, 0);
    EXPECT_EQ(p.name, "Scans");
    EXPECT_EQ(p.protocol, PROFILE_PROTOCOL_CIFS);
    EXPECT_EQ(p.value20, 7u);
    EXPECT_EQ(p.url, "//server/scans");
    EXPECT_EQ(p.text216, "user");

    Seams again;
    auto w = contextFor(ip, SESSION_OP_PUT_PROFILES);
    // Only the name and the protocol change. The other fields keep what was read from the device,
    // so the bytes expected below also check that they survive decoding and encoding.
    p.name = "Archive";
    p.protocol = PROFILE_PROTOCOL_FTP;
    ASSERT_TRUE(EncodeProfiles({p, p}, w->profiles));
    w->profileCount = 2;
    ASSERT_TRUE(RunSession(*w, again.services).completed);
    Bytes one = record(440, {{0, text("Archive")}, {16, be32(0)}, {20, be32(7)}, {24, text("//server/scans")},
                             {216, text("user")}});
    // One header announces both records, 2 * 440 = 880 bytes, and they follow it back to back.
    EXPECT_EQ(lastSession(device).received, cat({head(0x20, 0x27, 0x80, 880), one, one}));
    EXPECT_EQ(device.state().profiles.size(), 2u);
    EXPECT_EQ(device.state().profiles[1].name, "Archive");
    EXPECT_EQ(again.progress.stages(),
              (std::vector<Stage>{Stage::Connecting, Stage::Sending, Stage::Sending, Stage::Close}));
}

TEST_F(SessionOperations, ReadPhoneBookTwiceOnOneConnection) {
    auto c = contextFor(ip, SESSION_OP_GET_PHONE_BOOK);
    ASSERT_TRUE(run(*c).completed);
    // The same request goes out twice, byte for byte. One reply carries both the main table and
    // the extra one, which is why both areas are filled below.
    EXPECT_EQ(lastSession(device).received, cat({head(0x50, 0x51, 0x80), head(0x50, 0x51, 0x80)}));
    PhoneEntries entries = DecodePhoneEntries(c->phoneEntries);
    EXPECT_EQ(entries.prefix, (std::array<uint8_t, 4>{9, 8, 7, 6}));
    EXPECT_EQ(entries.slots[1].name, "Lab");
    EXPECT_EQ(entries.slots[1].phoneNo, "200");
    EXPECT_EQ(entries.slots[1].newCount, 1u);
    // The device holds two entries, so index 2 is the first free slot.
    EXPECT_EQ(entries.slots[2].newId, PHONE_ID_NONE);  // a free slot as the device sends it
    EXPECT_EQ(DecodePhoneExtra(c->phoneExtra).slots[0].phoneNo, "999");
    EXPECT_EQ(seams.progress.stages(), (std::vector<Stage>{Stage::Connecting, Stage::Sending, Stage::Close}));
}

TEST_F(SessionOperations, ReadPhoneGroupsPausesBeforeTheFirstPayload) {
    auto c = contextFor(ip, SESSION_OP_GET_PHONE_GROUPS);
    ASSERT_TRUE(run(*c).completed);
    EXPECT_EQ(lastSession(device).received, cat({head(0x50, 0x53, 0x80), head(0x50, 0x53, 0x80)}));
    PhoneGroups g = DecodePhoneGroups(c->phoneGroups);
    EXPECT_EQ(g.prefix, (std::array<uint8_t, 4>{1, 1, 2, 2}));
    EXPECT_EQ(g.slots[0].name, "Front");
    EXPECT_EQ(g.slots[0].members[1], 2);
    // "Front" has two members, so index 2 is the first unused place and holds the marker for no
    // id, not 0.
    EXPECT_EQ(g.slots[0].members[2], PHONE_ID_NONE);
    EXPECT_EQ(seams.sleeper.requests(), std::vector<unsigned>{1});
    EXPECT_EQ(seams.progress.stages(),
              (std::vector<Stage>{Stage::Connecting, Stage::Sending, Stage::Receiving, Stage::Close}));
}

TEST_F(SessionOperations, PhoneTableWritesSendTheWholeTableAndPause) {
    struct Case {
        int operation;
        uint8_t command;
        size_t size;
    };
    // The sizes are whole tables, whatever number of slots is filled: 16004 is a 4-byte prefix and
    // 200 records of 80 bytes, 804 the same prefix and 10 records.
    for (const Case& k : {Case{SESSION_OP_PUT_PHONE_BOOK, 0x52, 16004}, Case{SESSION_OP_PUT_PHONE_GROUPS, 0x54, 2804},
                          Case{SESSION_OP_PUT_PHONE_EXTRA, 0x58, 804}}) {
        SCOPED_TRACE(k.operation);
        Seams s;
        auto c = contextFor(ip, k.operation);
        PhoneEntries entries;
        entries.prefix = {4, 3, 2, 1};
        // One slot is enough: encoding accepts a short list, and the device still receives 200
        // entries, the rest with empty names.
        entries.slots.resize(1);
        entries.slots[0].name = "Written";
        entries.slots[0].phoneNo = "42";
        entries.slots[0].newId = 1;
        ASSERT_TRUE(EncodePhoneEntries(entries, c->phoneEntries));
        ASSERT_TRUE(EncodePhoneExtra(entries, c->phoneExtra));
        // Decoding the untouched area gives a table whose slots already exist, so slots[0] can be
        // written without a resize.
        PhoneGroups groups = DecodePhoneGroups(c->phoneGroups);
        groups.prefix = {4, 3, 2, 1};
        groups.slots[0].name = "Written";
        ASSERT_TRUE(EncodePhoneGroups(groups, c->phoneGroups));

        ASSERT_TRUE(RunSession(*c, s.services).completed);
        Bytes received = lastSession(device).received;
        ASSERT_EQ(received.size(), 20 + k.size);
        EXPECT_EQ(Bytes(received.begin(), received.begin() + 20), head(0x50, k.command, 0x80, uint32_t(k.size)));
        // All three tables begin with the prefix, at bytes 20 to 23 after the header, so the first
        // record's name starts at byte 24 in each case.
        EXPECT_EQ(Bytes(received.begin() + 20, received.begin() + 24), (Bytes{4, 3, 2, 1}));
        // The string is read up to the first zero byte, so this also needs the name to be ended by
        // one inside its field.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(received.data() + 24)), "Written");
        EXPECT_EQ(s.sleeper.requests(), std::vector<unsigned>{1});
    }
    // Taken after the loop: each operation wrote a table of its own, so the results of all three
    // are still there together.
    mfpsim::DeviceState st = device.state();
    EXPECT_EQ(st.phoneEntries.size(), 200u);
    EXPECT_EQ(st.phoneEntries[0].number, "42");
    EXPECT_EQ(st.phoneEntries[1].name, "");
    EXPECT_EQ(st.phoneExtra.size(), 10u);
    EXPECT_EQ(st.phoneExtra[0].name, "Written");
    EXPECT_EQ(st.phoneGroups[0].name, "Written");
    EXPECT_EQ(st.phoneGroupPrefix, (std::array<uint8_t, 4>{4, 3, 2, 1}));
}
