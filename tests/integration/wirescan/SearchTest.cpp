// Searches across a veth pair between two namespaces of the test's own: what answers, what
// the count-then-buffer calls hand over, and what the searcher ignores.
#include "WirescanNet.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <regex>
#include <thread>

using namespace wstest;

TEST(Adapters, TheVethEndIsTheOnlyAdapter) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    net.onSearcher([&] {
        // Starts at a value the call must overwrite, so the 1 checked below cannot be left over.
        uint32_t count = 99;
        ASSERT_EQ(WirescanListAdapters(&count, 0, nullptr), 1) << WirescanErrorText();
        ASSERT_EQ(count, 1u) << "loopback is no adapter";
        // 100 bytes cannot hold one 783-byte record, so the call fails with MORE_DATA but still
        // reports how many records there are.
        unsigned char small[100];
        uint32_t smallCount = 0;
        EXPECT_EQ(WirescanListAdapters(&smallCount, sizeof small, small), 0);
        EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_MORE_DATA);
        EXPECT_EQ(smallCount, 1u);

        // Each record is three 261-byte text fields at 0, 261 and 522: name, label and MAC
        // address. With the 0xEE fill, a zero at byte 782, the last of the third field, can only
        // come from the call.
        std::vector<unsigned char> records(783 * count, 0xEE);
        ASSERT_EQ(WirescanListAdapters(&count, static_cast<uint32_t>(records.size()), records.data()), 1);
        const char* text = reinterpret_cast<const char*>(records.data());
        EXPECT_EQ(std::string(text), net.searcherInterface());
        EXPECT_EQ(std::string(text + 261), net.searcherInterface() + " (no IPv4 address)");
        EXPECT_TRUE(std::regex_match(std::string(text + 522), std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}"))) << text + 522;
        EXPECT_EQ(records[782], 0) << "every text is zero-terminated within its field";
    });
    // An adapter that is down is not offered.
    ASSERT_EQ(std::system(("ip -n " + net.searcherNamespace() + " link set " + net.searcherInterface() + " down").c_str()), 0);
    net.onSearcher([&] {
        uint32_t count = 99;
        ASSERT_EQ(WirescanListAdapters(&count, 0, nullptr), 1);
        EXPECT_EQ(count, 0u);
        // Opening by name does not go through the list, so an adapter that is down has to be
        // turned away here too, with a text that tells why.
        EXPECT_EQ(WirescanOpen(net.searcherInterface().c_str(), kCode, 6, "KT450F"), 0);
        EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ADAPTER);
        EXPECT_NE(std::string(WirescanErrorText()).find("is down"), std::string::npos) << WirescanErrorText();
    });
}

TEST(Search, FindsTheDevicesOfTheModelWithTheirAddresses) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    DevicesSide sim(net);
    sim.add(device("127.0.1.1", "02:00:00:00:00:01"));
    sim.add(device("127.0.1.2", "020000000002", "255.255.255.0", "127.0.1.254"));
    // Three devices that must stay out of the result, each for one reason: a different model code,
    // a different model name, and a device set not to answer.
    mfpsim::DeviceState otherCode = device("127.0.1.3", "020000000003");
    otherCode.discovery.modelCode = {0x20, 0x24};
    sim.add(otherCode);
    mfpsim::DeviceState otherModel = device("127.0.1.4", "020000000004");
    otherModel.discovery.model = "KT450G";
    sim.add(otherModel);
    mfpsim::DeviceState silent = device("127.0.1.5", "020000000005");
    silent.discovery.answers = false;
    sim.add(silent);
    sim.listen();

    SearchOutcome o = searchFrom(net);
    ASSERT_TRUE(o.opened) << o.text;
    EXPECT_EQ(o.first, 0) << "the count call returns 0 with the count";
    EXPECT_EQ(o.firstCount, 2u);
    EXPECT_EQ(o.second, 1) << o.text;
    EXPECT_EQ(o.count, 2u);
    std::sort(o.devices.begin(), o.devices.end());
    EXPECT_EQ(o.devices, (std::vector<std::string>{"02:00:00:00:00:01 127.0.1.1 255.0.0.0 127.0.0.1",
                                                   "02:00:00:00:00:02 127.0.1.2 255.255.255.0 127.0.1.254"}));
    // The buffer call handed over what the count call found: one search, answered once by each.
    EXPECT_EQ(sim.logLinesContaining("discovery search"), 2u);
}

