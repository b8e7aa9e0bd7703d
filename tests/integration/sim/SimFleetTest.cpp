// Fleet life: addresses, binding errors, stopping, the log and hostile clients.
#include "SimTest.h"

#include "devxfer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace simtest;

namespace {

bool inAutoRange(const std::string& address) {
    in_addr a{};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1)
        return false;
    uint32_t h = ntohl(a.s_addr);
    uint32_t second = (h >> 16) & 0xFF, last = h & 0xFF;
    return (h >> 24) == 127 && second >= 1 && second <= 254 && last != 0 && last != 255;
}

TEST(SimFleet, DevicesOfTwoFleetsGetAddressesOfTheirOwn) {
    // Both fleets live at the same time and take turns in adding, so each choice has to avoid
    // addresses that the other fleet holds.
    mfpsim::Fleet a, b;
    mfpsim::DeviceState named;
    named.name = "second";
    mfpsim::Device& first = a.add();
    mfpsim::Device& second = b.add(named);
    mfpsim::Device& third = b.add();
    EXPECT_NE(first.address(), second.address());
    EXPECT_NE(second.address(), third.address());
    EXPECT_NE(first.address(), third.address());
    for (mfpsim::Device* d : {&first, &second, &third}) {
        EXPECT_TRUE(inAutoRange(d->address())) << d->address();
        // The state passed in had no address. The device writes the chosen one back into its own
        // state.
        EXPECT_EQ(d->state().address, d->address());
    }
    ASSERT_EQ(b.devices().size(), 2u);
    // Devices are listed in the order they were added, and the reference returned by add still
    // points to the same device after a later add.
    EXPECT_EQ(b.devices()[0], &second);
    char mac[260] = {}, name[260] = {};
    int w1 = 0, w2 = 0;
    ASSERT_EQ(GetDeviceInfo(second.address().c_str(), &w1, &w2, mac, name), 1);
    EXPECT_STREQ(name, "second");
}

