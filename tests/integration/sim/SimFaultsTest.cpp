// Each fault a device can be told to show does what it says.
#include "SimTest.h"

#include "devxfer.h"

#include <cstring>

using namespace simtest;

namespace {

// Starts simulated devices with a chosen fault in their state and checks what a client sees, both
// through the client library's calls and through raw words on a connection. A fault is set before
// the start, in the state given to Fleet::add, or on a running device through update, where it
// applies to the exchanges that follow. The tests then read state() back to compare the recorded
// requests and uploads with the bytes sent. Tests that stall or pause replies first shrink the
// client's wait unit to 20 ms, so that its timeouts pass quickly.
mfpsim::DeviceState withFaults(const mfpsim::Faults& faults) {
    mfpsim::DeviceState s;
    s.faults = faults;
    return s;
}

TEST(SimFaults, RefuseAnswersAcceptZeroToEveryRequest) {
    mfpsim::Faults f;
    f.refuse = true;
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(withFaults(f));
    int id = 0;
    EXPECT_EQ(GetProductID(d.address().c_str(), &id), 0);
    EXPECT_EQ(id, 0);
    std::vector<char> buffer(131072);
    int received = 0, error = -1;
    EXPECT_EQ(DownLoad(d.address().c_str(), 2, buffer.data(), int(buffer.size()), &received, &error), 0);
    EXPECT_EQ(error, XFER_ERR_REFUSED);
    // Verb 1 is an upload and 8 its command. The whole reply is the accept word 0, with no second
    // word after it.
    EXPECT_EQ(roundTrip(d.address(), words({1, 8})), words({0}));
    EXPECT_EQ(roundTrip(d.address(), words({1, 6})), words({0}));  // no capacity word either
    EXPECT_TRUE(d.state().uploads.empty());
    // The product query, the download and the two raw uploads make four: a refused request is
    // still recorded, though no upload is.
    EXPECT_EQ(d.state().requests.size(), 4u);
}

TEST(SimFaults, StallReadsTheHeadAndNeverAnswers) {
    devxfer::setWaitUnitForTesting(20);
    mfpsim::Faults f;
    f.stall = true;
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(withFaults(f));
    // Starts at -1 and must still be -1 after the call, which shows that a query that fails leaves
    // the caller's status alone.
    int status = -1;
    char text[260] = {};
    EXPECT_EQ(GetRemoteStatus(d.address().c_str(), &status, text), 0);
    EXPECT_EQ(status, -1);
    char buffer[16];
    int received = 0, error = -1;
    EXPECT_EQ(DownLoad(d.address().c_str(), 2, buffer, sizeof buffer, &received, &error), 0);
    EXPECT_EQ(error, XFER_ERR_TIMEOUT);

    // The connection stays open for as long as the client keeps it, taking what it sends.
    devxfer::Connection c;
    ASSERT_TRUE(c.open(d.address().c_str()));
    // The head of an upload of 4 bytes whose data never follows.
    ASSERT_TRUE(c.sendWord(1) && c.sendWord(8) && c.sendWord(4));
    EXPECT_EQ(c.waitReadable(25), devxfer::Wait::TimedOut);  // half a second of silence
    c.close();
    // The device records on its own side of the connection, so the test waits until the third
    // request holds all 12 bytes (three words of four) before it takes a copy of the state.
    ASSERT_TRUE(d.waitUntil(
        [](const mfpsim::DeviceState& s) { return s.requests.size() == 3 && s.requests[2].received.size() == 12; },
        5000));
    mfpsim::DeviceState s = d.state();
    EXPECT_EQ(s.requests[0].received, words({2, 30}));
    // Download type 2 goes out as command 5, under the same verb 2 as the status query.
    EXPECT_EQ(s.requests[1].received, words({2, 5}));
    EXPECT_EQ(s.requests[2].received, words({1, 8, 4}));
    EXPECT_TRUE(s.uploads.empty());
}

// The device sends the first N bytes of its reply, then closes.
TEST(SimFaults, CloseAfterBytesCutsTheReplyThere) {
    // The whole answer to a status query: accept word 1, length 6, status 0 and five letters
    // without a terminator, 17 bytes in all.
    const std::vector<uint8_t> full = concat(words({1, 6, 0}), {'R', 'e', 'a', 'd', 'y'});
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    // The cuts fall before the first byte (0), inside a word (1 and 6), at the end of a word (4
    // and 12), one byte short of the end (16), at the end (17) and past it (100).
    for (long n : {0L, 1L, 4L, 6L, 12L, 16L, 17L, 100L}) {
        SCOPED_TRACE(n);
        d.update([&](mfpsim::DeviceState& s) { s.faults.closeAfterBytes = n; });
        // The minimum keeps the range inside the full reply: for n = 100 the device has only 17
        // bytes to send, so all 17 are expected.
        std::vector<uint8_t> expected(full.begin(), full.begin() + std::min<long>(n, long(full.size())));
        EXPECT_EQ(roundTrip(d.address(), words({2, 30})), expected);
    }
    // A download cut inside its data fails as a broken connection.
    d.update([](mfpsim::DeviceState& s) { s.faults.closeAfterBytes = 8 + 70000; });
    std::vector<char> buffer(131072);
    int received = 0, error = -1;
    // The accept and length words take 8 bytes, so 70000 of the 131072 data bytes arrive before
    // the close. The client must report this as a socket error, not as a short success.
    EXPECT_EQ(DownLoad(d.address().c_str(), 2, buffer.data(), int(buffer.size()), &received, &error), 0);
    EXPECT_EQ(error, XFER_ERR_SOCKET);
}

TEST(SimFaults, CloseAfterBytesBeforeTheFinalStatusLeavesTheUploadIncomplete) {
    mfpsim::Faults f;
    f.closeAfterBytes = 4;  // the accept word only
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(withFaults(f));
    const std::vector<uint8_t> data = pattern(2048);
    EXPECT_EQ(roundTrip(d.address(), concat(words({1, 20, 2048}), data)), words({1}));
    mfpsim::UploadRecord r = uploadOf(d, 20);
    EXPECT_TRUE(r.data == data);
    // All 2048 bytes arrived, yet the record is not complete, because the final status word never
    // went out.
    EXPECT_FALSE(r.complete);
}

// With one protocol second at 20 ms, a query waits 1.2 s for each word and a download 0.2 s
// for its length word: a 0.4 s pause before every word passes the first and not the second.
TEST(SimFaults, ReplyDelayPausesBeforeEveryWord) {
    devxfer::setWaitUnitForTesting(20);
    mfpsim::Faults f;
    f.replyDelayMs = 300;  // three words within the query's 60 units (1.2 s); the length word after 10 (200 ms)
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(withFaults(f));
    int id = 0;
    // The reply is three words: accept, length and ID. Each comes 300 ms after the one before, and
    // the client's wait starts afresh for each word, so about 900 ms in all still succeeds.
    EXPECT_EQ(GetProductID(d.address().c_str(), &id), 1);
    EXPECT_EQ(id, 4501);
    char buffer[16];
    int received = 0, error = -1;
    EXPECT_EQ(DownLoad(d.address().c_str(), 2, buffer, sizeof buffer, &received, &error), 0);
    EXPECT_EQ(error, XFER_ERR_TIMEOUT);
}

TEST(SimFaults, ByteDelaySendsEveryReplyByteOnItsOwn) {
    mfpsim::Faults f;
    f.byteDelayMs = 20;
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(withFaults(f));
    devxfer::Connection c;
    ASSERT_TRUE(c.open(d.address().c_str()));
    ASSERT_TRUE(c.sendWord(XFER_QUERY) && c.sendWord(31));
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> reply;
    // The loop also ends when nothing arrives in time. The reply is then short and fails the
    // comparison at the end.
    while (reply.size() < 12 && c.waitReadable(60) == devxfer::Wait::Ready) {
        uint8_t piece[16];
        long n = c.recvSome(piece, sizeof piece);
        // The buffer has room for 16 bytes, so bytes sent together would be read together. A count
        // of 1 shows that the pause separates them, and a closed connection fails here too.
        ASSERT_EQ(n, 1) << "one byte at a time";
        reply.push_back(piece[0]);
    }
    // Twelve pauses of 20 ms make 240 ms. The bound is 10 ms lower because the clock is started
    // after the request was sent, when the device may already be in its first pause.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(12 * 20 - 10));
    EXPECT_EQ(reply, words({1, 4, 4501}));
}

TEST(SimFaults, ReplyDelaySendsDataInPieces) {
    devxfer::setWaitUnitForTesting(20);
    mfpsim::DeviceState initial;
    initial.faults.replyDelayMs = 5;
    // Table 19 is the one that download type 5 asks for. Its 10247 bytes are no whole number of
    // kilobytes, so data sent in round pieces ends with a short one.
    initial.tables[19] = pattern(10 * 1024 + 7);
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(initial);
    std::vector<char> buffer(20000);
    int received = 0, error = -1;
    ASSERT_EQ(DownLoad(d.address().c_str(), 5, buffer.data(), int(buffer.size()), &received, &error), 1);
    EXPECT_EQ(received, 10 * 1024 + 7);
    EXPECT_TRUE(std::equal(initial.tables[19].begin(), initial.tables[19].end(),
                           reinterpret_cast<const uint8_t*>(buffer.data())));
}

TEST(SimFaults, LengthFaultAnnouncesItsValueAndSendsTheTrueData) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    // Changes only the announced length on the running device. Each call replaces the value of the
    // one before, and the rest of the state stays as it was.
    auto announce = [&](int32_t length) { d.update([&](mfpsim::DeviceState& s) { s.faults.length = length; }); };

