// The change-IP listener on 127.0.0.1:2006, driven by small peers inside the test.
#include "LoopbackPeer.h"
#include "changeip.h"
#include "devxfer.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using devxfer::ChangeIPState;
using testpeer::sendBytes;
using testpeer::word;

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);

// What the callbacks saw; they are plain functions, so the record is global.
struct Calls {
    std::mutex mutex;
    std::vector<std::string> addresses;
    std::vector<std::vector<std::string>> parts;
    std::vector<std::string> texts;
    bool unloadFromCallback = false;

    void reset() {
        std::lock_guard<std::mutex> lock(mutex);
        addresses.clear();
        parts.clear();
        texts.clear();
        unloadFromCallback = false;
    }
};
Calls g_calls;

void onAddress(const char* peer) {
    bool unload;
    {
        std::lock_guard<std::mutex> lock(g_calls.mutex);
        g_calls.addresses.push_back(peer);
        unload = g_calls.unloadFromCallback;
    }
    if (unload)
        UnloadChangeIPDaemon();
}
void onParts(const char* a, const char* b, const char* c) {
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    g_calls.parts.push_back({a, b, c});
}
void onText(const char* text) {
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    g_calls.texts.push_back(text);
}

// A second set, to tell which callbacks a listener holds.
std::vector<std::string> g_otherAddresses;
void onAddressOther(const char* peer) {
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    g_otherAddresses.push_back(peer);
}

