// Import > "Outlook" (command 32839): entries picked in the mail client's address book added
// to the selected device's book, then the device's address-book page (unless the directory's
// Query failed). The picker is CMailPickerDlg; the address book is the setting's (chosen here
// once when none is set and no Thunderbird profile is found).
#pragma once

#include "gui/app/DesktopContext.h"

#include <string>

class QWidget;

namespace orvane::gui {

void OnImportMailClientAddresses(DesktopContext& context, const std::string& ip, QWidget* parent);

}  // namespace orvane::gui
