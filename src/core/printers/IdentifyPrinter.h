// New Device for a printer of any kind: the address asked as the kind says (the system's own
// protocol; IPP at a URI; SNMP with an access), or with `auto` each in turn (the system's own,
// then IPP, then SNMP), and what it answered made into a record of the list.
#pragma once

#include "core/devicelist/Corvid.h"
#include "core/devicelist/StandardPrinters.h"

#include <optional>
#include <string>

namespace orvane {

struct PrinterAccessChoice {
    std::optional<DeviceKind> kind;  // nothing: auto
    std::string ippUri;              // empty: ipp://IP:631/ipp/print
    SnmpAccess snmp;                 // v2c with its community, or v3
    int boundMs = 10000;             // each protocol's whole question
};

struct IdentifiedPrinter {
    bool answered = false;
    CorvidPtr record;   // with answered: the record to append
    std::string error;  // without: why (the last kind's reason with auto)
};

// "ipp://IP:631/ipp/print", the path most printers serve.
std::string DefaultIppUri(const std::string& ip);

// The system's own kind is asked through its device information (the name and MAC text the
// list shows); the standard kinds through a whole report (their name, model, MAC address).
IdentifiedPrinter IdentifyPrinter(const std::string& ip, const PrinterAccessChoice& choice);

}  // namespace orvane