TEST(Search, NoDeviceIsSuccessWithCountZero) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    DevicesSide sim(net);
    mfpsim::DeviceState otherCode = device("127.0.1.3", "020000000003");
    otherCode.discovery.modelCode = {0x00, 0x00};
    sim.add(otherCode);
    sim.listen();
    SearchOutcome o = searchFrom(net);
    ASSERT_TRUE(o.opened) << o.text;
    // With nothing found the count call itself reports success, whereas it returns 0 when records
    // are waiting to be fetched.
    EXPECT_NE(o.first, 0);
    EXPECT_EQ(o.firstCount, 0u);
    EXPECT_EQ(o.error, WIRESCAN_OK);
}

TEST(Search, ABufferCallWithoutACountCallSearchesAndMayNeedMoreRoom) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    DevicesSide sim(net);
    for (int i = 1; i <= 3; ++i)
        sim.add(device("127.0.1." + std::to_string(i), "02000000000" + std::to_string(i)));
    sim.listen();
    net.onSearcher([&] {
        ASSERT_EQ(WirescanOpen(net.searcherInterface().c_str(), kCode, 6, "KT450F"), 1) << WirescanErrorText();
        // A record takes 25 bytes: 50 hold two, and the 75 used next hold exactly the three that
        // answer. The failed call keeps its records for the call after it.
        unsigned char two[50];
        uint32_t count = 0;
        EXPECT_EQ(WirescanSearch(kSearchMs, &count, sizeof two, two), 0);
        EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_MORE_DATA);
        EXPECT_EQ(count, 3u);
        unsigned char three[75];
        count = 0;
        EXPECT_EQ(WirescanSearch(kSearchMs, &count, sizeof three, three), 1) << "the kept records, no new search";
        EXPECT_EQ(count, 3u);
        // A count call keeps its records; an Open forgets them.
        EXPECT_EQ(WirescanSearch(kSearchMs, &count, 0, nullptr), 0);
        // Had the records of the count call survived this Open, the next buffer call would hand
        // them over and succeed. Instead it has to search, and a time of 0 is rejected as an
        // argument.
        ASSERT_EQ(WirescanOpen(net.searcherInterface().c_str(), kCode, 6, "KT450F"), 1);
        EXPECT_EQ(WirescanSearch(0, &count, sizeof three, three), 0) << "searches again, and 0 ms is no time";
        EXPECT_EQ(WirescanGetLastError(), WIRESCAN_ERR_ARGUMENT);
    });
    // Three log lines each for the first buffer call and for the count call; the buffer call that
    // succeeded and the rejected one add none.
    EXPECT_EQ(sim.logLinesContaining("discovery search"), 6u) << "two searches of three devices";
}

namespace {

// A peer on the devices' end that answers every search with a volley of frames of which
// exactly one is a proper answer.
class ForgingPeer {
public:
    // The socket is made inside the devices' namespace and stays tied to it, so the thread can use
    // it from outside. The interface index has to be looked up there as well. The thread starts
    // last because loop() reads m_fd and m_ifindex without a lock.
    explicit ForgingPeer(const NetnsPair& net) : m_net(net) {
        net.onDevices([this] {
            // SOCK_DGRAM leaves the Ethernet header to the kernel, so buffers begin at the
            // wirescan bytes both when sending and when receiving.
            m_fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(WIRESCAN_ETHERTYPE));
            m_ifindex = static_cast<int>(::if_nametoindex(m_net.devicesInterface().c_str()));
            sockaddr_ll local{};
            local.sll_family = AF_PACKET;
            local.sll_protocol = htons(WIRESCAN_ETHERTYPE);
            local.sll_ifindex = m_ifindex;
            ASSERT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        });
        m_thread = std::thread([this] { loop(); });
    }
    // The loop notices m_stop after at most one 50 ms poll. Joining before the close keeps the
    // thread from polling a closed descriptor.
    ~ForgingPeer() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    int searches() const { return m_searches; }

private:
    // The EtherType travels in the destination address, so a frame can carry another type although
    // the socket is bound to WIRESCAN_ETHERTYPE.
    void send(const uint8_t* to, const std::vector<uint8_t>& payload, uint16_t etherType = WIRESCAN_ETHERTYPE) {
        sockaddr_ll dest{};
        dest.sll_family = AF_PACKET;
        dest.sll_protocol = htons(etherType);
        dest.sll_ifindex = m_ifindex;
        dest.sll_halen = 6;
        std::memcpy(dest.sll_addr, to, 6);
        ::sendto(m_fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest);
    }

