// The book commands' services on the desktop: every session operation runs behind a session
// window of its own (CSessionDlg, modal over the window that is active), the messages come
// through the desktop's Prompter, and the protocol's pauses are taken on the user-interface
// thread with the windows painting and the user's input held back. Every write saves its
// backup first through the context's DeviceBackups.
#pragma once

#include "core/BookServices.h"
#include "gui/app/DesktopContext.h"

#include <optional>
#include <string>

namespace orvane::gui {

// Waits with the event loop running (no user input): the windows repaint, timers run.
class UiSleeper : public Sleeper {
public:
    void sleepSeconds(unsigned seconds) override;
};

class DesktopBookServices {
public:
    explicit DesktopBookServices(DesktopContext& context);
    DesktopBookServices(const DesktopBookServices&) = delete;
    DesktopBookServices& operator=(const DesktopBookServices&) = delete;
    const BookServices& services() const { return m_services; }

private:
    UiSleeper m_sleeper;
    BookServices m_services;
};

// The file of an address-book or phone-book command: an open dialog, or a save dialog whose
// path takes the chosen filter's extension (TextExportPath). Nothing when cancelled.
std::optional<std::string> ChooseBookTextFile(DesktopContext& context, bool save);

// Opens the device's page (its address followed by path) in its web window, after an import.
void OpenBookPage(DesktopContext& context, const std::string& ip, const char* path);

}  // namespace orvane::gui
