/*
 * Gives the core's book commands their desktop side: prompter, sleeper, backups and a function
 * that runs each session in a CSessionDlg. The session's context is copied into the window before
 * it runs and copied back afterwards, whatever the outcome. The two free functions choose a text
 * file and open a device's page.
 */
#include "gui/session/BookSession.h"

#include "core/session/SessionContext.h"
#include "gui/devicelist/DeviceWebDlg.h"
#include "gui/session/SessionDlg.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

namespace orvane::gui {

void UiSleeper::sleepSeconds(unsigned seconds) {
    QEventLoop loop;
    // Set before the loop starts but able to fire only inside it; with 0 seconds it fires as soon
    // as the loop runs.
    QTimer::singleShot(static_cast<int>(seconds) * 1000, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
}

DesktopBookServices::DesktopBookServices(DesktopContext& context) {
    m_services.prompter = context.prompter;
    // The fallback is a member of this object, so a copy's services would point into the original.
    m_services.sleeper = context.sleeper ? context.sleeper : &m_sleeper;
    m_services.backups = context.backups;
    m_services.runSession = [&context](SessionContext& session) {
        // A modal window that is already open, such as the profile window, is taken first, so the
        // session window lies over it.
        QWidget* parent = QApplication::activeModalWidget();
        if (!parent)
            parent = QApplication::activeWindow();
        CSessionDlg dlg(context, session.deviceAddress, session.port, session.operation, session.quiet != 0, parent);
        // The window owns the context it runs: the records to send go in, the records read and
        // the completion flag come back.
        dlg.Context() = session;
        dlg.DoModal();
        session = dlg.Context();
        return session.completed != 0;
    };
}

std::optional<std::string> ChooseBookTextFile(DesktopContext& context, bool save) {
    FileChoice choice;
    choice.save = save;
    choice.filter = BOOK_TEXT_FILTERS;
    std::optional<std::string> chosen = context.prompter->chooseFile(choice);
    if (!chosen || !save)
        return chosen;
    return TextExportPath(*chosen, choice.selectedFilter);
}

void OpenBookPage(DesktopContext& context, const std::string& ip, const char* path) {
    if (context.openDevicePage)
        context.openDevicePage(ip, path);
    else
        OpenDeviceWebPage(context, ip, path);
}

}  // namespace orvane::gui
