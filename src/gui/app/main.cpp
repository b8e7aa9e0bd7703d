// orvane: the desktop program.
#include "gui/app/FirstPaintReport.h"
#include "gui/app/MainFrame.h"
#include "gui/app/RunOffThread.h"
#include "gui/app/TessaryApp.h"
#include "gui/devicelist/DeviceWebDlg.h"
#include "gui/devicelist/TessaryView.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTimer>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// --report-first-paint: the first paint of the main window prints the time since the
// process started and the resident memory then, and ends the run.
class FirstPaintReporter : public QObject {
public:
    explicit FirstPaintReporter(QElapsedTimer started) : m_started(started) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && !m_done && widget && widget->window()->inherits("QMainWindow")) {
            m_done = true;
            orvane::gui::PrintFirstPaint(m_started.elapsed());
            QTimer::singleShot(0, qApp, [] { QApplication::exit(0); });
        }
        return false;
    }

private:
    QElapsedTimer m_started;
    bool m_done = false;
};

// The options QApplication takes out of the command line before ours are parsed.
bool namesWindowSystemOption(int argc, char** argv) {
    static const char* const kOptions[] = {"platform", "platformpluginpath", "platformtheme", "plugin", "display",
                                           "qwindowgeometry", "geometry", "qwindowicon", "qwindowtitle", "title",
                                           "reverse", "session", "style", "stylesheet", "widgetcount", "name",
                                           "qmljsdebugger", "nograb", "dograb", "sync", "visual", "ncols", "cmap"};
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        word.erase(0, word.find_first_not_of('-'));
        word = word.substr(0, word.find('='));
        for (const char* option : kOptions)
            if (word == option)
                return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer started;
    started.start();
    orvane::platform::InitApplicationIdentity();
    // The web view shares its rendering context with the windows; Qt wants this before the
    // application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The web engine's sandbox cannot run as root (an administrator's session, a container):
    // only then is it turned off, and the first device web window says so.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        orvane::gui::SetWebSandboxOffAsRoot(true);
    }
    std::string output;
    int exitCode = 0;
    // --help and --version are answered before anything needs a display (a shell over ssh, a
    // package build, a man page writer). Without them, or when the parse fails on one of Qt's
    // own options (-platform, -style), the window system's application parses again below.
    {
        QCoreApplication early(argc, argv);
        if (!orvane::gui::ParseCommandLine(QCoreApplication::arguments(), &output, &exitCode) &&
            (exitCode == 0 || !namesWindowSystemOption(argc, argv))) {
            std::fputs(output.c_str(), exitCode == 0 ? stdout : stderr);
            return exitCode;
        }
    }
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(orvane);

    std::optional<orvane::gui::AppOptions> options =
        orvane::gui::ParseCommandLine(QCoreApplication::arguments(), &output, &exitCode);
    if (!options) {
        std::fputs(output.c_str(), exitCode == 0 ? stdout : stderr);
        return exitCode;
    }
    orvane::gui::CTessaryApp tessary(*options);
    FirstPaintReporter reporter(started);
    if (options->reportFirstPaint)
        app.installEventFilter(&reporter);
    if (!tessary.InitInstance())
        return tessary.ExitCode();
    int code = app.exec();
    if (options->reportFirstPaint)
        tessary.MainFrame()->close();
    tessary.ExitInstance();
    // A refresh pass that waits for a silent device is not waited for: the list and the
    // settings are written, so the run may end under it.
    orvane::gui::CMainFrame* frame = tessary.MainFrame();
    // Nor is a device check that the user abandoned (it ends within its own bounds).
    if ((frame && !frame->View()->Worker().WaitIdle(1000)) || orvane::gui::AbandonableCallsRunning() > 0) {
        std::fflush(nullptr);
        ::_exit(code);
    }
    return code;
}
