// Queries and downloads against scripted peers: exact request bytes, every reply shape
// that matters, and the failures.
#include "LoopbackPeer.h"
#include "devxfer.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using testpeer::LoopbackPeer;
using testpeer::Bytes;

namespace {

using testpeer::cat;
Bytes w(int32_t v) { return testpeer::word(v); }
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
Bytes field(const std::string& s, size_t width) {
    Bytes b(width, 0);
    std::memcpy(b.data(), s.data(), std::min(width, s.size()));
    return b;
}

// A device that records what the client sent and answers with fixed bytes once the
// request head has arrived.
struct ScriptedDevice {
    explicit ScriptedDevice(Bytes reply_, bool closeAfterReply = true)
        : reply(std::move(reply_)), peer([this, closeAfterReply](int fd) {
              Bytes head(8);
              bool gotHead = testpeer::readExact(fd, head.data(), head.size());
              if (gotHead && !reply.empty())
                  testpeer::sendBytes(fd, reply.data(), reply.size());
              if (closeAfterReply)
                  ::shutdown(fd, SHUT_WR);
              Bytes rest = testpeer::readAll(fd);
              std::lock_guard<std::mutex> lock(m);
              received = head;
              received.insert(received.end(), rest.begin(), rest.end());
              if (!gotHead)
                  received.clear();
              done = true;
          }) {}
    Bytes sent() {
        // The handler finishes once the client has closed; wait for it briefly.
        for (int i = 0; i < 400 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard<std::mutex> lock(m);
        return received;
    }
    Bytes reply;
    std::mutex m;
    Bytes received;
    std::atomic<bool> done{false};
    LoopbackPeer peer;
};

class Queries : public ::testing::Test {
protected:
    void SetUp() override { devxfer::setWaitUnitForTesting(5); }  // 60 s waits take 300 ms
    void TearDown() override { devxfer::setWaitUnitForTesting(1000); }
};

// An address with nothing listening on it.
std::string deadAddress() {
    std::string address;
    ::close(testpeer::listenOnFreeLoopback(7777, address));
    return address;
}

}  // namespace

TEST_F(Queries, RequestHeadsAreTwoLittleEndianWords) {
    struct Case {
        const char* what;
        int32_t command;
        std::function<void(const char*)> call;
    } cases[] = {
        {"status", 30, [](const char* ip) { int s; char t[260]; GetRemoteStatus(ip, &s, t); }},
        {"product id", 31, [](const char* ip) { int id; GetProductID(ip, &id); }},
        {"product info", 32, [](const char* ip) { int a, b; GetProductInfo(ip, &a, &b); }},
        {"device info", 43, [](const char* ip) { int a, b; char m[260], n[260]; GetDeviceInfo(ip, &a, &b, m, n); }},
        {"download type 2", 5, [](const char* ip) { char buf[16]; int got, e; DownLoad(ip, 2, buf, 16, &got, &e); }},
        {"download type 10", 24, [](const char* ip) { char buf[16]; int got, e; DownLoad(ip, 10, buf, 16, &got, &e); }},
    };
    for (const auto& c : cases) {
        ScriptedDevice dev(w(0));
        c.call(dev.peer.ip());
        EXPECT_EQ(dev.sent(), cat({w(2), w(c.command)})) << c.what;
    }
    EXPECT_EQ(w(1024), (Bytes{0x00, 0x04, 0x00, 0x00}));
}

TEST_F(Queries, RemoteStatusTextFollowsTheLengthWord) {
    struct Case {
        int32_t length;
        Bytes textBytes;
        std::string expected;
    } cases[] = {
        {4, {}, ""},                               // no text at all
        {6, text("Ready"), "Ready"},               // L counts the unread terminator: 5 bytes
        {6, text("Readyyyy"), "Ready"},            // bytes past L - 1 are not read
        {2, {}, ""},                               // below 4: empty as well
        {300, text(std::string(299, 'x')), std::string(259, 'x')},  // cut to what 260 bytes hold
    };
    for (const auto& c : cases) {
        ScriptedDevice dev(cat({w(1), w(c.length), w(17), c.textBytes}));
        int status = -1;
        char buffer[260];
        std::memset(buffer, '#', sizeof buffer);
        ASSERT_EQ(GetRemoteStatus(dev.peer.ip(), &status, buffer), 1) << c.length;
        EXPECT_EQ(status, 17);
        EXPECT_EQ(std::string(buffer), c.expected) << c.length;
    }
}

TEST_F(Queries, RemoteStatusWithTextCutShortFails) {
    ScriptedDevice dev(cat({w(1), w(10), w(0), text("abc")}));  // 9 bytes promised, 3 sent, then close
    int status = -1;
    char buffer[260] = "unchanged";
    EXPECT_EQ(GetRemoteStatus(dev.peer.ip(), &status, buffer), 0);
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_EQ(devxfer::lastError(), XFER_ERR_SOCKET);
}

TEST_F(Queries, ProductIdNeedsALengthOfFour) {
    struct Case {
        int32_t length;
        int result;
        int id;
    } cases[] = {{3, 0, -1}, {4, 1, 4501}, {8, 1, 4501}};
    for (const auto& c : cases) {
        ScriptedDevice dev(cat({w(1), w(c.length), w(4501)}));
        int id = -1;
        EXPECT_EQ(GetProductID(dev.peer.ip(), &id), c.result) << c.length;
        EXPECT_EQ(id, c.id) << c.length;
    }
}

TEST_F(Queries, ProductInfoNeedsALengthOfEight) {
    for (int32_t length : {7, 8}) {
        ScriptedDevice dev(cat({w(1), w(length), w(0x1195), w(-2)}));
        int a = 0, b = 0;
        EXPECT_EQ(GetProductInfo(dev.peer.ip(), &a, &b), length >= 8 ? 1 : 0);
        if (length >= 8) {
            EXPECT_EQ(a, 0x1195);
            EXPECT_EQ(b, -2);
        }
    }
}

TEST_F(Queries, DeviceInfoCopiesTheFieldsAsText) {
    // A 16-character MAC fills its field with no terminator; the name is short.
    ScriptedDevice dev(cat({w(1), w(8), w(3), w(4), text("00-11-22-33-44-5"), field("Floor 2", 20)}));
    int a = 0, b = 0;
    char mac[260] = {}, name[260] = {};
    ASSERT_EQ(GetDeviceInfo(dev.peer.ip(), &a, &b, mac, name), 1);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 4);
    EXPECT_STREQ(mac, "00-11-22-33-44-5");
    EXPECT_STREQ(name, "Floor 2");
}

