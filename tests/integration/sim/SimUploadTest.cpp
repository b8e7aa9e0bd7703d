// Uploads (verb 1) as the device takes them, driven by a raw client.
#include "SimTest.h"

using namespace simtest;

namespace {

// Follows an upload word by word: verb 1 and the command go out, the device answers an accept word
// of 1, and only then do the size and the data follow. A status word of 0 ends the exchange. Each
// reply is read at its own point, so a device that answers too early or in the wrong order fails
// here, which a check of the whole reply at the end could miss.
TEST(SimUpload, StoresTheDataAndAnswersTheFinalStatus) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    const std::vector<uint8_t> data = pattern(3145728);
    devxfer::Connection c;
    ASSERT_TRUE(c.open(d.address().c_str()));
    ASSERT_TRUE(c.sendWord(1) && c.sendWord(8));
    int32_t accept = 0, status = -1;
    ASSERT_EQ(c.recvWord(kReadSeconds, accept), devxfer::Wait::Ready);
    EXPECT_EQ(accept, 1);
    ASSERT_TRUE(c.sendWord(int32_t(data.size())));
    // 3145728 bytes go out as 3072 sends of 1024, so the device has to join many pieces into one
    // record. The min keeps the last send inside the buffer should the size stop being a multiple
    // of 1024.
    for (size_t at = 0; at < data.size(); at += 1024)
        ASSERT_TRUE(c.sendAll(data.data() + at, std::min<size_t>(1024, data.size() - at)));
    ASSERT_EQ(c.recvWord(kReadSeconds, status), devxfer::Wait::Ready);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(readToEnd(c).empty());  // and then the device closes

    // The client has read the status: the record is already complete.
    mfpsim::DeviceState s = d.state();
    // Must stop the test when the record is absent, since the operator[] below would insert an
    // empty one.
    ASSERT_EQ(s.uploads.count(8), 1u);
    const mfpsim::UploadRecord& r = s.uploads[8];
    EXPECT_EQ(r.command, 8);
    EXPECT_EQ(r.announcedSize, 3145728);
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.data == data);
    ASSERT_EQ(s.requests.size(), 1u);
    EXPECT_EQ(s.requests[0].verb, 1);
    // The request log holds the client's raw bytes in order: three little-endian words, 12 bytes,
    // and then the data.
    EXPECT_EQ(s.requests[0].received, concat(words({1, 8, 3145728}), data));
}

TEST(SimUpload, AddressListUploadAnnouncesTheCapacityFirst) {
    // The capacity is announced even when it is 0, and it does not limit the upload: the same 640
    // bytes are taken in each round.
    for (int32_t capacity : {300, 5, 0}) {
        SCOPED_TRACE(capacity);
        mfpsim::DeviceState initial;
        initial.capacity = capacity;
        mfpsim::Fleet fleet;
        mfpsim::Device& d = fleet.add(initial);
        devxfer::Connection c;
        ASSERT_TRUE(c.open(d.address().c_str()));
        ASSERT_TRUE(c.sendWord(1) && c.sendWord(6));
        int32_t accept = 0, announced = -1;
        ASSERT_EQ(c.recvWord(kReadSeconds, accept), devxfer::Wait::Ready);
        ASSERT_EQ(c.recvWord(kReadSeconds, announced), devxfer::Wait::Ready);
        EXPECT_EQ(accept, 1);
        EXPECT_EQ(announced, capacity);
        const std::vector<uint8_t> blocks = pattern(640, 6);
        ASSERT_TRUE(c.sendWord(640) && c.sendAll(blocks.data(), blocks.size()));
        // Accept word and capacity are already read, so only the status word is left before the
        // close.
        EXPECT_EQ(readToEnd(c), words({0}));
        EXPECT_TRUE(uploadOf(d, 6).data == blocks);
    }
}

// An upload that ends early still leaves what arrived, so a test can see how far a client got.
TEST(SimUpload, ClientThatClosesEarlyLeavesAnIncompleteRecord) {
    struct Case {
        const char* what;
        std::vector<uint8_t> sent;
        int32_t announcedSize;
        size_t dataBytes;
    };
    const std::vector<uint8_t> some = pattern(100);
    // In the last row 0x81, 0x0F are the low two bytes of 3969 (0x0F81). Half a size word does not
    // count, so the announced size stays -1.
    const Case cases[] = {
        {"head only", words({1, 42}), -1, 0},
        {"head and size word", words({1, 42, 3969}), 3969, 0},
        {"part of the data", concat(words({1, 42, 1000}), some), 1000, 100},
        {"part of the size word", concat(words({1, 42}), {0x81, 0x0F}), -1, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        mfpsim::Fleet fleet;
        mfpsim::Device& d = fleet.add();
        {
            // The end of this block is the early close. The accept word is read first because
            // closing a TCP socket with unread input can reset the connection and lose bytes still
            // on their way to the device.
            devxfer::Connection c;
            ASSERT_TRUE(c.open(d.address().c_str()));
            ASSERT_TRUE(c.sendAll(k.sent.data(), k.sent.size()));
            int32_t accept = 0;
            ASSERT_EQ(c.recvWord(kReadSeconds, accept), devxfer::Wait::Ready);
            EXPECT_EQ(accept, 1);
        }
        mfpsim::UploadRecord r = uploadOf(d, 42);
        EXPECT_EQ(r.command, 42);
        EXPECT_EQ(r.announcedSize, k.announcedSize);
        EXPECT_FALSE(r.complete);
        EXPECT_EQ(r.data.size(), k.dataBytes);
        // Compares as many bytes as arrived: none for three of the rows, the first 100 for the
        // partial one.
        EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), some.begin()));
        ASSERT_TRUE(
            d.waitUntil([&](const mfpsim::DeviceState& s) { return s.requests.at(0).received == k.sent; }, 5000));
    }
}

TEST(SimUpload, SizeOutsideTheLimitClosesTheConnection) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    for (int32_t size : {-1, INT32_MIN, mfpsim::kMaxUploadSize + 1, INT32_MAX}) {
        SCOPED_TRACE(size);
        // uploadOf returns as soon as a record of the command exists, so the record of the round
        // before has to go first.
        d.update([](mfpsim::DeviceState& s) { s.uploads.clear(); });
        // The 64 data bytes are sent without waiting, yet the reply is the accept word alone, with
        // no status after it.
        EXPECT_EQ(roundTrip(d.address(), concat(words({1, 9, size}), pattern(64))), words({1}));
        mfpsim::UploadRecord r = uploadOf(d, 9);
        EXPECT_EQ(r.announcedSize, size);
        EXPECT_FALSE(r.complete);
        EXPECT_TRUE(r.data.empty());
    }
}

TEST(SimUpload, EmptyUploadIsCompleteAfterTheSizeWord) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    // With a size of 0 the status follows the accept word at once; the device waits for no data.
    EXPECT_EQ(roundTrip(d.address(), words({1, 22, 0})), words({1, 0}));
    mfpsim::UploadRecord r = uploadOf(d, 22);
    EXPECT_EQ(r.announcedSize, 0);
    EXPECT_TRUE(r.complete);
}

}  // namespace
