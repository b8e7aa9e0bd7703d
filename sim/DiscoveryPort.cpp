// The device side of LAN discovery. The simulator writes its own frame layout from the
// description in wirescan.h and takes only the agreed numbers (EtherType, version,
// operations, size) from that header.
#include "mfpsim/DiscoveryPort.h"

#include "Net.h"
#include "SimDevice.h"
#include "wirescan.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace mfpsim {

namespace {

using Clock = std::chrono::steady_clock;
using Mac = std::array<uint8_t, 6>;

// One frame in memory, for requests and answers alike. decode() fills it and encode() writes it
// out; the byte order is dealt with there, so the rest of the code compares and formats plain
// numbers.
struct Frame {
    uint8_t operation = 0;
    std::array<uint8_t, 2> code{};
    uint32_t requestId = 0;
    std::string model;
    uint8_t status = 0;
    Mac mac{};
    uint32_t ip = 0, mask = 0, gateway = 0;  // host order, first octet in the high byte
};

// magic 0..3, version 4, operation 5, code 6..7, request 8..11, model length 12, model
// 13..44, status 45, MAC 46..51, address 52, mask 56, gateway 60.
const uint8_t kMagic[4] = {'O', 'R', 'V', 'W'};

// Reads the high byte first, one byte at a time, so neither the host's byte order nor the
// alignment of p matters. The bytes 192, 168, 0, 10 give 0xC0A8000A.
uint32_t read32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void write32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Returns false for anything that is not a frame of this version and leaves f untouched then.
// Bytes beyond the frame size are ignored, so a padded frame still decodes.
bool decode(const uint8_t* p, size_t n, Frame& f) {
    if (n < WIRESCAN_FRAME_SIZE || std::memcmp(p, kMagic, 4) != 0 || p[4] != WIRESCAN_FRAME_VERSION)
        return false;
    size_t length = p[12];
    // The model field is 32 bytes from offset 13, so a longer length would run into the status at
    // 45. An empty model is refused as well.
    if (length < 1 || length > 32)
        return false;
    f.operation = p[5];
    f.code = {p[6], p[7]};
    f.requestId = read32(p + 8);
    f.model.assign(reinterpret_cast<const char*>(p + 13), length);
    f.status = p[45];
    std::memcpy(f.mac.data(), p + 46, 6);
    f.ip = read32(p + 52);
    f.mask = read32(p + 56);
    f.gateway = read32(p + 60);
    return true;
}

// The buffer starts zeroed, so the model's unused bytes and fields left at their defaults go out
// as zeros. A model over 32 bytes is cut to fit its field.
std::vector<uint8_t> encode(const Frame& f) {
    std::vector<uint8_t> p(WIRESCAN_FRAME_SIZE, 0);
    std::memcpy(p.data(), kMagic, 4);
    p[4] = WIRESCAN_FRAME_VERSION;
    p[5] = f.operation;
    p[6] = f.code[0];
    p[7] = f.code[1];
    write32(p.data() + 8, f.requestId);
    size_t length = std::min<size_t>(f.model.size(), 32);
    p[12] = uint8_t(length);
    std::memcpy(p.data() + 13, f.model.data(), length);
    p[45] = f.status;
    std::memcpy(p.data() + 46, f.mac.data(), 6);
    write32(p.data() + 52, f.ip);
    write32(p.data() + 56, f.mask);
    write32(p.data() + 60, f.gateway);
    return p;
}

std::string macString(const Mac& m) {
    // Six pairs of digits and five colons are 17 characters, plus the closing zero.
    char t[18];
    std::snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return t;
}

// What the port needs of a device, read under its lock.
struct Look {
    bool usable = false;  // answers, and has a MAC
    Mac mac{};
    std::string address;
    DiscoveryState discovery;
};

// Copies the needed fields one by one while inspect() runs the callback, so the caller can work on
// the copy without holding up the device. The list of recorded changes is left out:
// look.discovery.changes stays empty.
Look lookAt(SimDevice& device) {
    Look look;
    device.inspect([&](const DeviceState& s) {
        look.address = s.address;
        look.discovery.answers = s.discovery.answers;
        look.discovery.modelCode = s.discovery.modelCode;
        look.discovery.model = s.discovery.model;
        look.discovery.mask = s.discovery.mask;
        look.discovery.gateway = s.discovery.gateway;
        look.discovery.rebootDelayMs = s.discovery.rebootDelayMs;
        // The MAC is parsed only for a device that answers; look.mac means something only when
        // usable is true.
        look.usable = s.discovery.answers && parseMacText(s.mac, look.mac);
    });
    return look;
}

uint32_t addressOf(const std::string& text) {
    uint32_t a = 0;
    return net::parseIPv4(text, a) ? a : 0;
}

}  // namespace

