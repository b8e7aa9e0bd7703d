// The session window (dialog 171): a small modal window over the session runner. Shown, it
// starts the session's worker; the worker's progress arrives as queued calls and becomes the
// window's text; the busy text stays until the user closes the window; Esc and the close box
// cancel through the runner's cancel path; the retry question comes through the Prompter.
#pragma once

#include "core/Commands.h"
#include "core/session/SessionRunner.h"
#include "gui/app/DesktopContext.h"
#include "gui/app/WindowMessage.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QPlainTextEdit;

namespace orvane::gui {

// The progress message of the session window; its events arrive as queued calls.
constexpr uint32_t WM_SESSION_PROGRESS = WM_USER + 102;  // 1126

class CSessionDlg : public QDialog {
    Q_OBJECT
public:
    CSessionDlg(DesktopContext& context, const std::string& address, int port, int operation, bool quiet,
                QWidget* parent = nullptr);
    ~CSessionDlg() override;

    // The context the caller fills before DoModal and reads after it.
    SessionContext& Context() { return *m_context; }
    // Shows the window and runs the session; returns when the window closes (0 when the
    // session did not start, else the window's result). The completion flag says the rest.
    int DoModal();
    SessionOutcome Outcome() const { return m_outcome; }

    // Every text the window showed, in order (for tests).
    QStringList ShownTexts() const { return m_shown; }
    // The program waits for the write under way before it ends: the window says so under its
    // progress text (also called when the main window is closed while this window is open).
    void ShowClosePending();

    void reject() override;  // Esc, the close box, the hidden Cancel button
    void accept() override;  // the hidden OK button does nothing

signals:
    void progressShown(const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    class Sink;
    void OnSessionProgress(const ProgressEvent& event);
    void CloseWindow();
    void ShowText(const QString& progress);

    DesktopContext& m_ctx;
    std::unique_ptr<SessionContext> m_context;
    std::unique_ptr<Sink> m_sink;
    ThreadSleeper m_sleeper;
    UiChannelPtr m_channel;
    std::unique_ptr<SessionRunner> m_runner;
    SessionOutcome m_outcome;
    QPlainTextEdit* m_text;
    QStringList m_shown;
    QString m_progress;  // the progress text shown now
    bool m_closing = false;
};

}  // namespace orvane::gui
