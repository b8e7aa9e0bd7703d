// The simulator's queries and downloads, read through the real client library.
#include "SimTest.h"

#include "devxfer.h"

#include <cstring>

using namespace simtest;

namespace {

// Puts known values into a device's state and checks how they come out, through the client library
// and, in many tests, as the exact words of the raw reply. Changing the state with update lets one
// running device go through a whole table of cases. Queries and downloads both go out as verb 2
// with a command; for downloads the client takes a type and turns it into the command, such as
// type 5 into 19. The requests themselves are checked through the record that the device keeps of
// the bytes it received.
struct StatusCase {
    std::string text;
    int32_t lengthWord;      // what the device announces
    std::string clientText;  // what GetRemoteStatus hands back
};

TEST(SimQueries, StatusTextOfAnyLengthReachesTheClientWhole) {
    const std::string longText(300, 'x');
    // The announced length is the number of text bytes sent plus one, or 4 when there is no text.
    // "abc" is padded to four bytes and announced as 5, "Ready" as 6, and 259 characters as 260.
    const StatusCase cases[] = {
        {"", 4, ""},
        {"A", 5, "A"},
        {"abc", 5, "abc"},
        {"Idle", 5, "Idle"},
        {"Ready", 6, "Ready"},
        {std::string(259, 'y'), 260, std::string(259, 'y')},
        {longText, 301, std::string(259, 'x')},  // the client keeps 259 characters
    };
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    for (const StatusCase& c : cases) {
        SCOPED_TRACE("text of " + std::to_string(c.text.size()) + " characters");
        d.update([&](mfpsim::DeviceState& s) {
            s.statusText = c.text;
            s.status = 16;
        });
        int status = -1;
        char text[260];
        // Filled with a visible character, so that a missing terminator shows up in the comparison
        // instead of being hidden by zeros.
        std::memset(text, '#', sizeof text);
        ASSERT_EQ(GetRemoteStatus(d.address().c_str(), &status, text), 1);
        EXPECT_EQ(status, 16);
        EXPECT_EQ(std::string(text), c.clientText);

        std::vector<uint8_t> reply = roundTrip(d.address(), words({2, 30}));
        std::vector<uint8_t> payload(c.text.begin(), c.text.end());
        // A text of one to three characters is padded with zeros to a full word, while an empty
        // one sends nothing after the status word.
        if (!payload.empty() && payload.size() < 4)
            payload.resize(4, 0);
        EXPECT_EQ(reply, concat(words({1, c.lengthWord, 16}), payload));
    }
}

TEST(SimQueries, ProductQueriesAnswerTheStateWords) {
    mfpsim::DeviceState initial;
    initial.productId = 4502;
    // A negative number shows that the words keep their sign. The four different bytes of
    // 0x12345678 would show a wrong byte order.
    initial.productFirst = -7;
    initial.productSecond = 0x12345678;
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(initial);
    int id = 0, first = 0, second = 0;
    ASSERT_EQ(GetProductID(d.address().c_str(), &id), 1);
    EXPECT_EQ(id, 4502);
    ASSERT_EQ(GetProductInfo(d.address().c_str(), &first, &second), 1);
    EXPECT_EQ(first, -7);
    EXPECT_EQ(second, 0x12345678);
    // The second word is the length of what follows in bytes: 4 for the one ID word, and 8 for the
    // two words below.
    EXPECT_EQ(roundTrip(d.address(), words({2, 31})), words({1, 4, 4502}));
    EXPECT_EQ(roundTrip(d.address(), words({2, 32})), words({1, 8, -7, 0x12345678}));
}

TEST(SimQueries, DeviceInfoFieldsAreZeroFilledAndCutToTheirWidth) {
    struct Case {
        std::string mac, name, clientMac, clientName;
    };
    // The address field is 16 bytes wide and the name field 20. An address of 17 characters loses
    // its last digit, and a name of 25 is cut to 20.
    const Case cases[] = {
        {"00 11 22 33 44 5", "Front desk", "00 11 22 33 44 5", "Front desk"},  // 16: no terminator in the field
        {"00 11 22 33 44 55", std::string(20, 'N'), "00 11 22 33 44 5", std::string(20, 'N')},
        {"", std::string(25, 'M'), "", std::string(20, 'M')},
    };
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac + " / " + c.name);
        d.update([&](mfpsim::DeviceState& s) {
            s.mac = c.mac;
            s.name = c.name;
            s.infoFirst = 3;
            s.infoSecond = 9;
        });
        int first = 0, second = 0;
        char mac[260] = {}, name[260] = {};
        ASSERT_EQ(GetDeviceInfo(d.address().c_str(), &first, &second, mac, name), 1);
        EXPECT_EQ(first, 3);
        EXPECT_EQ(second, 9);
        EXPECT_EQ(std::string(mac), c.clientMac);
        EXPECT_EQ(std::string(name), c.clientName);
        // Accept word, length and the two info words, then both fields at full width: 52 bytes,
        // however short the texts are.
        EXPECT_EQ(roundTrip(d.address(), words({2, 43})).size(), 4u * 4 + 16 + 20);
    }
}