    void answer(const wirescan::Frame& search, const uint8_t* to) {
        auto make = [&](uint8_t last) {
            wirescan::Frame f = search;
            f.operation = WIRESCAN_OP_SEARCH_ANSWER;
            f.mac = {0x02, 0, 0, 0, 0xAA, last};
            f.ip = {127, 0, 2, last};
            f.mask = {255, 0, 0, 0};
            f.gateway = {127, 0, 0, 1};
            return f;
        };
        std::vector<uint8_t> good = wirescan::writeFrame(make(1));
        std::vector<uint8_t> shortFrame(good.begin(), good.begin() + 40);
        // These three are damaged after writing, so they are broken as bytes; the next three are
        // changed before writing and are well-formed frames with the wrong content.
        std::vector<uint8_t> badMagic = wirescan::writeFrame(make(2));
        badMagic[1] = 'X';
        std::vector<uint8_t> badVersion = wirescan::writeFrame(make(3));
        badVersion[4] = 7;
        std::vector<uint8_t> badLength = wirescan::writeFrame(make(4));
        badLength[12] = 200;
        wirescan::Frame other = make(5);
        other.requestId ^= 1;
        wirescan::Frame otherModel = make(6);
        otherModel.selection.model = "XX999";
        wirescan::Frame notAnAnswer = make(7);
        notAnAnswer.operation = WIRESCAN_OP_SET_ADDRESS_ANSWER;
        // The good frame comes after these bad ones, so a searcher that stopped at the first bad
        // frame would miss it, and it comes twice, so duplicates have to be merged.
        for (const auto& bytes : {shortFrame, badMagic, badVersion, badLength, wirescan::writeFrame(other),
                                  wirescan::writeFrame(otherModel), wirescan::writeFrame(notAnAnswer), good, good})
            send(to, bytes);
        send(to, std::vector<uint8_t>(64, 0xFF));
        send(to, good, 0x88B6);  // a foreign EtherType carrying our bytes
    }

    void loop() {
        uint8_t buf[2048];
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            ssize_t n = ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0 || from.sll_pkttype == PACKET_OUTGOING)
                continue;
            auto f = wirescan::readFrame(buf, static_cast<size_t>(n));
            if (f && f->operation == WIRESCAN_OP_SEARCH) {
                // Counted before the answer goes out, so the count is at least 1 by the time a
                // searcher has a result.
                ++m_searches;
                answer(*f, from.sll_addr);
            }
        }
    }

    const NetnsPair& m_net;
    int m_fd = -1;
    int m_ifindex = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_searches{0};
    std::thread m_thread;
};

}  // namespace

TEST(Search, MalformedForeignAndOtherRequestsFramesAreIgnored) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    // Declared after net, so it is destroyed first: it holds net by reference, and its thread ends
    // while net still exists.
    ForgingPeer peer(net);
    SearchOutcome o = searchFrom(net);
    ASSERT_TRUE(o.opened) << o.text;
    EXPECT_GE(peer.searches(), 1);
    EXPECT_EQ(o.firstCount, 1u) << "one proper answer, sent twice per search, counts once";
    EXPECT_EQ(o.devices, std::vector<std::string>{"02:00:00:00:aa:01 127.0.2.1 255.0.0.0 127.0.0.1"});
}
