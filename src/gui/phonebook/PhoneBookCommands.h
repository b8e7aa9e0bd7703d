// The phone-book commands of the desktop: Export (32894) and Import > File (32906) of the
// Phone Book Manager on the selected device, and Import > MFP (0xFC00 + k), the copy from
// another device. The work is the core's (PhoneBookCommands.h); these choose the file and
// open the device's page.
#pragma once

#include "core/devicelist/Corvid.h"
#include "gui/app/DesktopContext.h"

#include <string>

namespace orvane::gui {

void ExportPhoneBookCommand(DesktopContext& context, const std::string& ip);
// Once the device's book is read the page opens, also after a cancelled file choice or a file
// that cannot be opened.
void ImportPhoneBookFileCommand(DesktopContext& context, const std::string& ip);
void ImportPhoneBookFromDevice(DesktopContext& context, const CCorvid& source, const std::string& targetIp);

}  // namespace orvane::gui
