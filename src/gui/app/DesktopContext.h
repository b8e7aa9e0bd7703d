// What the desktop program's windows share for a run: the seams (prompter, settings), the
// installation folder, the device calls, the discovery module, the language pack's menu texts
// and the backups of what every write replaces.
#pragma once

#include "core/Secrets.h"
#include "core/Services.h"
#include "core/app/MenuModel.h"
#include "core/devicelist/DeviceCalls.h"
#include "core/discovery/Wirescan.h"
#include "core/printers/PrinterReports.h"

#include <QUrl>

#include <functional>
#include <string>

namespace orvane {
class DeviceBackups;
}

namespace orvane::gui {

struct DesktopContext {
    Prompter* prompter = nullptr;
    SettingsStore* settings = nullptr;
    // The protocol's pauses (the firmware update's 7 seconds, the session windows' and the
    // book commands' pauses); nullptr: real time.
    Sleeper* sleeper = nullptr;
    std::string installFolder = ".";
    DeviceCalls calls = DefaultDeviceCalls();
    // Asks one device for its report (a standard printer's state; supplies, counters and
    // alerts of every kind); empty: AskPrinter.
    PrinterAsker askPrinter;
    // The LAN discovery module (Search All Devices).
    WirescanModule* wirescan = &systemWirescan();
    // Shows the user guide at an address (the application: the guide's own window).
    std::function<bool(const QUrl&)> openUrl;
    std::string productVersion;
    MenuTexts menuTexts;
    // The LDAP servers' passwords at rest (null: sealed passwords cannot be read or written).
    SecretSealer* sealer = nullptr;
    // Opens a device's page (its address followed by path) in its web window; empty:
    // OpenDeviceWebPage.
    std::function<void(const std::string& ip, const std::string& path)> openDevicePage;
    // Where every write of a book or of the copier profile saves what the device held first
    // (made by the application for the run; its MAC lookup may be called from any thread).
    // Null: no backups, and the restore window lists none.
    const DeviceBackups* backups = nullptr;
    // Shows a line in the main window's status bar (what a command did); empty without one.
    std::function<void(const std::string& text)> showStatus;
    // The main window was closed while a write to a device ran: the program ends once it has
    // ended, and the session windows say so meanwhile.
    bool closeAfterWrites = false;
};

}  // namespace orvane::gui