TEST_F(Queries, DeviceInfoReadsBothFieldsWhateverTheLengthSays) {
    ScriptedDevice dev(cat({w(1), w(9999), w(3), w(4), field("AA BB", 16), field(std::string(20, 'N'), 20)}));
    int a = 0, b = 0;
    char mac[260] = {}, name[260] = {};
    ASSERT_EQ(GetDeviceInfo(dev.peer.ip(), &a, &b, mac, name), 1);
    EXPECT_STREQ(mac, "AA BB");
    EXPECT_EQ(std::string(name), std::string(20, 'N'));
}

TEST_F(Queries, DeviceInfoWithTruncatedFieldsFails) {
    ScriptedDevice dev(cat({w(1), w(8), w(3), w(4), field("AA", 16), text("short")}));
    int a = 0, b = 0;
    char mac[260] = "keep", name[260] = "keep";
    EXPECT_EQ(GetDeviceInfo(dev.peer.ip(), &a, &b, mac, name), 0);
    EXPECT_STREQ(mac, "keep");
    EXPECT_STREQ(name, "keep");
}

TEST_F(Queries, RefusalSilenceAndNothingListening) {
    {
        ScriptedDevice dev(w(0));  // refuses
        int id = -1;
        devxfer::setError(0);
        EXPECT_EQ(GetProductID(dev.peer.ip(), &id), 0);
        EXPECT_EQ(id, -1);
        EXPECT_EQ(devxfer::lastError(), 0) << "a refusal sets no error code";
    }
    {
        ScriptedDevice dev({}, /*closeAfterReply=*/false);  // accepts, never answers
        int status = -1;
        char t[260];
        devxfer::setError(0);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(GetRemoteStatus(dev.peer.ip(), &status, t), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(devxfer::lastError(), 0) << "silence sets no error code either";
    }
    {
        std::string dead = deadAddress();
        int id = -1;
        EXPECT_EQ(GetProductID(dead.c_str(), &id), 0);
        EXPECT_EQ(devxfer::lastError(), XFER_ERR_SOCKET);
        EXPECT_EQ(ConnectionTest(dead.c_str()), 0);
        EXPECT_EQ(ConnectionTest("not an address"), 0);
        EXPECT_EQ(devxfer::lastError(), XFER_ERR_SOCKET);
    }
}

TEST_F(Queries, ConnectionTestSendsNothing) {
    ScriptedDevice dev({}, false);
    EXPECT_EQ(ConnectionTest(dev.peer.ip()), 1);
    // The handler sees the connection close before any head arrived.
    for (int i = 0; i < 200 && dev.peer.connections() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(dev.peer.connections(), 1);
    EXPECT_TRUE(dev.sent().empty());
}

TEST_F(Queries, DownloadStopsAtTheBufferSize) {
    Bytes data(200000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    ScriptedDevice dev(cat({w(1), w(200000), data}));
    std::vector<char> buffer(131072);
    int got = -1, error = -1;
    ASSERT_EQ(DownLoad(dev.peer.ip(), 2, buffer.data(), 131072, &got, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(got, 131072);
    EXPECT_EQ(std::memcmp(buffer.data(), data.data(), 131072), 0);
}

TEST_F(Queries, DownloadInPiecesArrivesWhole) {
    Bytes data(5000, 0x5A);
    LoopbackPeer peer([&](int fd) {
        Bytes head(8);
        testpeer::readExact(fd, head.data(), 8);
        testpeer::sendWord(fd, 1);
        testpeer::sendWord(fd, 5000);
        for (size_t off = 0; off < data.size(); off += 700) {
            testpeer::sendBytes(fd, data.data() + off, std::min<size_t>(700, data.size() - off));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        testpeer::readAll(fd);
    });
    std::vector<char> buffer(8192);
    int got = -1, error = -1;
    ASSERT_EQ(DownLoad(peer.ip(), 0, buffer.data(), 8192, &got, &error), 1);
    EXPECT_EQ(got, 5000);
    EXPECT_EQ(std::memcmp(buffer.data(), data.data(), 5000), 0);
}

TEST_F(Queries, DownloadFailures) {
    struct Case {
        const char* what;
        Bytes reply;
        bool close;
        int expectedError;
    } cases[] = {
        {"refused", w(0), true, XFER_ERR_REFUSED},
        {"zero bytes announced", cat({w(1), w(0)}), true, XFER_ERR_REFUSED},
        {"negative length", cat({w(1), w(-5)}), true, XFER_ERR_REFUSED},
        {"closed before the data", cat({w(1), w(100), Bytes(40, 1)}), true, XFER_ERR_SOCKET},
        {"closed before the length", w(1), true, XFER_ERR_SOCKET},
        {"silent before the accept word", {}, false, XFER_ERR_TIMEOUT},
        {"silent in the data", cat({w(1), w(100), Bytes(40, 1)}), false, XFER_ERR_TIMEOUT},
    };
    for (const auto& c : cases) {
        ScriptedDevice dev(c.reply, c.close);
        char buffer[256];
        int got = -1, error = -1;
        EXPECT_EQ(DownLoad(dev.peer.ip(), 2, buffer, sizeof buffer, &got, &error), 0) << c.what;
        EXPECT_EQ(error, c.expectedError) << c.what;
        EXPECT_EQ(got, -1) << c.what;
    }
    int got = -1, error = -1;
    char buffer[16];
    EXPECT_EQ(DownLoad(deadAddress().c_str(), 2, buffer, 16, &got, &error), 0);
    EXPECT_EQ(error, XFER_ERR_SOCKET);
}

TEST_F(Queries, DownloadTypeWithoutCommandConnectsNowhere) {
    ScriptedDevice dev(w(1), false);
    char buffer[16];
    int got = -1, error = -1;
    EXPECT_EQ(DownLoad(dev.peer.ip(), 11, buffer, 16, &got, &error), 0);
    EXPECT_EQ(error, XFER_ERR_FILE);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(dev.peer.connections(), 0);
}

TEST_F(Queries, ErrorCodeBelongsToTheCallingThread) {
    std::string dead = deadAddress();
    devxfer::setError(0);
    std::thread other([&] {
        int id;
        EXPECT_EQ(GetProductID(dead.c_str(), &id), 0);
        EXPECT_EQ(devxfer::lastError(), XFER_ERR_SOCKET);
    });
    other.join();
    EXPECT_EQ(devxfer::lastError(), 0);
}

TEST_F(Queries, TwoThreadsQueryTwoDevicesAtOnce) {
    // Each device answers slowly with its own identity; calls overlap in time and must
    // never see each other's connection or reply.
    auto slowDevice = [](int32_t id) {
        return [id](int fd) {
            Bytes head(8);
            testpeer::readExact(fd, head.data(), 8);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            testpeer::sendWord(fd, 1);
            testpeer::sendWord(fd, 4);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            testpeer::sendWord(fd, id);
            testpeer::readAll(fd);
        };
    };
    LoopbackPeer a(slowDevice(1111)), b(slowDevice(2222));
    std::atomic<int> wrong{0};
    auto hammer = [&](const char* ip, int expected) {
        for (int i = 0; i < 40; ++i) {
            int id = 0;
            if (GetProductID(ip, &id) != 1 || id != expected)
                ++wrong;
        }
    };
    std::thread t1(hammer, a.ip(), 1111), t2(hammer, b.ip(), 2222);
    t1.join();
    t2.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(a.connections(), 40);
    EXPECT_EQ(b.connections(), 40);
}
