// The desktop program's windows in a test: one application object per process (offscreen
// unless a display is given), the seams of tests/support, a main frame with its view over a
// document of the test's own, and helpers that wait for the event loop instead of sleeping.
#pragma once

#include "core/Commands.h"
#include "core/devicelist/TessaryDoc.h"
#include "gui/app/DesktopContext.h"
#include "gui/app/MainFrame.h"
#include "gui/app/StartupWnd.h"
#include "gui/app/WindowMessage.h"
#include "gui/devicelist/TessaryView.h"

#include "FakeServices.h"
#include "ScratchDir.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Outside any namespace: the macro declares the resource initialiser where it stands.
inline void initOrvaneResources() { Q_INIT_RESOURCE(orvane); }

namespace guitest {

inline QApplication& app() {
    static QApplication* instance = [] {
        // Headless, whatever display the machine has; the web window's tests get an Xvfb of
        // their own (run-under-xvfb) and say so.
#ifndef ORVANE_TEST_ON_DISPLAY
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "gui_test";
        static char* argv[] = {name, nullptr};
        auto* a = new QApplication(argc, argv);
        initOrvaneResources();
        return a;
    }();
    return *instance;
}

// Runs the event loop until condition holds or timeoutMs passed; returns whether it held.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Once a modal window is up, hands it to act (from inside its own event loop).
inline void whenModal(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            act(w);
        }
    });
    poll->start();
}

// The same for the modal window with this object name (its number), which may open above
// another modal window.
inline void whenModal(const QString& objectName, std::function<void(QWidget*)> act) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act, objectName] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->objectName() == objectName) {
            poll->stop();
            poll->deleteLater();
            act(w);
        }
    });
    poll->start();
}

// "32773,32801,-,[...]" of a menu: command numbers, "-" for separators, "[title]" for popups.
inline std::string shape(const QMenu* menu) {
    std::string s;
    for (QAction* a : menu->actions()) {
        if (!s.empty())
            s += ',';
        if (a->isSeparator())
            s += '-';
        else if (a->menu())
            s += "[" + a->menu()->title().toStdString() + "]";
        else
            s += std::to_string(a->data().toUInt());
    }
    return s;
}

inline QAction* actionOf(const QMenu* menu, uint32_t command) {
    for (QAction* a : menu->actions())
        if (!a->isSeparator() && !a->menu() && a->data().toUInt() == command)
            return a;
    return nullptr;
}

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest() {
        app();
        ctx.prompter = &prompter;
        ctx.settings = &settings;
        ctx.installFolder = dir.str();
        ctx.productVersion = "9.8.7";
        ctx.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        orvane::gui::CStartupWnd::EnableStartupWnd(false);
    }
    ~DesktopTest() override {
        if (frame)
            frame->close();
        frame.reset();
    }

    // A record in the document (before open()).
    orvane::CorvidPtr addRecord(const std::string& ip, const std::string& name = "", int offline = 0) {
        auto r = std::make_shared<orvane::CCorvid>(name, ip, "");
        r->SetOffline(offline);
        doc.Append(r);
        return r;
    }

    void open() {
        frame = std::make_unique<orvane::gui::CMainFrame>(ctx, doc);
        frame->show();
        frame->View()->OnInitialUpdate();
    }

    orvane::gui::CTessaryView& view() { return *frame->View(); }

    // The start-up poll, to its end.
    void poll() {
        bool done = false;
        QObject::connect(frame->View(), &orvane::gui::CTessaryView::startupPollFinished, [&] { done = true; });
        orvane::gui::PostWindowMessage(frame->View(), orvane::WM_STARTUP_POLL);
        ASSERT_TRUE(waitFor([&] { return done; }));
    }

    // One timer pass, to its end and every outcome applied.
    void timerPass() {
        view().OnRefreshTimer();
        ASSERT_TRUE(view().Worker().WaitIdle(20000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void refreshRows(const std::vector<int>& rows) {
        bool done = false;
        auto c = QObject::connect(frame->View(), &orvane::gui::CTessaryView::explicitRefreshFinished, [&] { done = true; });
        view().RefreshItems(rows);
        ASSERT_TRUE(waitFor([&] { return done; }));
        QObject::disconnect(c);
    }

    QMenu* topMenu(int position) const {
        return frame->menuBar()->actions().at(position)->menu();
    }

    int image(int row) { return view().Model().item(row).image; }
    std::string status(int row) { return view().Model().item(row).status.toStdString(); }

    testsupport::ScratchDir dir{"gui"};
    orvane::fakes::ScriptedPrompter prompter;
    orvane::fakes::MemorySettingsStore settings;
    orvane::gui::DesktopContext ctx;
    orvane::CTessaryDoc doc;
    std::unique_ptr<orvane::gui::CMainFrame> frame;
    std::vector<QUrl> opened;
};

}  // namespace guitest