// Accepts twelve hexadecimal digits, bare or with ':', '-' or ' ' between whole pairs:
// "001122334455" and "00:11:22:33:44:55" give the same bytes. A separator at the start, at the end
// or after an odd number of digits is refused, so "0:11:22:33:44:55" fails. mac is written only
// once the whole text has passed.
bool parseMacText(const std::string& text, std::array<uint8_t, 6>& mac) {
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if ((c == ':' || c == '-' || c == ' ') && digits.size() % 2 == 0 && !digits.empty() &&
                   i + 1 < text.size()) {
            continue;
        } else {
            return false;
        }
    }
    if (digits.size() != 12)
        return false;
    for (size_t i = 0; i < 6; ++i)
        mac[i] = static_cast<uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    return true;
}

// The port's socket, its thread and the changes waiting for a restart. open() starts the thread,
// which runs loop() and handles each frame and each restart itself, so handlers never overlap.
// stop() may come from another thread. The fleet is held by reference and must outlive the port.
struct DiscoveryPort::Impl {
    Fleet& fleet;
    std::string interfaceName;
    std::function<void(const std::string&)> log;
    int ifindex = 0;
    int fd = -1;
    int wakeFd = -1;
    std::thread thread;
    std::once_flag stopOnce;

    // A confirmed change waiting for the device's reboot.
    struct Pending {
        // Stays valid while the fleet lives, since Fleet keeps each device in its own allocation
        // and never removes one.
        Device* device;
        std::string ip, mask, gateway;
        Clock::time_point due;
        uint32_t requestId;
    };
    // Guards pending and answered. It is not held during calls into the fleet or a device, which
    // take locks of their own.
    std::mutex mutex;
    std::condition_variable settled;
    std::vector<Pending> pending;
    // Answers already given to address changes, so a request sent again gets the same one.
    std::deque<std::pair<uint32_t, Frame>> answered;
    std::deque<uint32_t> searches;  // request identifiers of recent searches (the port's thread only)

    Impl(Fleet& f, std::string name, std::function<void(const std::string&)> l)
        : fleet(f), interfaceName(std::move(name)), log(std::move(l)) {}

    // An exception from the log callback is swallowed, because one that left the port's thread
    // would end the program. The callback runs on that thread.
    void say(const std::string& line) {
        if (log) {
            try {
                log(line);
            } catch (...) {
            }
        }
    }

