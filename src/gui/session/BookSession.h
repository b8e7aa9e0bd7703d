// The book commands' services on the desktop: every session operation runs behind a session
// window of its own (CSessionDlg, modal over the window that is active), the messages come
// through the desktop's Prompter, and the protocol's pauses are taken on the user-interface
// thread with the windows painting and the user's input held back. Every write saves its
// backup first through the context's DeviceBackups.
#pragma once

#include "core/session/BookServices.h"
#include "gui/app/DesktopContext.h"

#include <optional>
#include <string>

namespace orvane::gui {

// The protocol's pauses between two steps of a command: a small window over the active one
// says "Waiting 2 seconds before the next step ..." while the event loop runs (the windows
// repaint, timers run); being modal, it keeps the other windows from starting a command
// meanwhile. It cannot be closed: the pause belongs to a read or a write under way. Called on
// another thread (a session's own pauses) it simply waits there.
class UiSleeper : public Sleeper {
public:
    // msPerSecond: the length of one second of a pause (tests shorten it).
    explicit UiSleeper(int msPerSecond = 1000) : m_msPerSecond(msPerSecond) {}
    void sleepSeconds(unsigned seconds) override;

private:
    int m_msPerSecond;
};

// The object name of the pause window.
constexpr const char* PAUSE_WINDOW_NAME = "pauseWindow";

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

// After an export: "Exported 12 entries and 2 groups to /home/.../frontdesk.csv" in the main
// window's status bar (what is the count text of what was written).
void ShowExported(DesktopContext& context, const std::string& what, const std::string& path);

// Opens the device's page (its address followed by path) in its web window, after an import.
void OpenBookPage(DesktopContext& context, const std::string& ip, const char* path);

}  // namespace orvane::gui
