// Where the commands of the three managers arrive: the view's Export and Import > File of
// the address book, the profiles and the phone book, on the selected device; and the frame's
// Import > MFP ranges (0xFE00, 0xFD00, 0xFC00 + k), the copies from the k-th device of the
// list into the selected one.
#pragma once

#include "core/addressbook/ImportCounters.h"
#include "core/devicelist/TessaryDoc.h"
#include "gui/app/DesktopContext.h"

#include <cstdint>
#include <string>

namespace orvane::gui {

class CTessaryView;

// Export and Import > File of the three managers (32890, 32914, 32892, 32904, 32894, 32906).
bool IsBookCommand(uint32_t command);
// Runs one of them on the device ip (nothing without one); viewCounters are the device
// list view's counters of the imports from a file.
void RunBookCommand(uint32_t command, DesktopContext& context, const std::string& ip,
                    AddressBookFileCounters& viewCounters);

// An Import > MFP command: false when the number is not in the three ranges. With no device
// selected in the view, with k beyond the list, or with the k-th device being the selected
// one, it does nothing.
bool RunDeviceImportCommand(uint32_t command, DesktopContext& context, const CTessaryDoc& document,
                            CTessaryView& view, DeviceImportCounters& counters);

}  // namespace orvane::gui
