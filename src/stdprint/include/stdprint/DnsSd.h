// Printers that announce themselves over DNS-SD (_ipp._tcp and _ipps._tcp), as the avahi
// daemon of this computer has heard them: a second source for the search of an address range,
// which finds printers on other ports and paths than the usual ones. Where no avahi daemon runs,
// there is nothing to hear and the search goes on without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::stdprint {

struct AnnouncedPrinter {
    std::string name;      // the service's instance name ("Front desk laser")
    std::string address;   // its IPv4 address (strict dotted decimal)
    uint16_t port = 631;
    std::string resource;  // the TXT record's rp ("ipp/print"), without the leading slash
    std::string model;     // the TXT record's ty, where given
    bool tls = false;      // announced as _ipps._tcp
    // "ipp://ADDRESS:PORT/RESOURCE" (ipps:// for tls).
    std::string uri() const;
};

// Browses for waitMs milliseconds (at most; it ends sooner once every service heard is
// resolved and nothing new came for a while). IPv4 services only, one per address and port.
// Nothing, with *why, when the avahi daemon cannot be reached.
std::vector<AnnouncedPrinter> BrowseIppPrinters(int waitMs, std::string* why = nullptr);

// The TXT record's value for key (key=value, case-insensitive key), empty when absent.
std::string TxtValue(const std::vector<std::string>& records, const std::string& key);

}  // namespace orvane::stdprint
