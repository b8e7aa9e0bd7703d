// The discovery tests' LAN: simulated devices in one network namespace of the test's own,
// answering discovery frames on their end of a veth pair (NetnsPair.h); the searcher sits
// on the other end.
#pragma once

#include "NetnsPair.h"
#include "devxfer.h"
#include "mfpsim/DiscoveryPort.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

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

}  // namespace testsupport
