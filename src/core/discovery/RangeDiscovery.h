// Discovery over the IP layer: every address of a range is asked side by side (a limit of
// askers, each address within a bound of its own) by the probes of the kinds wanted, in order;
// the printers that answer are listed with their kind, name, model and MAC address where known.
// Unlike the search below the IP layer (Wirescan.h) it needs no raw socket and crosses routers.
#pragma once

#include "stdprint/DnsSd.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// An IPv4 range, both ends included.
struct AddressRange {
    uint32_t first = 0;
    uint32_t last = 0;
    uint64_t size() const { return uint64_t(last) - first + 1; }
};

// The largest range a search takes (a /16).
constexpr uint64_t RANGE_MAX_ADDRESSES = 65536;

// "A.B.C.D/N" (a strict address, N from 16 to 32) or a single strict address (a /32). For N up
// to 30 the network's own address and its broadcast address are left out; /31 and /32 keep
// every address. Host bits set in A.B.C.D are allowed ("192.168.1.7/24" is 192.168.1.0/24).
// False with *error ("not an address range (A.B.C.D/N, N from 16 to 32): ...") for anything else.
bool ParseAddressRange(const std::string& text, AddressRange& range, std::string* error = nullptr);

// A printer that answered.
struct FoundPrinter {
    std::string ip;
    std::string kind;  // "mfp", "ipp", "snmp"
    std::string name, model, mac;
    std::string uri;  // how it is reached, for a standard printer (ipp://..., snmp v2c)
};

// A kind's probe of one address: the printer when it answers as that kind. It is called within
// the address's bound (the calling thread's device-call deadline is set for the transfer
// library) with the milliseconds left of it, and must not wait past them.
struct KindProbe {
    std::string kind;
    std::function<std::optional<FoundPrinter>(const std::string& ip, int leftMs)> probe;
};

// The system's own protocol: the product check, then the device information for its name and
// MAC address; a device of another product is not listed.
KindProbe MfpProbe();
// IPP at ipp://IP:631/ipp/print (port: another port), the printer's report for its name and model.
KindProbe IppProbe(uint16_t port = 631);
// SNMP v2c with a community (the fleet's) at a port: the printer's report, MAC address included.
KindProbe SnmpProbe(const std::string& community, uint16_t port = 161);
// The probes of the kinds named ("mfp", "ipp", "snmp"), in the order given; unknown names are left out.
std::vector<KindProbe> ProbesOfKinds(const std::vector<std::string>& kinds, const std::string& community,
                                     uint16_t snmpPort = 161, uint16_t ippPort = 631);

struct RangeScanOptions {
    unsigned limit = 64;          // addresses asked side by side
    int perAddressMs = 3000;      // each address's whole turn, all probes together
    const std::atomic<bool>* stop = nullptr;  // set: no further address is begun
    // After each address (from the askers' threads, one at a time): how many are done.
    std::function<void(uint64_t done, uint64_t total)> progress;
};

// The printers announced over DNS-SD whose address lies in the range and that the search did not
// find, added as IPP printers reached at their announced URI; found stays in address order.
void AddAnnouncedPrinters(std::vector<FoundPrinter>& found, const std::vector<stdprint::AnnouncedPrinter>& announced,
                          const AddressRange& range);

// Asks every address of the range; the printers found in address order. The first probe (in
// the order given) that answers decides an address's kind.
std::vector<FoundPrinter> ScanAddressRange(const AddressRange& range, const std::vector<KindProbe>& probes,
                                           const RangeScanOptions& options);

}  // namespace orvane
