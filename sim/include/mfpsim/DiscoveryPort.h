// The LAN discovery port of a simulated fleet: answers the discovery frames of EtherType
// 0x88B5 on one network interface for every device of the fleet, and moves a device when an
// address change reaches it (after the device's reboot delay).
#pragma once

#include "mfpsim/Fleet.h"

#include <functional>
#include <memory>
#include <string>

namespace mfpsim {

class DiscoveryPort {
public:
    // Starts answering on the Ethernet-like interface `interfaceName`. Throws
    // std::runtime_error with a readable message when the interface cannot be used (none of
    // that name, not Ethernet, no CAP_NET_RAW). `log` gets one line per frame served.
    DiscoveryPort(Fleet& fleet, const std::string& interfaceName, std::function<void(const std::string&)> log = {});
    ~DiscoveryPort();  // stops
    DiscoveryPort(const DiscoveryPort&) = delete;
    DiscoveryPort& operator=(const DiscoveryPort&) = delete;

    // Stops answering; changes that wait for their reboot are dropped.
    void stop();
    // Waits until every confirmed address change has moved its device, or timeoutMs passed;
    // returns whether none is pending.
    bool waitUntilSettled(int timeoutMs);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The six bytes of a MAC text: twelve hexadecimal digits, the pairs optionally separated by
// ':', '-' or ' ' ("001122334455", "00:11:22:33:44:55"). Nothing for any other text: a device
// whose MAC text is not one does not answer discovery frames.
bool parseMacText(const std::string& text, std::array<uint8_t, 6>& mac);

}  // namespace mfpsim
