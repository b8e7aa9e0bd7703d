// The interfaces a search can run on: Ethernet-like, up, not loopback. Listing them needs
// no privilege.
#pragma once

#include "frame.h"
#include "status.h"

#include <string>
#include <vector>

namespace wirescan {

struct Adapter {
    std::string id;     // the interface name
    std::string name;   // "eth0 (192.168.1.20)" or "eth0 (no IPv4 address)"
    std::string info;   // the MAC address, "52:54:00:12:34:56"
    int ifindex = 0;
    Mac mac{};
};

Status listAdapters(std::vector<Adapter>& adapters);
// The adapter with identifier `id`, with a reason when there is none or it cannot be used.
Status findAdapter(const std::string& id, Adapter& adapter);

}  // namespace wirescan
