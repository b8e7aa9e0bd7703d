// The application: the language pack, the single instance, the settings and the installation
// folder, the document with its device list, the main window. main() makes one and runs it.
#pragma once

#include "core/backup/DeviceBackups.h"
#include "core/devicelist/TessaryDoc.h"
#include "gui/app/DesktopContext.h"
#include "gui/app/QtPrompter.h"
#include "platform/Secrets.h"
#include "platform/Settings.h"
#include "platform/SingleInstance.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace orvane::gui {

class CMainFrame;

struct AppOptions {
    std::string installPath;     // --install-path: for this run only
    bool startupWindow = true;   // --no-startup-window, --embedding, --automation turn it off
    bool reportFirstPaint = false;  // --report-first-paint: print the time to the first paint and quit
};

// Parses the program's command line; nothing on a usage error (the text in *error), which
// also covers --help and --version (then *error holds what to print and *exitCode is 0).
std::optional<AppOptions> ParseCommandLine(const QStringList& arguments, std::string* output, int* exitCode);

// The MAC text of the document's device at an address (its first record's), empty when none
// has one: the backups' device folders. Safe to call from any thread while doc lives.
MacLookup DocumentMacLookup(const CTessaryDoc& doc);

class CTessaryApp {
public:
    CTessaryApp(AppOptions options, Prompter* prompter = nullptr);
    ~CTessaryApp();

    // Everything up to the shown main window. False when this run ends at once; the exit
    // code is then ExitCode() (0 when another instance runs and was asked to raise its window).
    bool InitInstance();
    int ExitInstance();
    int ExitCode() const { return m_exitCode; }

    CMainFrame* MainFrame() const { return m_frame.get(); }
    CTessaryDoc& Document() { return m_doc; }
    DesktopContext& Context() { return m_ctx; }
    platform::QtSettingsStore& Settings() { return *m_settings; }

private:
    AppOptions m_options;
    QtPrompter m_qtPrompter;
    std::unique_ptr<platform::QtSettingsStore> m_settings;
    std::unique_ptr<platform::SodiumSecretSealer> m_sealer;
    std::unique_ptr<platform::SingleInstance> m_hInstanceMutex;
    DesktopContext m_ctx;
    CTessaryDoc m_doc;
    std::unique_ptr<DeviceBackups> m_backups;  // the run's backups; the device folders by the document's MACs
    std::unique_ptr<CMainFrame> m_frame;
    int m_exitCode = 0;
};

}  // namespace orvane::gui
