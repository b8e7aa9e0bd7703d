// The discovery tests' LAN: simulated devices in one network namespace, answering on their
// end of a veth pair, and the library searching from the other end.
#pragma once

#include "NetnsPair.h"
#include "devxfer.h"
#include "frame.h"
#include "mfpsim/DiscoveryPort.h"
#include "mfpsim/Fleet.h"
#include "wirescan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace wstest {

using testsupport::NetnsPair;

constexpr unsigned char kCode[2] = {0x20, 0x23};
constexpr int kSearchMs = 300;

#define SKIP_WITHOUT_NAMESPACES(net)                                                                          \
    if (!(net).available())                                                                                   \
    GTEST_SKIP() << "LAN discovery tests run only in network namespaces of their own, and this machine cannot " \
                    "make them: "                                                                             \
                 << (net).whyNot()

inline mfpsim::DeviceState device(const std::string& ip, const std::string& mac, const std::string& mask = "255.0.0.0",
                                  const std::string& gateway = "127.0.0.1", int rebootDelayMs = 100) {
    mfpsim::DeviceState s;
    s.address = ip;
    s.mac = mac;
    s.name = "MFP " + ip;
    s.discovery.mask = mask;
    s.discovery.gateway = gateway;
    s.discovery.rebootDelayMs = rebootDelayMs;
    return s;
}

// A fleet with its discovery port, both living in the devices' namespace.
class DevicesSide {
public:
    explicit DevicesSide(const NetnsPair& net) : m_net(net) {
        net.onDevices([this] { m_fleet = std::make_unique<mfpsim::Fleet>(); });
    }
    ~DevicesSide() {
        m_port.reset();
        m_fleet.reset();
    }

    mfpsim::Device& add(const mfpsim::DeviceState& s) {
        mfpsim::Device* d = nullptr;
        m_net.onDevices([&] { d = &m_fleet->add(s); });
        return *d;
    }
    // Starts answering discovery frames (after the devices are added, or before).
    void listen() {
        m_net.onDevices([this] {
            m_port = std::make_unique<mfpsim::DiscoveryPort>(*m_fleet, m_net.devicesInterface(), [this](const std::string& l) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_log.push_back(l);
            });
        });
    }
    mfpsim::Fleet& fleet() { return *m_fleet; }
    mfpsim::DiscoveryPort& port() { return *m_port; }
    std::vector<std::string> log() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    size_t logLinesContaining(const std::string& text) const {
        size_t n = 0;
        for (const std::string& l : log())
            n += l.find(text) != std::string::npos;
        return n;
    }
    // Whether something accepts TCP connections on ip:7777 in the devices' namespace.
    bool answersOn(const std::string& ip) const {
        bool open = false;
        m_net.onDevices([&] { open = ConnectionTest(ip.c_str()) == 1; });
        return open;
    }

private:
    const NetnsPair& m_net;
    std::unique_ptr<mfpsim::Fleet> m_fleet;
    std::unique_ptr<mfpsim::DiscoveryPort> m_port;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
};

inline std::string recordText(const wirescan::DeviceRecord& r) {
    char t[96];
    std::snprintf(t, sizeof t, "%02x:%02x:%02x:%02x:%02x:%02x %u.%u.%u.%u %u.%u.%u.%u %u.%u.%u.%u", r[1], r[2], r[3],
                  r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[13], r[14], r[15], r[16], r[19], r[20], r[21], r[22]);
    return t;
}

struct SearchOutcome {
    int opened = 0, first = -1, second = -1, error = 0;
    uint32_t firstCount = 0, count = 0;
    std::string text;
    std::vector<std::string> devices;  // recordText of each record, in order
};

// Open, then the count call and the buffer call, as the program makes them.
inline SearchOutcome searchFrom(const NetnsPair& net, int ms = kSearchMs, const char* model = "KT450F",
                                int modelLength = 6) {
    SearchOutcome o;
    net.onSearcher([&] {
        o.opened = WirescanOpen(net.searcherInterface().c_str(), kCode, modelLength, model);
        if (!o.opened) {
            o.error = WirescanGetLastError();
            o.text = WirescanErrorText();
            return;
        }
        o.first = WirescanSearch(ms, &o.firstCount, 0, nullptr);
        if (o.first != 0) {
            o.error = WirescanGetLastError();
            o.text = WirescanErrorText();
            return;
        }
        std::vector<uint8_t> buffer(25 * (o.firstCount + 1));
        o.count = o.firstCount;
        o.second = WirescanSearch(ms, &o.count, static_cast<uint32_t>(buffer.size()), buffer.data());
        o.error = WirescanGetLastError();
        o.text = WirescanErrorText();
        for (uint32_t i = 0; o.second && i < o.count; ++i) {
            wirescan::DeviceRecord r{};
            std::copy(buffer.begin() + 25 * i, buffer.begin() + 25 * (i + 1), r.begin());
            o.devices.push_back(recordText(r));
        }
    });
    return o;
}

inline wirescan::DeviceRecord changeRecord(const wirescan::Mac& mac, wirescan::IPv4 ip, wirescan::IPv4 mask,
                                           wirescan::IPv4 gateway) {
    wirescan::DeviceRecord r{};
    std::copy(mac.begin(), mac.end(), r.begin() + 1);
    std::copy(ip.begin(), ip.end(), r.begin() + 7);
    std::copy(mask.begin(), mask.end(), r.begin() + 13);
    std::copy(gateway.begin(), gateway.end(), r.begin() + 19);
    return r;
}

struct ChangeOutcome {
    int result = 0, error = 0;
    std::string text;
};

inline ChangeOutcome changeFrom(const NetnsPair& net, const wirescan::DeviceRecord& record) {
    ChangeOutcome o;
    net.onSearcher([&] {
        if (WirescanOpen(net.searcherInterface().c_str(), kCode, 6, "KT450F"))
            o.result = WirescanSetAddress(record.data());
        o.error = WirescanGetLastError();
        o.text = WirescanErrorText();
    });
    return o;
}

}  // namespace wstest
