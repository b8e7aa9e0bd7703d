// The device list the desktop program keeps ("CrvdDevLst.nx" in the installation folder),
// as the devices commands, the fleet runs, status --all and the exporter read and change it.
#pragma once

#include "Cli.h"

#include "core/Secrets.h"
#include "core/devicelist/Corvid.h"
#include "core/discovery/RangeDiscovery.h"

#include <set>
#include <string>
#include <vector>

namespace orvanectl {

struct FleetList {
    std::string path;
    std::vector<orvane::CorvidPtr> records;  // in list order, each with its off-line choice applied
    std::set<std::string> offline;           // the addresses of the devices set off-line
    bool isOffline(const std::string& ip) const { return offline.count(ip) != 0; }
};

// Reads the list of this run's installation folder with the off-line choices the settings
// keep for it (core/devicelist/OfflineChoices.h). No file is an empty list. A file that cannot
// be read (damaged, of another kind, a folder, not readable) prints a message naming it and the
// reason and gives false; nothing is ever written over it.
bool readFleetList(Context& ctx, FleetList& list, bool forWriting);

// The user's seal of the secrets the standard printers' file keeps (made on first use).
orvane::SecretSealer& cliSealer(Context& ctx);

// `devices add --kind auto` of these addresses: each asked as the system's own device, then over
// IPP, then over SNMP (the fleet's community), and appended when it answers and is not listed yet.
void addDevicesToList(Context& ctx, const std::vector<std::string>& ips);
// The printers a range search found, each added as the kind it answered as (an IPP printer at the
// URI it was found at).
void addFoundPrinters(Context& ctx, const std::vector<orvane::FoundPrinter>& found);

}  // namespace orvanectl
