/*
 * Connects the core's book commands to the desktop: a command gets a BookServices whose runSession
 * callback copies its session into a new modal window, runs it and copies it back, and whose
 * sleeper pauses between steps. The remaining functions are the shared ends of a command: choosing
 * the file, reporting the export and opening the page.
 */
#include "gui/session/BookSession.h"

#include "core/session/SessionContext.h"
#include "gui/devicelist/DeviceWebDlg.h"
#include "gui/session/SessionDlg.h"

#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "core/backup/DeviceBackups.h"
#include "gui/app/QtPrompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

namespace orvane::gui {

namespace {

// The pause window: the text and nothing to press; Esc and the close box do nothing.
class CPauseWnd : public QDialog {
public:
    CPauseWnd(const QString& text, QWidget* parent) : QDialog(parent) {
        setObjectName(QLatin1String(PAUSE_WINDOW_NAME));
        setWindowTitle(fromLocal(MainWindowTitle(strings())));
        // CustomizeWindowHint drops the default title-bar buttons, so just the title is left.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("pauseText"));
        label->setTextFormat(Qt::PlainText);
        layout->addWidget(label);
        // The wider of title and text decides: a 180-pixel label asks for 220, but a title needing
        // 260 gives 260.
        setMinimumWidth(std::max(MessageBoxTitleWidth(*this), label->sizeHint().width() + 40));
    }
    void reject() override {}

protected:
    // Requests from the window system arrive here and not as Esc, so they are refused separately.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

}  // namespace

void UiSleeper::sleepSeconds(unsigned seconds) {
    if (seconds == 0)
        return;
    // A worker's pause (a session's own, run with the context's sleeper) has no window to show.
    if (QThread::currentThread() != qApp->thread()) {
        // Widened before multiplying, so a long pause does not wrap in 32 bits; 2 seconds at 1000
        // give 2000 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long long>(seconds) * m_msPerSecond));
        return;
    }
    // An open dialog comes before the active window, so that the pause lies over the dialog whose
    // command is running.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    const std::string span = CountText(seconds, "second", "seconds");
    CPauseWnd window(fromLocal(FormatText(strings().text(IDS_WAITING_NEXT_STEP), span)), parent);
    QEventLoop loop;
    // The timer can be armed before exec() because it fires only from a running event loop; having
    // the loop as receiver ties it to the loop's lifetime.
    QTimer::singleShot(static_cast<int>(seconds) * m_msPerSecond, &loop, &QEventLoop::quit);
    // Override cursors stack, so this needs the matching restore below.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    window.show();
    loop.exec();
    window.hide();
    QApplication::restoreOverrideCursor();
}

// The services keep a pointer to this object's own sleeper when the context has none, and the
// callback holds the context by reference. This is why the class cannot be copied and why the
// context must outlive it.
DesktopBookServices::DesktopBookServices(DesktopContext& context) {
    m_services.prompter = context.prompter;
    m_services.sleeper = context.sleeper ? context.sleeper : &m_sleeper;
    m_services.backups = context.backups;
    m_services.runSession = [&context](SessionContext& session) {
        QWidget* parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
        CSessionDlg dlg(context, session.deviceAddress, session.port, session.operation, session.quiet != 0, parent);
        // The window owns the context it runs: the records to send go in, the records read and
        // the completion flag come back.
        dlg.Context() = session;
        dlg.DoModal();
        session = dlg.Context();
        // Success is the session's completion flag. The window's result is dropped, since it only
        // tells how the window ended.
        return session.completed != 0;
    };
}

std::optional<std::string> ChooseBookTextFile(DesktopContext& context, bool save) {
    FileChoice choice;
    choice.save = save;
    choice.filter = BOOK_TEXT_FILTERS;
    std::optional<std::string> chosen = context.prompter->chooseFile(choice);
    // A path to open is returned untouched. For a save, selectedFilter is read after the dialog
    // has run, as it depends on the user's choice there.
    if (!chosen || !save)
        return chosen;
    return TextExportPath(*chosen, choice.selectedFilter);
}

void ShowExported(DesktopContext& context, const std::string& what, const std::string& path) {
    if (context.showStatus)
        context.showStatus(FillText(strings().text(IDS_EXPORTED_TO), {what, path}));
}

// The context's own page opener goes first; the web window is used when none is set.
void OpenBookPage(DesktopContext& context, const std::string& ip, const char* path) {
    if (context.openDevicePage)
        context.openDevicePage(ip, path);
    else
        OpenDeviceWebPage(context, ip, path);
}

}  // namespace orvane::gui
