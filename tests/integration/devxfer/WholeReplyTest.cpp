// Every reply must arrive whole within its wait from its request: a device that sends a byte
// at a time gets no more time than a silent one. Also the outcome each call leaves for its
// thread, the reply wait setting and the thread's deadline. The protocol's waits are
// shortened through the wait unit (one protocol second is 5 ms: 60 s are 300 ms).
#include "DroppingListener.h"
#include "LoopbackPeer.h"
#include "devxfer.h"
#include "transport.h"
#include "upload_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using testpeer::Bytes;
using testpeer::cat;
using testpeer::LoopbackPeer;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kUnitMs = 5;
constexpr int kReplyWaitMs = 60 * kUnitMs;

Bytes w(int32_t v) { return testpeer::word(v); }

long long msSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Reads the request head, sends `before` at once, reads `readAfter` more bytes (an upload's
// size word and data), then sends `paced` one byte at a time, `gapMs` apart; then reads until
// the client closes.
struct PacedDevice {
    PacedDevice(Bytes before, Bytes paced, int gapMs, size_t readAfter = 0)
        : peer([=](int fd) {
              Bytes head(8);
              if (!testpeer::readExact(fd, head.data(), head.size()))
                  return;
              if (!before.empty())
                  testpeer::sendBytes(fd, before.data(), before.size());
              Bytes rest(readAfter);
              if (!testpeer::readExact(fd, rest.data(), rest.size()))
                  return;
              for (uint8_t b : paced) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
                  if (!testpeer::sendBytes(fd, &b, 1))
                      return;
              }
              testpeer::readAll(fd);
          }) {}
    LoopbackPeer peer;
};

std::string deadAddress() {
    std::string address;
    ::close(testpeer::listenOnFreeLoopback(7777, address));
    return address;
}

class WholeReply : public ::testing::Test {
protected:
    void SetUp() override { devxfer::setWaitUnitForTesting(kUnitMs); }
    void TearDown() override {
        SetReplyTimeout(0);
        SetCallDeadline(0);
        devxfer::setWaitUnitForTesting(1000);
    }
    imagefixtures::ScratchDir dir;
};

int statusQuery(const char* ip) {
    int status = 0;
    char text[260];
    return GetRemoteStatus(ip, &status, text);
}

int download(const char* ip, int* error) {
    char buffer[256];
    int got = 0;
    return DownLoad(ip, 2, buffer, sizeof buffer, &got, error);
}

}  // namespace