// Short polls up to the deadline.
template <class Condition>
bool waitUntil(Condition done) {
    auto end = std::chrono::steady_clock::now() + kDeadline;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool waitForState(ChangeIPState wanted) {
    return waitUntil([wanted] { return devxfer::changeIPState() == wanted; });
}

sockaddr_in loopback(const char* ip, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr(ip);
    return a;
}

// A peer connected from `source` (a loopback address) to the listener. Receives give up
// after the deadline, so a listener that never answers fails the test instead of hanging it.
class Peer {
public:
    explicit Peer(const char* source = "127.0.0.1") {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval tv{static_cast<time_t>(kDeadline.count()), 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        int one = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in from = loopback(source, 0);
        sockaddr_in to = loopback("127.0.0.1", XFER_CHANGEIP_PORT);
        m_connected = ::bind(m_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                      ::connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    }
    ~Peer() { close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool send(const std::vector<uint8_t>& bytes) { return sendBytes(m_fd, bytes.data(), bytes.size()); }
    bool sendRequest(int32_t request, const std::string& text = {}) {
        std::vector<uint8_t> b = word(request);
        b.insert(b.end(), text.begin(), text.end());
        return send(b);
    }
    void finishSending() { ::shutdown(m_fd, SHUT_WR); }

    // Everything the listener sent before it closed: a reply is exactly 4 bytes.
    std::vector<uint8_t> replyBytes() {
        std::vector<uint8_t> out;
        unsigned char buf[16];
        for (;;) {
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) {
                m_closedByListener = n == 0 || errno == ECONNRESET;
                return out;
            }
            out.insert(out.end(), buf, buf + n);
        }
    }
    // The reply word, or nothing when the listener closed without one.
    std::optional<int32_t> reply() {
        std::vector<uint8_t> b = replyBytes();
        EXPECT_TRUE(m_closedByListener) << "the listener kept the connection open";
        if (b.empty())
            return std::nullopt;
        EXPECT_EQ(b.size(), 4u);
        if (b.size() != 4u)
            return std::nullopt;
        return static_cast<int32_t>(devxfer::getLE32(b.data()));
    }

private:
    int m_fd = -1;
    bool m_connected = false;
    bool m_closedByListener = false;
};

class ChangeIPTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.reset(); }
    void TearDown() override { UnloadChangeIPDaemon(); }

    void start(ChangeIPAddressCallback a = onAddress, ChangeIPPartsCallback p = onParts,
               ChangeIPTextCallback t = onText) {
        ASSERT_EQ(InitChangeIPDaemon(a, p, t), 1);
        ASSERT_TRUE(waitForState(ChangeIPState::Listening)) << "port 2006 could not be bound";
    }

    std::optional<int32_t> ask(int32_t request, const std::string& text = {}) {
        Peer peer;
        EXPECT_TRUE(peer.connected());
        EXPECT_TRUE(peer.sendRequest(request, text));
        return peer.reply();
    }
};

struct RequestCase {
    const char* name;
    int32_t request;
    std::string text;
    std::optional<int32_t> reply;
    std::vector<std::vector<std::string>> parts;  // expected calls of the parts callback
    std::vector<std::string> texts;               // expected calls of the text callback
    bool peerAddress;                             // the address callback is called once
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

std::string letters(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('a' + i % 26);
    return s;
}

class ChangeIPRequestTest : public ChangeIPTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(ChangeIPRequestTest, RepliesAndCallsBack) {
    const RequestCase& c = GetParam();
    start();
    EXPECT_EQ(ask(c.request, c.text), c.reply);
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    EXPECT_EQ(g_calls.parts, c.parts);
    EXPECT_EQ(g_calls.texts, c.texts);
    EXPECT_EQ(g_calls.addresses, c.peerAddress ? std::vector<std::string>{"127.0.0.1"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Requests, ChangeIPRequestTest,
    ::testing::Values(RequestCase{"PeerAddress", 0, "", 0, {}, {}, true},
                      RequestCase{"ThreeParts", 1, "w x y z", 0, {{"w", "x", "y z"}}, {}, false},
                      RequestCase{"NoSpace", 1, "wx", 1, {}, {}, false},
                      RequestCase{"OneSpace", 1, "w x", 2, {}, {}, false},
                      RequestCase{"DoubleSpaceGivesEmptySecond", 1, "w  x", 0, {{"w", "", "x"}}, {}, false},
                      RequestCase{"LeadingSpaceGivesEmptyFirst", 1, " x y", 0, {{"", "x", "y"}}, {}, false},
                      RequestCase{"Text", 2, "192.168.1.20 255.255.255.0", 0, {}, {"192.168.1.20 255.255.255.0"},
                                  false},
                      RequestCase{"FullText", 2, letters(256), 0, {}, {letters(256)}, false},
                      RequestCase{"FullPartsText", 1, "a b " + letters(252), 0, {{"a", "b", letters(252)}}, {},
                                  false},
                      RequestCase{"UnknownRequest", 7, "", std::nullopt, {}, {}, false},
                      RequestCase{"NegativeRequest", -1, "", std::nullopt, {}, {}, false},
                      RequestCase{"LargeRequest", 0x01000000, "", std::nullopt, {}, {}, false}),
    [](const auto& param) { return std::string(param.param.name); });

// A text request whose text never comes: the peer ends its side after the word.
TEST_F(ChangeIPTest, TextRequestWithoutTextIsClosedWithoutReply) {
    start();
    for (int32_t request : {1, 2}) {
        Peer peer;
        ASSERT_TRUE(peer.connected());
        ASSERT_TRUE(peer.sendRequest(request));
        peer.finishSending();
        EXPECT_EQ(peer.reply(), std::nullopt) << "request " << request;
    }
    EXPECT_EQ(ask(2, "after"), 0) << "the listener went on";
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    EXPECT_TRUE(g_calls.parts.empty());
    EXPECT_EQ(g_calls.texts, std::vector<std::string>{"after"});
}

// A text longer than the buffer: only its first 256 bytes are taken.
TEST_F(ChangeIPTest, OverlongTextIsCutAtTheBuffer) {
    start();
    Peer peer;
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.sendRequest(2, letters(300)));
    peer.replyBytes();  // the unread rest may turn the close into a reset
    EXPECT_EQ(ask(0), 0);
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    EXPECT_EQ(g_calls.texts, std::vector<std::string>{letters(256)});
}

// The texts are C strings: a zero byte ends them.
TEST_F(ChangeIPTest, TextEndsAtAZeroByte) {
    start();
    EXPECT_EQ(ask(2, std::string("abc\0def", 7)), 0);
    EXPECT_EQ(ask(1, std::string("a\0b c d", 7)), 1);
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    EXPECT_EQ(g_calls.texts, std::vector<std::string>{"abc"});
    EXPECT_TRUE(g_calls.parts.empty());
}

TEST_F(ChangeIPTest, NullCallbacksStillGetReplies) {
    start(nullptr, nullptr, nullptr);
    EXPECT_EQ(ask(0), 0);
    EXPECT_EQ(ask(1, "w x y"), 0);
    EXPECT_EQ(ask(1, "w x"), 2);
    EXPECT_EQ(ask(2, "text"), 0);
}

TEST_F(ChangeIPTest, PeerAddressIsTheConnectingAddress) {
    start();
    for (const char* source : {"127.0.0.1", "127.0.0.77", "127.10.20.30"}) {
        Peer peer(source);
        ASSERT_TRUE(peer.connected()) << source;
        ASSERT_TRUE(peer.sendRequest(0));
        EXPECT_EQ(peer.reply(), 0);
    }
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    EXPECT_EQ(g_calls.addresses, (std::vector<std::string>{"127.0.0.1", "127.0.0.77", "127.10.20.30"}));
}

// A word that arrives in pieces is still one request.
TEST_F(ChangeIPTest, RequestWordInPieces) {
    start();
    Peer peer;
    ASSERT_TRUE(peer.connected());
    std::vector<uint8_t> request = word(1);
    std::string text = "w x y";
    ASSERT_TRUE(peer.send({request[0], request[1]}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(peer.send({request[2], request[3]}));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(peer.send(std::vector<uint8_t>(text.begin(), text.end())));
    EXPECT_EQ(peer.reply(), 0);
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    EXPECT_EQ(g_calls.parts, (std::vector<std::vector<std::string>>{{"w", "x", "y"}}));
}

// Peers that leave early (a part of the word, nothing at all, a reset before the reply) cost
// the listener nothing; nor does the reply to a peer that has gone raise SIGPIPE.
TEST_F(ChangeIPTest, PeersThatLeaveEarlyDoNotStopTheListener) {
    start();
    for (int round = 0; round < 20; ++round) {
        {
            Peer half;
            ASSERT_TRUE(half.connected());
            ASSERT_TRUE(half.send({0x01, 0x00}));
        }
        {
            Peer silent;
            ASSERT_TRUE(silent.connected());
        }
        for (int32_t request : {0, 2}) {
            Peer reset;
            ASSERT_TRUE(reset.connected());
            ASSERT_TRUE(reset.sendRequest(request, request == 2 ? "text" : ""));
            linger abort{1, 0};
            ::setsockopt(reset.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
    }
    EXPECT_EQ(ask(1, "still w x"), 0);
}

TEST_F(ChangeIPTest, SequentialBurstIsServed) {
    start();
    constexpr int kPeers = 200;
    for (int i = 0; i < kPeers; ++i) {
        std::string text = "peer " + std::to_string(i);
        ASSERT_EQ(ask(2, text), 0) << i;
    }
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    ASSERT_EQ(g_calls.texts.size(), static_cast<size_t>(kPeers));
    for (int i = 0; i < kPeers; ++i)
        EXPECT_EQ(g_calls.texts[i], "peer " + std::to_string(i));
}

// Peers that connect at the same time wait in the backlog and are served one after another.
TEST_F(ChangeIPTest, WaitingPeersAreServedInTurn) {
    start();
    std::vector<std::unique_ptr<Peer>> peers;
    for (int i = 0; i < 5; ++i) {
        peers.push_back(std::make_unique<Peer>());
        ASSERT_TRUE(peers.back()->connected());
        ASSERT_TRUE(peers.back()->sendRequest(1, "p " + std::to_string(i) + " q"));
    }
    for (auto& p : peers)
        EXPECT_EQ(p->reply(), 0);
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    EXPECT_EQ(g_calls.parts.size(), 5u);
}

// One silent peer holds the listener: the next one is served only once it has gone.
TEST_F(ChangeIPTest, SilentPeerHoldsTheListenerUntilItCloses) {
    start();
    auto silent = std::make_unique<Peer>();
    ASSERT_TRUE(silent->connected());
    ASSERT_TRUE(waitForState(ChangeIPState::Serving));
    Peer next;
    ASSERT_TRUE(next.connected());
    ASSERT_TRUE(next.sendRequest(0));
    silent.reset();
    EXPECT_EQ(next.reply(), 0);
}

struct SilentCase {
    const char* name;
    std::vector<uint8_t> sent;  // what the peer sends before it goes quiet
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class ChangeIPSilentPeerTest : public ChangeIPTest, public ::testing::WithParamInterface<SilentCase> {};

// Unload does not wait for a peer that holds the listener in a receive.
TEST_P(ChangeIPSilentPeerTest, UnloadReturnsWhileAPeerHoldsTheListener) {
    start();
    Peer silent;
    ASSERT_TRUE(silent.connected());
    if (!GetParam().sent.empty()) {
        ASSERT_TRUE(silent.send(GetParam().sent));
    }
    ASSERT_TRUE(waitForState(ChangeIPState::Serving));

    std::promise<int> done;
    std::future<int> result = done.get_future();
    std::thread unloader([&done] { done.set_value(UnloadChangeIPDaemon()); });
    bool returned = result.wait_for(kDeadline) == std::future_status::ready;
    if (!returned)
        silent.close();  // frees a listener that ignored the stop, so the test can end
    unloader.join();
    EXPECT_TRUE(returned) << "Unload waited for the silent peer";
    EXPECT_EQ(result.get(), 1);
    EXPECT_EQ(devxfer::changeIPState(), ChangeIPState::Stopped);
    if (returned) {
        EXPECT_EQ(silent.reply(), std::nullopt) << "the held connection is closed without a reply";
    }
}

INSTANTIATE_TEST_SUITE_P(Silent, ChangeIPSilentPeerTest,
                         ::testing::Values(SilentCase{"Nothing", {}}, SilentCase{"HalfAWord", {0x02, 0x00}},
                                           SilentCase{"WordWithoutText", word(1)}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ChangeIPTest, UnloadStopsAndInitStartsAgain) {
    EXPECT_EQ(UnloadChangeIPDaemon(), 1) << "nothing runs yet";
    start();
    EXPECT_EQ(ask(0), 0);
    EXPECT_EQ(UnloadChangeIPDaemon(), 1);
    EXPECT_EQ(devxfer::changeIPState(), ChangeIPState::Stopped);
    EXPECT_FALSE(Peer().connected()) << "port 2006 still listens after Unload";
    EXPECT_EQ(UnloadChangeIPDaemon(), 1) << "a second Unload";

    g_otherAddresses.clear();
    start(onAddressOther, nullptr, nullptr);
    EXPECT_EQ(ask(0), 0);
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    EXPECT_EQ(g_otherAddresses, std::vector<std::string>{"127.0.0.1"}) << "the new callbacks are used";
    EXPECT_EQ(g_calls.addresses, std::vector<std::string>{"127.0.0.1"});
}

TEST_F(ChangeIPTest, SecondInitKeepsTheRunningListener) {
    start();
    g_otherAddresses.clear();
    EXPECT_EQ(InitChangeIPDaemon(onAddressOther, nullptr, nullptr), 1);
    EXPECT_EQ(devxfer::changeIPState(), ChangeIPState::Listening);
    EXPECT_EQ(ask(0), 0);
    std::lock_guard<std::mutex> lock(g_calls.mutex);
    EXPECT_TRUE(g_otherAddresses.empty());
    EXPECT_EQ(g_calls.addresses, std::vector<std::string>{"127.0.0.1"});
}

// A taken port is not reported; the listener that could not bind has ended, and a later
// Init starts a fresh one.
TEST_F(ChangeIPTest, TakenPortEndsTheListenerAndInitRetries) {
    int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        int one = 1;
        ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopback("127.0.0.1", XFER_CHANGEIP_PORT);
        ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ASSERT_EQ(::listen(holder, 1), 0);
    }
    EXPECT_EQ(InitChangeIPDaemon(onAddress, onParts, onText), 1);
    EXPECT_TRUE(waitForState(ChangeIPState::Stopped));
    ::close(holder);

    start();
    EXPECT_EQ(ask(1, "w x y"), 0);
}

// A callback may stop the listener; its own peer still gets the reply.
TEST_F(ChangeIPTest, CallbackCanUnload) {
    start();
    {
        std::lock_guard<std::mutex> lock(g_calls.mutex);
        g_calls.unloadFromCallback = true;
    }
    EXPECT_EQ(ask(0), 0);
    EXPECT_TRUE(waitForState(ChangeIPState::Stopped));
    EXPECT_FALSE(Peer().connected());
    {
        std::lock_guard<std::mutex> lock(g_calls.mutex);
        g_calls.unloadFromCallback = false;
    }
    start();
    EXPECT_EQ(ask(0), 0);
}

std::atomic<bool> g_inCallback{false};
std::atomic<bool> g_otherThreadUnloading{false};
void onAddressUnloadingLate(const char*) {
    g_inCallback = true;
    waitUntil([] { return g_otherThreadUnloading.load(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the other Unload take its lock
    UnloadChangeIPDaemon();
}

// A callback stops the listener while another thread is stopping it: neither waits for the other.
TEST_F(ChangeIPTest, CallbackUnloadsWhileAnotherThreadUnloads) {
    start(onAddressUnloadingLate, nullptr, nullptr);
    Peer peer;
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.sendRequest(0));
    ASSERT_TRUE(waitUntil([] { return g_inCallback.load(); }));

    std::promise<void> done;
    std::future<void> unloaded = done.get_future();
    std::thread unloader([&done] {
        g_otherThreadUnloading = true;
        UnloadChangeIPDaemon();
        done.set_value();
    });
    if (unloaded.wait_for(kDeadline) != std::future_status::ready) {
        std::fprintf(stderr, "Unload from a callback and from another thread wait for each other\n");
        std::_Exit(1);  // both threads are stuck for good
    }
    unloader.join();
    EXPECT_EQ(peer.reply(), 0);
    EXPECT_EQ(devxfer::changeIPState(), ChangeIPState::Stopped);
}

// Init and Unload from several threads at once: no crash, no stray thread, and the
// listener's state is consistent afterwards.
TEST_F(ChangeIPTest, InitAndUnloadFromManyThreads) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i) {
                if ((i + t) % 2 == 0)
                    EXPECT_EQ(InitChangeIPDaemon(onAddress, onParts, onText), 1);
                else
                    EXPECT_EQ(UnloadChangeIPDaemon(), 1);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(UnloadChangeIPDaemon(), 1);
    EXPECT_EQ(devxfer::changeIPState(), ChangeIPState::Stopped);
    start();
    EXPECT_EQ(ask(0), 0);
}

}  // namespace
