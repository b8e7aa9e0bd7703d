// The profile commands of the desktop: Export (32892) and Import > File (32904) of the Folder
// Manager on the selected device, and Import > MFP (0xFD00 + k), the profiles of another
// device added to the selected one's. The work is the core's (ProfileCommands.h); these
// choose the file, show the profile window, keep the run's list of copied profiles and open
// the device's scan-to page.
#pragma once

#include "core/addressbook/ImportCounters.h"
#include "core/devicelist/Corvid.h"
#include "gui/app/DesktopContext.h"

#include <string>

namespace orvane::gui {

void ExportProfilesCommand(DesktopContext& context, const std::string& ip);
void ImportProfilesFileCommand(DesktopContext& context, const std::string& ip);
// counters: the main window's (its m_importedProfiles).
void ImportProfilesFromDevice(DesktopContext& context, const CCorvid& source, const std::string& targetIp,
                              DeviceImportCounters& counters);

}  // namespace orvane::gui
