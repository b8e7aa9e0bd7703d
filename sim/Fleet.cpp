#include "mfpsim/Fleet.h"

#include "ManagementPort.h"
#include "Net.h"
#include "SimDevice.h"
#include "SnmpAgent.h"
#include "TransferPort.h"
#include "TransferWire.h"
#include "WebPages.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace mfpsim {

namespace {

// Addresses handed out automatically: 127.1.0.0 - 127.254.255.254, leaving 127.0.x.x to
// the demo and to fixed test peers. Addresses ending in .0 or .255 are skipped.
constexpr uint32_t kAutoFirst = (127u << 24) | (1u << 16);
constexpr uint32_t kAutoSize = 254u << 16;
constexpr int kMaxProbes = 4096;

// One cursor for the whole process: fleets (and findFreeLoopbackAddress) of one program
// move on from each other, and programs started side by side begin far apart.
std::atomic<uint32_t>& autoCursor() {
    static std::atomic<uint32_t> cursor{static_cast<uint32_t>(::getpid()) * 2654435761u % kAutoSize};
    return cursor;
}

// The first of `count` consecutive candidates that stay within one .1 - .254 block.
uint32_t nextCandidate(int count) {
    for (;;) {
        uint32_t address = kAutoFirst + autoCursor().fetch_add(static_cast<uint32_t>(count)) % kAutoSize;
        uint32_t last = address & 0xFF;
        if (last != 0 && last + static_cast<uint32_t>(count) - 1 <= 254)
            return address;
    }
}

std::string bindFailure(const std::string& address, uint16_t port, int error) {
    return "mfpsim: cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(error);
}

std::runtime_error noFreeAddress(uint16_t port) {
    return std::runtime_error("mfpsim: no free loopback address for port " + std::to_string(port) +
                              " (does something listen on that port on every address?)");
}

// The 16-bit checksum of a colour profile, high byte first in its last two bytes.
void sealProfile(std::vector<uint8_t>& profile) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 2 < profile.size(); ++i)
        sum += profile[i];
    profile[profile.size() - 2] = static_cast<uint8_t>(sum >> 8);
    profile[profile.size() - 1] = static_cast<uint8_t>(sum);
}

}  // namespace

std::vector<uint8_t> defaultColourProfile() {
    constexpr size_t kSize = wire::kColourTable;
    std::vector<uint8_t> p(kSize);
    // The bytes nobody interprets still differ from place to place, so that a profile that
    // arrives shifted or cut short never compares equal.
    for (size_t i = 0; i < kSize; ++i)
        p[i] = static_cast<uint8_t>((i * 31 + (i >> 8) * 7 + (i >> 16)) ^ 0x5A);
    // Eight neutral adjustment values (1000, little-endian) from offset 2.
    for (size_t v = 0; v < 8; ++v) {
        p[2 + 2 * v] = 1000 & 0xFF;
        p[3 + 2 * v] = 1000 >> 8;
    }
    // The identity colour matrix: mantissa 128 with exponent 2 on the diagonal, 0 elsewhere.
    const uint8_t matrix[14] = {128, 0, 0, 0, 128, 0, 0, 0, 128, 0x20, 0x00, 0x20, 0x00, 0x02};
    std::copy(std::begin(matrix), std::end(matrix), p.begin() + 24);
    // Four straight tone curves (cyan, magenta, yellow, black).
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < 256; ++i)
            p[64 + 256 * c + i] = static_cast<uint8_t>(i);
    sealProfile(p);
    return p;
}

std::string findFreeLoopbackAddress(uint16_t port, int count) {
    if (count < 1 || count > 254)
        throw std::runtime_error("mfpsim: between 1 and 254 consecutive addresses can be searched for");
    const uint16_t ports[] = {port, FleetOptions().managementPort};
    for (int probe = 0; probe < kMaxProbes; ++probe) {
        uint32_t first = nextCandidate(count);
        bool free = true;
        for (int i = 0; i < count && free; ++i) {
            for (uint16_t p : ports) {
                net::BindResult r = net::listenOn(first + static_cast<uint32_t>(i), p, false);
                if (r.fd >= 0) {
                    ::close(r.fd);
                } else if (r.error == EADDRINUSE) {
                    free = false;
                    break;
                } else {
                    throw std::runtime_error(
                        bindFailure(net::formatIPv4(first + static_cast<uint32_t>(i)), p, r.error));
                }
            }
        }
        if (free)
            return net::formatIPv4(first);
    }
    throw noFreeAddress(port);
}