    // Throws when the interface cannot be used. The destructor of DiscoveryPort does not run after
    // its constructor throws, so the checks that follow the socket close it themselves before
    // throwing.
    void open() {
        std::string prefix = "mfpsim: --l2 " + interfaceName + ": ";
        // The name must leave room for a closing zero in ifr_name. The memcpy below copies none
        // and relies on req being zeroed.
        if (interfaceName.empty() || interfaceName.size() >= IFNAMSIZ)
            throw std::runtime_error(prefix + "not an interface name");
        ifindex = static_cast<int>(::if_nametoindex(interfaceName.c_str()));
        if (ifindex == 0)
            throw std::runtime_error(prefix + "there is no such network interface");
        // SOCK_DGRAM makes the kernel strip the Ethernet header on receipt and build it on
        // sending, so buffers begin at the magic. With protocol 0 nothing arrives until bind()
        // names the EtherType and the interface.
        fd = ::socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            if (errno == EPERM || errno == EACCES)
                throw std::runtime_error(prefix + "answering discovery frames needs CAP_NET_RAW (run as root)");
            throw std::runtime_error(prefix + "cannot open a packet socket: " + std::strerror(errno));
        }
        ifreq req{};
        std::memcpy(req.ifr_name, interfaceName.c_str(), interfaceName.size());
        if (::ioctl(fd, SIOCGIFHWADDR, &req) != 0 || req.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
            ::close(fd);
            throw std::runtime_error(prefix + "not an Ethernet interface");
        }
        sockaddr_ll local{};
        local.sll_family = AF_PACKET;
        local.sll_protocol = htons(WIRESCAN_ETHERTYPE);
        local.sll_ifindex = ifindex;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            // Kept because close() may change errno.
            int e = errno;
            ::close(fd);
            throw std::runtime_error(prefix + "cannot listen for frames: " + std::strerror(e));
        }
        // Address changes go to the devices' own MACs, which are not the interface's.
        packet_mreq promisc{};
        promisc.mr_ifindex = ifindex;
        promisc.mr_type = PACKET_MR_PROMISC;
        ::setsockopt(fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &promisc, sizeof promisc);
        wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd < 0) {
            ::close(fd);
            throw std::runtime_error(prefix + "cannot make an event descriptor");
        }
        // Started last, since loop() reads fd, wakeFd and ifindex without a lock.
        thread = std::thread([this] { loop(); });
    }

    // Runs once, however often it is called; the destructor calls it again after an explicit stop.
    // It must not be called from the log callback, because the port's thread would then be joining
    // itself.
    void stop() {
        std::call_once(stopOnce, [this] {
            if (wakeFd >= 0) {
                uint64_t one = 1;
                ssize_t ignored = ::write(wakeFd, &one, sizeof one);
                (void)ignored;
            }
            // The thread has to end before the descriptors are closed, as it polls and sends on
            // them until then.
            if (thread.joinable())
                thread.join();
            if (fd >= 0)
                ::close(fd);
            if (wakeFd >= 0)
                ::close(wakeFd);
            std::lock_guard<std::mutex> lock(mutex);
            // Changes still waiting are dropped, and the devices keep their addresses. The
            // notification releases callers of waitUntilSettled, who now find the list empty.
            pending.clear();
            settled.notify_all();
        });
    }

    void send(const Mac& to, const Frame& f) {
        std::vector<uint8_t> bytes = encode(f);
        sockaddr_ll dest{};
        dest.sll_family = AF_PACKET;
        dest.sll_protocol = htons(WIRESCAN_ETHERTYPE);
        dest.sll_ifindex = ifindex;
        dest.sll_halen = 6;
        std::memcpy(dest.sll_addr, to.data(), 6);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest);
    }

    // Both the two-byte code and the model name must match exactly; upper and lower case differ in
    // the name.
    static bool selects(const Look& look, const Frame& f) {
        return look.usable && look.discovery.modelCode == f.code && look.discovery.model == f.model;
    }

    // Every usable device of the requested model sends an answer of its own, straight to the
    // searcher's MAC, so one search can bring several. The request identifier is copied back so
    // that the searcher can match them.
    void onSearch(const Frame& request, const Mac& from) {
        // A searcher sends its search more than once; each is answered, the repeat is not logged.
        bool repeat = std::find(searches.begin(), searches.end(), request.requestId) != searches.end();
        if (!repeat) {
            searches.push_back(request.requestId);
            // Only the last 64 identifiers are remembered; an older one that returns is logged as
            // new.
            if (searches.size() > 64)
                searches.pop_front();
        }
        for (Device* d : fleet.devices()) {
            Look look = lookAt(static_cast<SimDevice&>(*d));
            if (!selects(look, request))
                continue;
            Frame answer;
            answer.operation = WIRESCAN_OP_SEARCH_ANSWER;
            answer.code = request.code;
            answer.requestId = request.requestId;
            answer.model = request.model;
            answer.mac = look.mac;
            answer.ip = addressOf(look.address);
            answer.mask = addressOf(look.discovery.mask);
            answer.gateway = addressOf(look.discovery.gateway);
            send(from, answer);
            if (!repeat)
                say(look.address + " discovery search from " + macString(from) + " -> answered");
        }
    }

    // Decides on an address change and answers at once; the move itself is left to restartDue()
    // after the device's reboot delay. A refusal is recorded in the device's changes and answered
    // too, with status 1.
    void onSetAddress(const Frame& request, const Mac& from) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& [id, answer] : answered)
                if (id == request.requestId && answer.mac == request.mac) {
                    send(from, answer);
                    return;
                }
        }
        Device* target = nullptr;
        Look look;
        for (Device* d : fleet.devices()) {
            look = lookAt(static_cast<SimDevice&>(*d));
            if (selects(look, request) && look.mac == request.mac) {
                target = d;
                break;
            }
        }
        if (target == nullptr)
            return;  // not one of ours: a real LAN has other devices too
        std::string ip = net::formatIPv4(request.ip), mask = net::formatIPv4(request.mask),
                    gateway = net::formatIPv4(request.gateway);
        std::string reason;
        // The device's present address is accepted without a probe, since its own listeners hold
        // those ports and canMoveTo would find them taken. This allows a change of mask or gateway
        // alone.
        bool accepted = ip == look.address || fleet.canMoveTo(ip, reason);
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const Pending& p : pending)
                if (accepted && p.device != target && p.ip == ip) {
                    accepted = false;
                    reason = "another device restarts on " + ip;
                }
        }
        target->update([&](DeviceState& s) {
            s.discovery.changes.push_back({ip, mask, gateway, accepted, accepted ? std::string() : reason});
        });
        // Starting from the request returns its identifier, model, MAC and asked-for addresses
        // unchanged; only the operation and the status differ.
        Frame answer = request;
        answer.operation = WIRESCAN_OP_SET_ADDRESS_ANSWER;
        answer.status = accepted ? 0 : 1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            answered.emplace_back(request.requestId, answer);
            if (answered.size() > 64)
                answered.pop_front();
            if (accepted) {
                // A device has at most one change waiting, and the newest wins. With a delay of
                // 3000 ms, requests at 0 and 1000 ms lead to one restart at 4000 ms, with the
                // second request's values.
                for (auto it = pending.begin(); it != pending.end();)
                    it = it->device == target ? pending.erase(it) : it + 1;
                pending.push_back({target, ip, mask, gateway,
                                   Clock::now() + std::chrono::milliseconds(look.discovery.rebootDelayMs),
                                   request.requestId});
            }
        }
        send(from, answer);
        say(look.address + " address change to " + ip + " " + mask + " " + gateway + " -> " +
            (accepted ? "accepted, restarts in " + std::to_string(look.discovery.rebootDelayMs) + " ms"
                      : "refused: " + reason));
    }

    // Takes the due entries out under the lock and carries them out after releasing it, because
    // fleet.move() takes the fleet's lock and stops and starts listeners.
    void restartDue() {
        std::vector<Pending> due;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto now = Clock::now();
            for (auto it = pending.begin(); it != pending.end();) {
                if (it->due <= now) {
                    due.push_back(*it);
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const Pending& p : due) {
            std::string old = p.device->address();
            try {
                // Can still throw, for instance when another program took the address after the
                // request was accepted. The mask and gateway are set after the move, so a failed
                // one leaves them as they were.
                fleet.move(*p.device, p.ip);
                p.device->update([&](DeviceState& s) {
                    s.discovery.mask = p.mask;
                    s.discovery.gateway = p.gateway;
                });
                say(p.ip + " restarted on its new address (was " + old + ")");
            } catch (const std::exception& e) {
                say(old + " restarted on its old address: " + e.what());
            }
        }
        if (!due.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            settled.notify_all();
        }
    }

    // Gives the timeout for poll(): -1, which waits without limit, when no change is pending,
    // otherwise the time to the earliest restart.
    int msUntilNextRestart() {
        std::lock_guard<std::mutex> lock(mutex);
        if (pending.empty())
            return -1;
        auto next = pending.front().due;
        for (const Pending& p : pending)
            next = std::min(next, p.due);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        // The cast drops the fraction, so 1 is added to keep poll() from waking just early and
        // spinning: 2.4 ms left gives 2, then 3. The cap only means an extra wake-up; a wait of
        // 600000 ms is taken in steps of a minute.
        return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms + 1, 60000));
    }

    // Sleeps until a frame arrives, stop() writes to wakeFd or a restart falls due, then handles
    // frames before restarts. An interrupted poll() leaves revents at zero, so that round goes
    // straight to restartDue().
    void loop() {
        uint8_t buf[2048];
        for (;;) {
            pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            int r = ::poll(p, 2, msUntilNextRestart());
            if (r < 0 && errno != EINTR)
                return;
            // Checked before the frames, so a stream of them cannot delay stop() beyond the
            // current round. The event is never read and therefore stays signalled.
            if (p[1].revents)
                return;
            if (r > 0 && (p[0].revents & POLLIN)) {
                // Reads until the socket has nothing more; MSG_DONTWAIT turns that into an error
                // instead of a wait.
                for (;;) {
                    sockaddr_ll from{};
                    socklen_t length = sizeof from;
                    ssize_t n = ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
                    if (n < 0)
                        break;
                    Frame f;
                    // Skips frames this host sent itself, senders without a six-byte address and
                    // anything decode() refuses.
                    if (from.sll_pkttype == PACKET_OUTGOING || from.sll_halen != 6 || !decode(buf, size_t(n), f))
                        continue;
                    Mac sender{};
                    std::memcpy(sender.data(), from.sll_addr, 6);
                    // An exception while handling a frame costs that frame only; the thread goes
                    // on.
                    try {
                        if (f.operation == WIRESCAN_OP_SEARCH)
                            onSearch(f, sender);
                        else if (f.operation == WIRESCAN_OP_SET_ADDRESS)
                            onSetAddress(f, sender);
                    } catch (const std::exception& e) {
                        say(std::string("discovery frame dropped: ") + e.what());
                    }
                }
            }
            restartDue();
        }
    }
};

DiscoveryPort::DiscoveryPort(Fleet& fleet, const std::string& interfaceName, std::function<void(const std::string&)> log)
    : m_impl(std::make_unique<Impl>(fleet, interfaceName, std::move(log))) {
    // Starts the thread only once m_impl is complete; a failure in open() reaches the caller as an
    // exception.
    m_impl->open();
}

DiscoveryPort::~DiscoveryPort() { stop(); }

void DiscoveryPort::stop() { m_impl->stop(); }

// Waits on the condition that no change is pending, so it returns true at once when none is and
// false when the time runs out first. A timeout of zero or less only checks. stop() empties the
// list, which also ends the wait with true.
bool DiscoveryPort::waitUntilSettled(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_impl->mutex);
    return m_impl->settled.wait_for(lock, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
                                    [this] { return m_impl->pending.empty(); });
}

}  // namespace mfpsim
