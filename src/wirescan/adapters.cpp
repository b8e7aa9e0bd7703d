/*
 * Lists the system's network interfaces and picks those that can carry raw Ethernet frames. The
 * system reports one entry per address, so these are first merged into one record per interface
 * name, then filtered and turned into adapters. Listing silently leaves out what does not fit,
 * while looking up one name explains why it cannot be used. Both ask the system anew, so an
 * adapter that went down since the listing is noticed.
 */
#include "adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace wirescan {

namespace {

// Every interface the system lists, whatever its kind or state, with its first IPv4 address.
struct Interface {
    std::string name;
    unsigned flags = 0;
    bool hasLink = false;
    unsigned short hardwareType = 0;
    unsigned char hardwareLength = 0;
    int ifindex = 0;
    // Stays all zero unless the link-layer address has 6 bytes.
    Mac mac{};
    std::string ipv4;
};

Status interfaces(std::vector<Interface>& out) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return Status::failure(WIRESCAN_ERR_ENUMERATION,
                               std::string("the system's network interfaces cannot be listed: ") + std::strerror(errno));
    // Maps a name to its index in out, not to a pointer, because emplace_back() may move the
    // elements. Entries for eth0 of the packet, IPv4 and IPv6 families thus fill a single record.
    std::map<std::string, size_t> byName;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_name == nullptr)
            continue;
        auto [it, fresh] = byName.emplace(a->ifa_name, out.size());
        if (fresh) {
            out.emplace_back();
            out.back().name = a->ifa_name;
        }
        Interface& i = out[it->second];
        i.flags = a->ifa_flags;
        // An entry may come without an address; its name and flags are already recorded by then.
        if (a->ifa_addr == nullptr)
            continue;
        // The AF_PACKET entry carries hardware type, MAC address and index. A name without one
        // keeps hasLink false and is not offered.
        if (a->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
            i.hasLink = true;
            i.hardwareType = ll->sll_hatype;
            i.hardwareLength = ll->sll_halen;
            i.ifindex = ll->sll_ifindex;
            if (ll->sll_halen == 6)
                std::memcpy(i.mac.data(), ll->sll_addr, 6);
        } else if (a->ifa_addr->sa_family == AF_INET && i.ipv4.empty()) {
            char text[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
            if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
                i.ipv4 = text;
        }
    }
    ::freeifaddrs(list);
    return Status::success();
}

// The up flag is left out on purpose of the callers: findAdapter() reports a wrong kind and a
// downed adapter with different messages. Bridges and other virtual interfaces pass too if they
// report the Ethernet type and a 6-byte address.
bool ethernetLike(const Interface& i) {
    return i.hasLink && i.hardwareType == ARPHRD_ETHER && i.hardwareLength == 6 && !(i.flags & IFF_LOOPBACK);
}

Adapter adapterOf(const Interface& i) {
    Adapter a;
    a.id = i.name;
    a.name = i.name + " (" + (i.ipv4.empty() ? std::string("no IPv4 address") : i.ipv4) + ")";
    a.mac = i.mac;
    a.info = macText(i.mac);
    // The packet socket is bound and addressed by this index, not by the name.
    a.ifindex = i.ifindex;
    return a;
}

}  // namespace

// The list is emptied first, so a failure leaves no old entries. Success with an empty list means
// that no interface qualified.
Status listAdapters(std::vector<Adapter>& adapters) {
    adapters.clear();
    std::vector<Interface> all;
    Status s = interfaces(all);
    if (!s.ok())
        return s;
    for (const Interface& i : all)
        if (ethernetLike(i) && (i.flags & IFF_UP))
            adapters.push_back(adapterOf(i));
    return Status::success();
}

// On failure adapter is left as it was. The kind is checked before the state, so nobody is told to
// bring up an interface that could not be used anyway.
Status findAdapter(const std::string& id, Adapter& adapter) {
    std::vector<Interface> all;
    Status s = interfaces(all);
    if (!s.ok())
        return s;
    for (const Interface& i : all) {
        if (i.name != id)
            continue;
        if (!ethernetLike(i))
            return Status::failure(WIRESCAN_ERR_ADAPTER, "the network interface \"" + id +
                                                             "\" is not an Ethernet adapter: choose another adapter");
        if (!(i.flags & IFF_UP))
            return Status::failure(WIRESCAN_ERR_ADAPTER, "the network adapter \"" + id +
                                                             "\" is down: bring it up (ip link set " + id +
                                                             " up) or choose another adapter");
        adapter = adapterOf(i);
        return Status::success();
    }
    return Status::failure(WIRESCAN_ERR_ADAPTER,
                           "there is no network adapter \"" + id + "\" on this computer: choose one from the list");
}

}  // namespace wirescan