namespace {

// A device with the ports it serves, one listener each, in the order of Fleet::Impl::ports();
// the device's state stays in SimDevice, shared by them all.
struct HostedDevice {
    std::unique_ptr<SimDevice> device;
    std::vector<std::unique_ptr<net::Listener>> listeners;
};

using ServeConnection = void (*)(SimDevice&, net::Peer&, const LogLine&);

struct PortEntry {
    uint16_t port;
    ServeConnection serve;
};

// Listening sockets for every port of a device, all at one address; closed unless handed on.
struct BoundPorts {
    std::vector<int> fds;
    BoundPorts() = default;
    BoundPorts(const BoundPorts&) = delete;
    BoundPorts& operator=(const BoundPorts&) = delete;
    BoundPorts(BoundPorts&& other) noexcept : fds(std::move(other.fds)) { other.fds.clear(); }
    BoundPorts& operator=(BoundPorts&& other) noexcept {
        if (this != &other) {
            closeAll();
            fds = std::move(other.fds);
            other.fds.clear();
        }
        return *this;
    }
    ~BoundPorts() { closeAll(); }
    void closeAll() {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
        fds.clear();
    }
};

}  // namespace

struct Fleet::Impl {
    FleetOptions options;
    std::mutex logMutex;
    LogLine log;
    mutable std::mutex mutex;
    std::vector<HostedDevice> devices;
    bool stopped = false;

    // Every port a simulated device serves. A device starts (add) and moves (move) through
    // bindPorts and startListeners alone, so a port listed here moves with the device.
    std::vector<PortEntry> ports() const {
        std::vector<PortEntry> entries{{options.transferPort, serveTransferConnection},
                                       {options.managementPort, serveManagementConnection}};
        if (options.webPort != 0)
            entries.push_back({options.webPort, serveWebConnection});
        return entries;
    }

    // Binds every port at `address`; on a failure nothing stays bound and `error` is the
    // errno value, `failedPort` the port.
    bool bindAt(uint32_t address, BoundPorts& bound, int& error, uint16_t& failedPort, bool listen = true) const {
        BoundPorts fresh;
        for (const PortEntry& p : ports()) {
            net::BindResult r = net::listenOn(address, p.port, listen);
            if (r.fd < 0) {
                error = r.error;
                failedPort = p.port;
                return false;
            }
            fresh.fds.push_back(r.fd);
        }
        bound = std::move(fresh);
        return true;
    }

    // The listening sockets for an address, picking one where every port is free when the
    // address is empty.
    BoundPorts bindPorts(std::string& address) const {
        BoundPorts bound;
        int error = 0;
        uint16_t port = 0;
        if (!address.empty()) {
            uint32_t a = 0;
            if (!net::parseIPv4(address, a))
                throw std::runtime_error("mfpsim: not an IPv4 address: \"" + address + "\"");
            if (!bindAt(a, bound, error, port))
                throw std::runtime_error(bindFailure(address, port, error));
            return bound;
        }
        for (int probe = 0; probe < kMaxProbes; ++probe) {
            uint32_t a = nextCandidate(1);
            if (bindAt(a, bound, error, port)) {
                address = net::formatIPv4(a);
                return bound;
            }
            if (error != EADDRINUSE)
                throw std::runtime_error(bindFailure(net::formatIPv4(a), port, error));
        }
        throw noFreeAddress(options.transferPort);
    }

    // Starts a listener on each bound socket, serving the device.
    void startListeners(HostedDevice& hosted, BoundPorts& bound) {
        std::vector<PortEntry> table = ports();
        SimDevice* device = hosted.device.get();
        const LogLine* logLine = &log;
        for (size_t i = 0; i < table.size(); ++i) {
            ServeConnection serve = table[i].serve;
            int fd = bound.fds[i];
            bound.fds[i] = -1;  // the listener owns it from here, also when it throws
            hosted.listeners.push_back(std::make_unique<net::Listener>(
                fd, [device, logLine, serve](net::Peer& peer) { serve(*device, peer, *logLine); }));
        }
    }

    static void stopListeners(HostedDevice& hosted) {
        for (auto& l : hosted.listeners)
            l->stop();
        hosted.listeners.clear();
    }