TEST(SimQueries, NewDeviceServesTheDefaultColourProfile) {
    const std::vector<uint8_t> profile = mfpsim::defaultColourProfile();
    ASSERT_EQ(profile.size(), 131072u);
    // Neutral adjustment values, straight curves and a checksum that holds.
    EXPECT_EQ(profile[2] | profile[3] << 8, 1000);
    // The values are 16 bits wide with the low byte first.
    EXPECT_EQ(profile[16] | profile[17] << 8, 1000);
    // In a straight curve each entry equals its own index. The one checked here starts at offset
    // 832.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(profile[64 + 3 * 256 + i], i);
    // The sum runs over all bytes but the last two, which hold its low 16 bits with the high byte
    // first, unlike the values above. At most 131070 * 255, it cannot overflow 32 bits.
    uint32_t sum = 0;
    for (size_t i = 0; i < 131070; ++i)
        sum += profile[i];
    EXPECT_EQ(profile[131070], (sum >> 8) & 0xFF);
    EXPECT_EQ(profile[131071], sum & 0xFF);
    EXPECT_EQ(profile, mfpsim::defaultColourProfile());

    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    std::vector<char> buffer(131072);
    int received = 0, error = -1;
    ASSERT_EQ(DownLoad(d.address().c_str(), 2, buffer.data(), int(buffer.size()), &received, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(received, 131072);
    EXPECT_TRUE(std::equal(profile.begin(), profile.end(), reinterpret_cast<const uint8_t*>(buffer.data())));
}

TEST(SimQueries, DownloadServesEachTableByItsCommand) {
    mfpsim::DeviceState initial;
    initial.tables[19] = pattern(5000, 19);  // download type 5
    initial.tables[24] = pattern(3, 24);     // download type 10
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(initial);
    struct Case {
        unsigned type;
        int32_t command;
    };
    // The tables differ in size and content, so one served in place of the other would be noticed.
    for (Case c : {Case{5, 19}, Case{10, 24}}) {
        SCOPED_TRACE(c.type);
        // Larger than both tables, so the received count is the table's own size and not the limit
        // of the buffer.
        std::vector<char> buffer(8192);
        int received = 0, error = -1;
        ASSERT_EQ(DownLoad(d.address().c_str(), c.type, buffer.data(), int(buffer.size()), &received, &error), 1);
        const std::vector<uint8_t>& table = initial.tables[c.command];
        ASSERT_EQ(received, int(table.size()));
        EXPECT_TRUE(std::equal(table.begin(), table.end(), reinterpret_cast<const uint8_t*>(buffer.data())));
    }
}

TEST(SimQueries, MissingOrEmptyTableIsAnnouncedAsZeroBytes) {
    mfpsim::DeviceState initial;
    // An entry that is present but empty takes the place of the default profile, which a device
    // would serve otherwise.
    initial.tables[5] = {};  // no colour profile on this one
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(initial);
    for (unsigned type : {0u, 2u}) {  // command 4 has no table at all
        SCOPED_TRACE(type);
        char buffer[64];
        int received = -1, error = -1;
        EXPECT_EQ(DownLoad(d.address().c_str(), type, buffer, sizeof buffer, &received, &error), 0);
        EXPECT_EQ(error, XFER_ERR_REFUSED);
        // Still the value set above: a refused download does not touch the caller's count.
        EXPECT_EQ(received, -1);
    }
    // The device itself accepts with 1 and announces zero bytes. It is the client that reports
    // this as refused.
    EXPECT_EQ(roundTrip(d.address(), words({2, 4})), words({1, 0}));
}

TEST(SimQueries, UnknownQueryIsRefused) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    // Here the accept word itself is 0 and no length follows, unlike the missing table above.
    // Command 7 is known for uploads, but not as a query.
    for (int32_t command : {0, 7, 99, -1})
        EXPECT_EQ(roundTrip(d.address(), words({2, command})), words({0})) << command;
}

TEST(SimQueries, EveryRequestIsRecordedWithItsBytes) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    int id = 0;
    ASSERT_EQ(GetProductID(d.address().c_str(), &id), 1);
    // The reply: three words and "Ready" without a terminator.
    EXPECT_EQ(roundTrip(d.address(), concat(words({2, 30}), {0xAA, 0xBB})).size(), 4u * 3 + 5);
    // The reply may be out before the extra bytes are recorded, so the test waits for all ten: two
    // words and two bytes.
    ASSERT_TRUE(d.waitUntil(
        [](const mfpsim::DeviceState& s) { return s.requests.size() == 2 && s.requests[1].received.size() == 10; },
        5000));
    mfpsim::DeviceState s = d.state();
    EXPECT_EQ(s.requests[0].verb, 2);
    EXPECT_EQ(s.requests[0].command, 31);
    EXPECT_EQ(s.requests[0].received, words({2, 31}));
    EXPECT_EQ(s.requests[1].command, 30);
    EXPECT_EQ(s.requests[1].received, concat(words({2, 30}), {0xAA, 0xBB}));
    // Sequence numbers rise in the order in which the requests were made.
    EXPECT_LT(s.requests[0].sequence, s.requests[1].sequence);
}

}  // namespace
