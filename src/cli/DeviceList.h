// The device list the desktop program keeps ("CrvdDevLst.nx" in the installation folder),
// as the devices commands, the fleet runs, status --all and the exporter read and change it.
#pragma once

#include "Cli.h"

#include "core/devicelist/Corvid.h"

#include <set>
#include <string>
#include <vector>

namespace orvanectl {

// The file holds every device as off-line (the desktop starts each run with its devices
// off-line), so the command line keeps its own choice in the shared settings: the addresses
// set off-line with `devices offline`, which --all, status --all and the exporter leave out.
constexpr const char* REG_KEY_FLEET = "Software\\Karst\\Orvane\\Fleet";
constexpr const char* REG_VALUE_OFFLINE_DEVICES = "OfflineDevices";  // addresses separated by blanks

struct FleetList {
    std::string path;
    std::vector<orvane::CorvidPtr> records;  // in list order
    std::set<std::string> offline;           // addresses set off-line from the command line
    bool isOffline(const std::string& ip) const { return offline.count(ip) != 0; }
};

// Reads the list of this run's installation folder. No file is an empty list. A damaged file
// prints the desktop's failed-open message and gives false; a file that is not a device list
// reads as an empty list (as the desktop reads it) unless the list is to be written, when it
// gives false too: nothing is ever written over a file that could not be read.
bool readFleetList(Context& ctx, FleetList& list, bool forWriting);

// The off-line addresses of the shared settings.
std::set<std::string> readOfflineDevices(Context& ctx);
// Writes them; false (with the message printed) when the settings cannot be written.
bool writeOfflineDevices(Context& ctx, const std::set<std::string>& offline);

}  // namespace orvanectl