    HostedDevice* find(const Device& device) {
        for (HostedDevice& h : devices)
            if (h.device.get() == &device)
                return &h;
        return nullptr;
    }
};

Fleet::Fleet(FleetOptions options) : m_impl(std::make_unique<Impl>()) {
    m_impl->options = std::move(options);
    Impl* impl = m_impl.get();
    // Handlers of every device log from their own threads; the sink sees one line at a time
    // and a throwing sink costs the line only.
    m_impl->log = [impl](const std::string& line) {
        if (!impl->options.log)
            return;
        std::lock_guard<std::mutex> lock(impl->logMutex);
        try {
            impl->options.log(line);
        } catch (...) {
        }
    };
}

Fleet::~Fleet() { stop(); }

Device& Fleet::add(DeviceState initial) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (m_impl->stopped)
        throw std::runtime_error("mfpsim: the fleet has stopped");
    BoundPorts bound = m_impl->bindPorts(initial.address);
    if (initial.tables.find(5) == initial.tables.end())
        initial.tables[5] = defaultColourProfile();
    HostedDevice hosted;
    hosted.device = std::make_unique<SimDevice>(std::move(initial));
    hosted.device->setKeptSink(m_impl->options.kept);
    Device& device = *hosted.device;
    m_impl->startListeners(hosted, bound);
    if (m_impl->options.snmpPort != 0) {
        try {
            SnmpAgent::instance().attach(*hosted.device, hosted.device->address(), m_impl->options.snmpPort,
                                         &m_impl->log);
        } catch (const std::exception& e) {
            if (!m_impl->options.snmpUnavailable) {
                Impl::stopListeners(hosted);
                throw;
            }
            m_impl->options.snmpUnavailable(hosted.device->address(), e.what());
        }
    }
    m_impl->devices.push_back(std::move(hosted));
    return device;
}

void Fleet::move(Device& device, const std::string& address) {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    if (m_impl->stopped)
        throw std::runtime_error("mfpsim: the fleet has stopped");
    HostedDevice* hosted = m_impl->find(device);
    if (hosted == nullptr)
        throw std::runtime_error("mfpsim: that device is not in this fleet");
    if (address.empty())
        throw std::runtime_error("mfpsim: a device moves to a given address only");
    std::string target = address;
    if (target == hosted->device->address()) {
        // Its own address: the ports come free only when the old listeners are gone.
        Impl::stopListeners(*hosted);
        BoundPorts bound = m_impl->bindPorts(target);
        m_impl->startListeners(*hosted, bound);
        return;
    }
    // Bound first, so a move that cannot happen leaves the device where it was.
    BoundPorts bound = m_impl->bindPorts(target);
    Impl::stopListeners(*hosted);
    const bool snmp = m_impl->options.snmpPort != 0;
    if (snmp)
        SnmpAgent::instance().detach(*hosted->device);
    hosted->device->moveTo(target);
    m_impl->startListeners(*hosted, bound);
    if (snmp) {
        try {
            SnmpAgent::instance().attach(*hosted->device, target, m_impl->options.snmpPort, &m_impl->log);
        } catch (const std::exception& e) {
            // The other ports have moved already: the device stays, without SNMP.
            if (m_impl->options.snmpUnavailable)
                m_impl->options.snmpUnavailable(target, e.what());
        }
    }
}

bool Fleet::canMoveTo(const std::string& address, std::string& reason) const {
    uint32_t a = 0;
    if (!net::parseIPv4(address, a)) {
        reason = "not an IPv4 address";
        return false;
    }
    BoundPorts probe;
    int error = 0;
    uint16_t port = 0;
    if (m_impl->bindAt(a, probe, error, port, false))
        return true;
    reason = "cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(error);
    return false;
}

std::vector<Device*> Fleet::devices() const {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    std::vector<Device*> out;
    for (const HostedDevice& h : m_impl->devices)
        out.push_back(h.device.get());
    return out;
}

void Fleet::stop() {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->stopped = true;
    // Each listener shuts its connections down before joining them, so even a stalled
    // connection ends at once; the devices and their records stay readable afterwards.
    for (HostedDevice& h : m_impl->devices) {
        for (auto& l : h.listeners)
            l->stop();
        if (m_impl->options.snmpPort != 0)
            SnmpAgent::instance().detach(*h.device);
    }
}

}  // namespace mfpsim