// The old rule (each piece waits afresh) let every one of these through; each of them takes
// longer than its wait as a whole, though no single byte is late.
TEST_F(WholeReply, AByteAtATimeMustStillArriveWithinTheWait) {
    const Bytes statusReply = cat({w(1), w(6), w(2), Bytes{'a', 'b', 'c', 'd', 'e'}});  // 17 bytes
    struct Case {
        const char* what;
        Bytes before, paced;
        int gapMs;
        std::function<int(const char*)> call;
        int expected;
    } cases[] = {
        {"status, 17 bytes 30 ms apart (510 ms of 300)", {}, statusReply, 30, statusQuery, 0},
        {"status, 17 bytes 5 ms apart (85 ms of 300)", {}, statusReply, 5, statusQuery, 1},
        {"product id, 12 bytes 40 ms apart", {}, cat({w(1), w(4), w(4501)}), 40,
         [](const char* ip) {
             int id = 0;
             return GetProductID(ip, &id);
         },
         0},
        {"device info, 48 bytes 10 ms apart", {}, cat({w(1), w(8), w(1), w(0), Bytes(36, 'x')}), 10,
         [](const char* ip) {
             int a = 0, b = 0;
             char mac[260] = {}, name[260] = {};
             return GetDeviceInfo(ip, &a, &b, mac, name);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacedDevice dev(c.before, c.paced, c.gapMs);
        const auto start = Clock::now();
        EXPECT_EQ(c.call(dev.peer.ip()), c.expected);
        if (c.expected == 0) {
            EXPECT_LT(msSince(start), kReplyWaitMs + 250) << "the call ends at its wait, not with the reply";
            EXPECT_EQ(GetLastTransferOutcome(), XFER_OUTCOME_NO_REPLY);
            EXPECT_EQ(GetLastTransferWait(), kReplyWaitMs);
        } else {
            EXPECT_EQ(GetLastTransferOutcome(), XFER_OUTCOME_DONE);
            EXPECT_EQ(GetLastTransferWait(), 0);
        }
    }
}

TEST_F(WholeReply, EachStageOfADownloadHasItsOwnWholeWait) {
    // The accept word within 60 s (300 ms), the length word within 10 s (50 ms) of it, the
    // data within 10 s of the length word.
    struct Case {
        const char* what;
        Bytes before, paced;
        int gapMs;
        int result, error, waitMs;
    } cases[] = {
        {"accept word 4 bytes 100 ms apart", {}, w(1), 100, 0, XFER_ERR_TIMEOUT, kReplyWaitMs},
        {"length word 4 bytes 20 ms apart", w(1), w(100), 20, 0, XFER_ERR_TIMEOUT, 10 * kUnitMs},
        {"100 bytes of data 2 ms apart", cat({w(1), w(100)}), Bytes(100, 7), 2, 0, XFER_ERR_TIMEOUT, 10 * kUnitMs},
        {"100 bytes of data at once", cat({w(1), w(100), Bytes(100, 7)}), {}, 0, 1, XFER_ERR_NONE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PacedDevice dev(c.before, c.paced, c.gapMs);
        int error = -1;
        EXPECT_EQ(download(dev.peer.ip(), &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(GetLastTransferWait(), c.waitMs);
    }
}

TEST_F(WholeReply, AnUploadsFinalStatusIsWholeWithinItsTypesWait) {
    // A status word that takes 400 ms in all: too slow for type 4 (60 s: 300 ms), in time for
    // type 5 (600 s: 3 s).
    const std::string plain = uploadfixtures::plainFile(dir, "p.bin", 100);
    const std::string image = uploadfixtures::checkedImage(dir, 1, "fw.bin");
    struct Case {
        const char* what;
        unsigned type;
        std::string file;
        size_t size;
        int result, error;
    } cases[] = {
        {"type 4", 4, plain, 100, 0, XFER_ERR_TIMEOUT},
        {"type 5", 5, image, 0, 1, XFER_ERR_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t size = c.size ? c.size : uploadfixtures::readFile(c.file).size();
        PacedDevice dev(w(1), w(0), 100, 4 + size);
        int error = -1;
        EXPECT_EQ(UpLoad(dev.peer.ip(), c.type, c.file.c_str(), &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(GetLastTransferOutcome(), c.result ? XFER_OUTCOME_DONE : XFER_OUTCOME_NO_REPLY);
    }
}

// A device that takes the request and then reads nothing: the data cannot leave, and the
// upload ends after the reply wait and a second per 64 KiB instead of blocking for ever.
TEST_F(WholeReply, AnUploadToADeviceThatStopsReadingEnds) {
    constexpr size_t kSize = 8u << 20;  // more than the two ends' buffers hold
    const std::string file = uploadfixtures::plainFile(dir, "big.bin", kSize);
    std::atomic<bool> release{false};
    LoopbackPeer dev([&](int fd) {
        Bytes head(8);
        testpeer::readExact(fd, head.data(), head.size());
        testpeer::sendWord(fd, 1);
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const auto start = Clock::now();
    int error = -1;
    EXPECT_EQ(UpLoad(dev.ip(), 4, file.c_str(), &error), 0);
    const long long bound = kReplyWaitMs + static_cast<long long>(kSize / 65536) * kUnitMs;
    EXPECT_LT(msSince(start), bound + 1000);
    release = true;
    EXPECT_EQ(error, XFER_ERR_TIMEOUT);
    EXPECT_EQ(GetLastTransferOutcome(), XFER_OUTCOME_NO_REPLY);
    EXPECT_EQ(GetLastTransferWait(), bound);
}

TEST_F(WholeReply, TheOutcomeTellsHowTheLastCallEnded) {
    struct Case {
        const char* what;
        Bytes reply;
        bool closeAfter;
        int outcome;
    } cases[] = {
        {"a whole reply", cat({w(1), w(4), w(4501)}), true, XFER_OUTCOME_DONE},
        {"refused", w(0), true, XFER_OUTCOME_REFUSED},
        {"a length below four", cat({w(1), w(3), w(4501)}), true, XFER_OUTCOME_REFUSED},
        {"closed within the reply", cat({w(1), w(4), Bytes{1, 2}}), true, XFER_OUTCOME_CLOSED},
        {"silent", {}, false, XFER_OUTCOME_NO_REPLY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackPeer dev([&](int fd) {
            Bytes head(8);
            testpeer::readExact(fd, head.data(), head.size());
            testpeer::sendBytes(fd, c.reply.data(), c.reply.size());
            if (c.closeAfter)
                ::shutdown(fd, SHUT_WR);
            testpeer::readAll(fd);
        });
        int id = 0;
        GetProductID(dev.ip(), &id);
        EXPECT_EQ(GetLastTransferOutcome(), c.outcome);
    }
    int id = 0;
    EXPECT_EQ(GetProductID(deadAddress().c_str(), &id), 0);
    EXPECT_EQ(GetLastTransferOutcome(), XFER_OUTCOME_NOT_CONNECTED);
    // Each thread keeps its own.
    std::thread([] { EXPECT_EQ(GetLastTransferOutcome(), XFER_OUTCOME_DONE); }).join();
}

TEST_F(WholeReply, TheReplyWaitSettingMovesTheSixtySecondWaitsOnly) {
    EXPECT_EQ(GetReplyTimeout(), kReplyWaitMs);
    SetReplyTimeout(100);
    EXPECT_EQ(GetReplyTimeout(), 100);
    {
        PacedDevice silent({}, {}, 0);
        const auto start = Clock::now();
        EXPECT_EQ(statusQuery(silent.peer.ip()), 0);
        EXPECT_LT(msSince(start), 100 + 200);
        EXPECT_EQ(GetLastTransferWait(), 100);
    }
    {
        // The download's 10-s waits (50 ms) are never longer than the reply wait.
        SetReplyTimeout(20);
        PacedDevice slowData(cat({w(1), w(10)}), Bytes(10, 1), 4);  // 40 ms of data
        int error = -1;
        EXPECT_EQ(download(slowData.peer.ip(), &error), 0);
        EXPECT_EQ(GetLastTransferWait(), 20);
    }
    {
        // An upload's 600-s accept wait (3 s) is not cut by a short reply wait.
        SetReplyTimeout(20);
        const std::string image = uploadfixtures::checkedImage(dir, 1, "fw.bin");
        const size_t size = uploadfixtures::readFile(image).size();
        LoopbackPeer dev([&](int fd) {
            Bytes head(8);
            testpeer::readExact(fd, head.data(), head.size());
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            testpeer::sendWord(fd, 1);
            Bytes data(4 + size);
            testpeer::readExact(fd, data.data(), data.size());
            testpeer::sendWord(fd, 0);
            testpeer::readAll(fd);
        });
        int error = -1;
        EXPECT_EQ(UpLoad(dev.ip(), 5, image.c_str(), &error), 1);
        EXPECT_EQ(error, XFER_ERR_NONE);
    }
    SetReplyTimeout(0);
    EXPECT_EQ(GetReplyTimeout(), kReplyWaitMs);
}

TEST_F(WholeReply, TheThreadsDeadlineCutsEveryWaitOfThatThreadOnly) {
    SetReplyTimeout(5000);
    EXPECT_EQ(GetCallDeadlineLeft(), -1);
    PacedDevice silent({}, {}, 0);
    std::thread other([&] {
        // This thread's own deadline (400 ms) ends its query; the main thread's shorter one
        // does not reach it.
        SetCallDeadline(400);
        const auto start = Clock::now();
        EXPECT_EQ(statusQuery(silent.peer.ip()), 0);
        EXPECT_GE(msSince(start), 380);
    });
    SetCallDeadline(100);
    const int left = GetCallDeadlineLeft();
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 100);
    // The peer serves one connection at a time: this one is a second silent device.
    PacedDevice silentToo({}, {}, 0);
    const auto start = Clock::now();
    EXPECT_EQ(statusQuery(silentToo.peer.ip()), 0);
    EXPECT_LT(msSince(start), 100 + 200);
    EXPECT_EQ(GetLastTransferOutcome(), XFER_OUTCOME_NO_REPLY);
    EXPECT_LE(GetLastTransferWait(), 100);
    EXPECT_EQ(GetCallDeadlineLeft(), 0);
    other.join();

    // A connect that would wait for its time-out (5 s) ends at the deadline, as not connected.
    testpeer::DroppingListener dropping;
    SetCallDeadline(150);
    const auto connectStart = Clock::now();
    EXPECT_EQ(statusQuery(dropping.ip()), 0);
    EXPECT_LT(msSince(connectStart), 150 + 250);
    EXPECT_EQ(GetLastTransferOutcome(), XFER_OUTCOME_NOT_CONNECTED);
    SetCallDeadline(0);
    EXPECT_EQ(GetCallDeadlineLeft(), -1);
}
