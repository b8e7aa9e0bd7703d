/*
 * Runs the two exchanges with devices over a Linux packet socket: a broadcast search that collects
 * answers, and an address change sent to one device. Each exchange builds one request with a
 * random identifier, sends it more than once if time allows, and alternates between waiting for
 * the socket and draining it. A callback decides which frames count, by operation, identifier and
 * selection. The caller opens the socket first, passes the same adapter to the exchange, and
 * closes the socket afterwards.
 */
#include "exchange.h"

#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <set>

namespace wirescan {

namespace {

using Clock = std::chrono::steady_clock;

const Mac kBroadcast = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Draws again while the value is 0, so a request does not carry identifier 0. std::random_device
// steps in when getrandom() fails or delivers too few bytes.
uint32_t randomRequestId() {
    uint32_t id = 0;
    while (id == 0) {
        if (::getrandom(&id, sizeof id, 0) != static_cast<ssize_t>(sizeof id)) {
            std::random_device rd;
            id = rd();
        }
    }
    return id;
}

// Reads errno, so it must be called before another system call can change it.
Status socketFailure(const char* what) {
    return Status::failure(WIRESCAN_ERR_SOCKET, std::string(what) + ": " + std::strerror(errno));
}

Status sendFrame(int fd, const Adapter& adapter, const Mac& to, const Frame& frame) {
    std::vector<uint8_t> payload = writeFrame(frame);
    // A SOCK_DGRAM packet socket lets the kernel build the Ethernet header from this address, so
    // the payload holds just the frame's own bytes. The protocol must be in network byte order.
    sockaddr_ll dest{};
    dest.sll_family = AF_PACKET;
    dest.sll_protocol = htons(WIRESCAN_ETHERTYPE);
    dest.sll_ifindex = adapter.ifindex;
    dest.sll_halen = 6;
    std::memcpy(dest.sll_addr, to.data(), 6);
    for (;;) {
        ssize_t n = ::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest);
        if (n == static_cast<ssize_t>(payload.size()))
            return Status::success();
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ENETDOWN)
            return Status::failure(WIRESCAN_ERR_ADAPTER, "the network adapter \"" + adapter.id +
                                                             "\" went down: bring it up and search again");
        return socketFailure(("cannot send on the network adapter \"" + adapter.id + "\"").c_str());
    }
}

// Reads every frame that is waiting and hands each well-formed one to take(). Frames this
// socket sent itself (seen by other packet sockets of the host) are not answers.
template <class Take>
Status drain(int fd, Take take) {
    // Larger than the 1500-byte payload of standard Ethernet; a longer frame would be cut to this
    // size.
    uint8_t buf[2048];
    for (;;) {
        sockaddr_ll from{};
        socklen_t fromLength = sizeof from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // An empty queue is the normal way out: MSG_DONTWAIT turns it into an error code where
            // recvfrom() would otherwise block past the caller's deadline.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Status::success();
            if (errno == ENETDOWN)
                return Status::failure(WIRESCAN_ERR_ADAPTER, "the network adapter went down during the exchange");
            return socketFailure("cannot receive on the network adapter");
        }
        if (from.sll_pkttype == PACKET_OUTGOING)
            continue;
        if (auto frame = readFrame(buf, static_cast<size_t>(n)))
            take(*frame);
    }
}

// Waits until the socket is readable or the time point passes; false when it passed.
bool waitReadable(int fd, Clock::time_point until) {
    for (;;) {
        // Whole milliseconds are counted, so with 0.9 ms left this already returns false. Callers
        // therefore check the clock themselves and come back if the time is not quite up.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        // Polls for at most one second at a time, which also keeps the value within int; a timeout
        // or an interruption goes round and recomputes what is left.
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        // poll() also returns above 0 for a socket error, which drain() then gets from recvfrom()
        // and reports.
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

}  // namespace

// On success the caller owns fd and must close it; on failure fd is -1 and nothing is left open.
Status openPacketSocket(const Adapter& adapter, int& fd) {
    // Protocol 0 receives nothing until the bind names our EtherType and the adapter, so no
    // frame of another interface slips in between.
    fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (errno == EPERM || errno == EACCES)
            return Status::failure(WIRESCAN_ERR_PERMISSION, "this program may not open a packet socket (CAP_NET_RAW)");
        return socketFailure("cannot open a packet socket");
    }
    sockaddr_ll local{};
    local.sll_family = AF_PACKET;
    local.sll_protocol = htons(WIRESCAN_ETHERTYPE);
    local.sll_ifindex = adapter.ifindex;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // The status is built before close(), which could overwrite the errno it describes.
        Status s = errno == ENETDOWN ? Status::failure(WIRESCAN_ERR_ADAPTER, "the network adapter \"" + adapter.id +
                                                                                 "\" is down: bring it up")
                                     : socketFailure(("cannot use the network adapter \"" + adapter.id + "\"").c_str());
        ::close(fd);
        fd = -1;
        return s;
    }
    return Status::success();
}

