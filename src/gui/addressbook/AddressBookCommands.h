// The address-book commands of the desktop: Export (32890) and Import > File (32914) of the
// Address Book Manager on the selected device, and Import > MFP (0xFE00 + k), the copy from
// another device into the selected one. The work is the core's (AddressBookCommands.h); these
// choose the file, show the windows, keep the counters and open the device's page.
#pragma once

#include "core/addressbook/ImportCounters.h"
#include "core/devicelist/Corvid.h"
#include "gui/app/DesktopContext.h"

#include <string>

namespace orvane::gui {

void ExportAddressBookCommand(DesktopContext& context, const std::string& ip);
// viewCounters: the device list view's counters for imports from a file.
void ImportAddressBookFileCommand(DesktopContext& context, const std::string& ip,
                                  AddressBookFileCounters& viewCounters);
// counters: the main window's.
void ImportAddressBookFromDevice(DesktopContext& context, const CCorvid& source, const std::string& targetIp,
                                 DeviceImportCounters& counters);

}  // namespace orvane::gui