TEST(SimFleet, ExplicitAddressIsBoundOrTheErrorNamesIt) {
    mfpsim::Fleet fleet;
    mfpsim::Device& taken = fleet.add();
    mfpsim::DeviceState again;
    again.address = taken.address();
    try {
        // The address is held by a running device, so add has to throw rather than return a device
        // that nobody can reach.
        fleet.add(again);
        FAIL() << "a second listener on " << taken.address();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find(taken.address() + ":7777"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    mfpsim::DeviceState bad;
    // An octet of 300 is above 255, so this is no IPv4 address and the error comes before there is
    // anything to bind.
    bad.address = "127.0.0.300";
    EXPECT_THROW(fleet.add(bad), std::runtime_error);

    mfpsim::DeviceState chosen;
    // The fleet stays usable after two failed adds: the next one binds the given address unchanged
    // and answers queries.
    chosen.address = mfpsim::findFreeLoopbackAddress(7777);
    EXPECT_EQ(fleet.add(chosen).address(), chosen.address);
    int id = 0;
    EXPECT_EQ(GetProductID(chosen.address.c_str(), &id), 1);
}

TEST(SimFleet, FreeAddressSearchFindsARunThatBinds) {
    // Asks for three addresses in a row and gets the first of them. The loop below binds all
    // three.
    std::string first = mfpsim::findFreeLoopbackAddress(7777, 3);
    ASSERT_TRUE(inAutoRange(first));
    in_addr a{};
    ASSERT_EQ(inet_pton(AF_INET, first.c_str(), &a), 1);
    mfpsim::Fleet fleet;
    for (uint32_t i = 0; i < 3; ++i) {
        mfpsim::DeviceState s;
        // The step is added in host order and converted back. Added to the network-order value on
        // a little-endian machine, it would change the first octet instead of the last.
        in_addr next{htonl(ntohl(a.s_addr) + i)};
        char text[INET_ADDRSTRLEN];
        s.address = inet_ntop(AF_INET, &next, text, sizeof text);
        EXPECT_NO_THROW(fleet.add(s)) << s.address;
    }
    // The first address is now bound by the fleet, so a new search has to pass over it.
    EXPECT_NE(mfpsim::findFreeLoopbackAddress(7777), first);
    EXPECT_THROW(mfpsim::findFreeLoopbackAddress(7777, 0), std::runtime_error);
}

TEST(SimFleet, StopReturnsPromptlyWithStalledAndPausedConnectionsOpen) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState stalled, slow;
    stalled.faults.stall = true;
    // Ten minutes before each word: stop has to break off this pause, as waiting it out would go
    // far past the three seconds allowed below.
    slow.faults.replyDelayMs = 600000;
    mfpsim::Device& s1 = fleet.add(stalled);
    mfpsim::Device& s2 = fleet.add(slow);
    devxfer::Connection silent, c1, c2;  // one that never even sends a head
    ASSERT_TRUE(silent.open(s1.address().c_str()));
    ASSERT_TRUE(c1.open(s1.address().c_str()) && c1.sendWord(2) && c1.sendWord(30));
    ASSERT_TRUE(c2.open(s2.address().c_str()) && c2.sendWord(2) && c2.sendWord(30));
    // Waits until both devices have taken a request, so that stop meets connections that are
    // really stalled and paused, not ones still on their way.
    for (mfpsim::Device* d : {&s1, &s2})
        ASSERT_TRUE(d->waitUntil([](const mfpsim::DeviceState& s) { return !s.requests.empty(); }, 5000));

    auto started = std::chrono::steady_clock::now();
    fleet.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    // Every connection has been closed by the device, without a reply.
    for (devxfer::Connection* c : {&silent, &c1, &c2})
        EXPECT_TRUE(readToEnd(*c).empty());
    // Two connections were open to this device, but the silent one never sent a head and so left
    // no request.
    EXPECT_EQ(s1.state().requests.size(), 1u);  // the devices stay readable
    EXPECT_THROW(fleet.add(), std::runtime_error);
    fleet.stop();  // a second stop is harmless
}

TEST(SimFleet, LogHasOneLinePerRequest) {
    // Declared before the fleet and so destroyed after it, since the log function holds a
    // reference to it for as long as handlers run.
    std::vector<std::string> lines;
    mfpsim::FleetOptions options;
    options.log = [&](const std::string& line) { lines.push_back(line); };
    mfpsim::Fleet fleet(options);
    mfpsim::Device& d = fleet.add();
    mfpsim::DeviceState refusing;
    refusing.faults.refuse = true;
    mfpsim::Device& r = fleet.add(refusing);
    const std::string a = d.address();

    int status = 0, id = 0;
    char text[260];
    ASSERT_EQ(GetRemoteStatus(a.c_str(), &status, text), 1);
    EXPECT_EQ(roundTrip(a, concat(words({1, 8, 3}), {1, 2, 3})), words({1, 0}));
    EXPECT_EQ(GetProductID(r.address().c_str(), &id), 0);
    EXPECT_EQ(ConnectionTest(a.c_str()), 1);  // no request, no line
    std::vector<char> buffer(131072);
    int received = 0, error = 0;
    ASSERT_EQ(DownLoad(a.c_str(), 2, buffer.data(), int(buffer.size()), &received, &error), 1);
    fleet.stop();  // every handler has finished its line

    // A handler writes its line after its reply, so lines of quick requests may swap places.
    std::vector<std::string> expected = {
        a + " query 30 status -> 0 \"Ready\"",
        a + " upload 8 3 bytes -> status 0",
        r.address() + " refused query 31",
        a + " query 5 download -> 131072 bytes",
    };
    // Sorting both lists removes the order but keeps the count, so a missing or doubled line still
    // fails the comparison.
    std::sort(expected.begin(), expected.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, expected);
}

// Whatever a client sends, the device ends that connection and goes on serving.
TEST(SimFleet, AnyBytesFromAClientLeaveTheDeviceServing) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    // The fixed inputs are nothing at all, a single byte, a head one byte short of its eight (0x1E
    // is 30 in a little-endian word), heads with odd verbs, an upload with a negative length, and
    // one that announces 10 bytes but sends 3.
    std::vector<std::vector<uint8_t>> inputs = {
        {},
        {0x02},
        {0x02, 0, 0, 0, 0x1E, 0, 0},
        words({7, 30}),
        words({-1, -1}),
        words({0, 0}),
        words({1, 6, -5}),
        concat(words({1, 3, 10}), pattern(3)),
    };
    // Twenty inputs of 37 to 740 bytes. The pattern depends only on its size and seed, so a
    // failure can be repeated.
    for (unsigned seed = 1; seed <= 20; ++seed)
        inputs.push_back(pattern(seed * 37, seed));
    for (const std::vector<uint8_t>& in : inputs) {
        devxfer::Connection c;
        ASSERT_TRUE(c.open(d.address().c_str()));
        // An empty vector may have a null data pointer, so nothing is sent for it. The result of
        // sendAll is not checked, because the device may end the connection while bytes are still
        // going out.
        if (!in.empty())
            c.sendAll(in.data(), in.size());
        c.close();
    }
    EXPECT_EQ(roundTrip(d.address(), words({7, 30})), std::vector<uint8_t>{});  // unknown verb: closed
    int id = 0;
    EXPECT_EQ(GetProductID(d.address().c_str(), &id), 1);
    EXPECT_EQ(id, 4501);
}

}  // namespace