    announce(200000);  // more than the client's buffer: it takes what fits
    std::vector<char> buffer(131072);
    int received = 0, error = -1;
    // The buffer is exactly as large as the real profile, so the client has filled it before it
    // could miss any of the 200000 bytes announced.
    ASSERT_EQ(DownLoad(d.address().c_str(), 2, buffer.data(), int(buffer.size()), &received, &error), 1);
    EXPECT_EQ(received, 131072);
    const std::vector<uint8_t> profile = mfpsim::defaultColourProfile();
    EXPECT_TRUE(std::equal(profile.begin(), profile.end(), reinterpret_cast<const uint8_t*>(buffer.data())));

    announce(0);
    // The device accepts the request, but a length of zero is reported by the client as a refusal.
    EXPECT_EQ(DownLoad(d.address().c_str(), 2, buffer.data(), int(buffer.size()), &received, &error), 0);
    EXPECT_EQ(error, XFER_ERR_REFUSED);

    announce(3);
    int id = 0;
    // An ID needs a word of four bytes, so the client turns down a length of 3. The raw reply
    // below shows that the device sends the whole ID word all the same.
    EXPECT_EQ(GetProductID(d.address().c_str(), &id), 0);
    EXPECT_EQ(roundTrip(d.address(), words({2, 31})), words({1, 3, 4501}));

    d.update([](mfpsim::DeviceState& s) { s.statusText = "Ready now"; });
    int status = -1;
    char text[260];
    // In a status reply, length 4 means no text and 6 means five characters. The client goes by
    // that number, so the same "Ready now" comes out first as nothing and then as "Ready".
    announce(4);
    ASSERT_EQ(GetRemoteStatus(d.address().c_str(), &status, text), 1);
    EXPECT_STREQ(text, "");
    announce(6);
    ASSERT_EQ(GetRemoteStatus(d.address().c_str(), &status, text), 1);
    EXPECT_STREQ(text, "Ready");
}

TEST(SimFaults, FinalStatusIsTheWordAfterTheUpload) {
    mfpsim::Faults f;
    f.finalStatus = 5;
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(withFaults(f));
    const std::vector<uint8_t> data = pattern(1500);
    EXPECT_EQ(roundTrip(d.address(), concat(words({1, 7, 1500}), data)), words({1, 5}));
    mfpsim::UploadRecord r = uploadOf(d, 7);
    // Complete means that the final status was sent, not that it was zero: the upload answered
    // with 5 counts as well.
    EXPECT_TRUE(r.complete);
    EXPECT_TRUE(r.data == data);
}

}  // namespace