// Success means that the full time was waited, even when no device answered. If the adapter fails
// midway, found keeps the devices collected so far.
Status runSearch(int fd, const Adapter& adapter, const Selection& selection, int waitMs,
                 std::vector<DeviceRecord>& found) {
    found.clear();
    Frame request;
    request.operation = WIRESCAN_OP_SEARCH;
    request.selection = selection;
    // Both broadcasts carry this identifier, so a late answer to the first still counts after the
    // second has gone out.
    request.requestId = randomRequestId();

    std::set<Mac> seen;
    auto take = [&](const Frame& f) {
        if (!answers(f, WIRESCAN_OP_SEARCH_ANSWER, request.requestId, selection))
            return;
        // The size is tested first, so a full list takes no more entries; insert() reports false
        // for a MAC address already seen.
        if (found.size() >= kMaxDevices || !seen.insert(f.mac).second)
            return;
        found.push_back(recordOf(f));
    };

    auto start = Clock::now();
    auto end = start + std::chrono::milliseconds(waitMs);
    // A broadcast may be lost on a busy LAN: the search goes out again after a third of the
    // time; devices answer both, and the second answers are dropped as duplicates.
    auto again = start + std::chrono::milliseconds(waitMs / 3);
    // Below 300 ms there is a single broadcast. With 3000 ms the second goes out at 1000 ms and
    // answers are taken until 3000 ms.
    bool resent = waitMs < 300;
    Status s = sendFrame(fd, adapter, kBroadcast, request);
    if (!s.ok())
        return s;
    for (;;) {
        // Before the second broadcast the wait ends at its due time. waitReadable() checks the
        // clock before the socket, so steady traffic cannot hold the broadcast back.
        auto until = resent ? end : std::min(end, again);
        if (waitReadable(fd, until)) {
            s = drain(fd, take);
            if (!s.ok())
                return s;
            continue;
        }
        // Reached when a wait ends without a frame: either the search is over or the second
        // broadcast is due.
        if (Clock::now() >= end)
            return Status::success();
        if (!resent) {
            resent = true;
            s = sendFrame(fd, adapter, kBroadcast, request);
            if (!s.ok())
                return s;
        }
    }
}

// Sends the change to the record's device and waits for its verdict, returning as soon as one
// arrives. With a waitMs of 0 or less nothing is sent and the result is the no-answer failure.
Status runSetAddress(int fd, const Adapter& adapter, const Selection& selection, const DeviceRecord& record,
                     int waitMs) {
    Frame request;
    request.operation = WIRESCAN_OP_SET_ADDRESS;
    request.selection = selection;
    request.requestId = randomRequestId();
    fillFromRecord(request, record);

    int verdict = -1;  // the status the device answered, -1 while none
    auto take = [&](const Frame& f) {
        // The first matching answer decides and later ones are ignored. The MAC address must match
        // too, so another device's answer cannot confirm the change.
        if (verdict < 0 && answers(f, WIRESCAN_OP_SET_ADDRESS_ANSWER, request.requestId, selection) &&
            f.mac == request.mac)
            verdict = f.status;
    };

    constexpr int kSends = 3;
    auto start = Clock::now();
    auto end = start + std::chrono::milliseconds(waitMs);
    int sent = 0;
    while (verdict < 0) {
        auto now = Clock::now();
        if (now >= end)
            break;
        // Send number n is due at waitMs * n / 3, counted from 0: with 3000 ms at 0, 1000 and 2000
        // ms. The frame and its identifier stay the same, so an answer to any of the sends counts.
        if (sent < kSends && now >= start + std::chrono::milliseconds(waitMs * sent / kSends)) {
            Status s = sendFrame(fd, adapter, request.mac, request);
            if (!s.ok())
                return s;
            ++sent;
        }
        // Waits until the next send is due, and after the third until the end, so the last send
        // also gets a third of the time for its answer.
        auto until = sent < kSends ? std::min(end, start + std::chrono::milliseconds(waitMs * sent / kSends)) : end;
        if (waitReadable(fd, until)) {
            Status s = drain(fd, take);
            if (!s.ok())
                return s;
        }
    }
    std::string target = macText(request.mac);
    // Silence and refusal are separate errors, since silence points to the network or the power
    // and a refusal to the chosen address.
    if (verdict < 0)
        return Status::failure(WIRESCAN_ERR_NO_ANSWER,
                               "no device with the MAC address " + target + " confirmed the change on \"" + adapter.id +
                                   "\": check that it is switched on and on that adapter's network, and search again");
    if (verdict != 0)
        return Status::failure(WIRESCAN_ERR_REFUSED, "the device " + target +
                                                         " refused the new address (it cannot take it, or another "
                                                         "device holds it): choose another address");
    return Status::success();
}

}  // namespace wirescan
