// The book commands of the desktop in a test: simulated devices in the list, the pauses
// recorded instead of taken, the device pages recorded instead of opened, and a script of
// what the user does in the windows that come up (each step waits for its window, found by
// its number, to be ready).
#pragma once

#include "GuiFixture.h"
#include "SimBooks.h"

#include "core/app/BookResources.h"
#include "gui/addressbook/BookImportDlg.h"
#include "mfpsim/Fleet.h"

#include <QPushButton>
#include <QTest>

#include <deque>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace guitest {

using namespace simbooks;

// What the user does in the windows of one command, step by step. A step runs once the
// active modal window has its number and ready() holds; a window that a failed step leaves
// open is closed after a while, so a test fails instead of hanging.
class WindowScript {
public:
    using Ready = std::function<bool(QWidget*)>;
    using Act = std::function<void(QWidget*)>;

    WindowScript() {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { step(); });
        m_poll.start();
        m_clock.start();
    }
    ~WindowScript() { m_poll.stop(); }

    void then(uint32_t window, Ready ready, Act act) { m_steps.push_back({window, std::move(ready), std::move(act)}); }
    void then(uint32_t window, Act act) {
        then(window, [](QWidget*) { return true; }, std::move(act));
    }
    bool done() const { return m_steps.empty(); }
    bool timedOut() const { return m_timedOut; }

private:
    struct Step {
        uint32_t window;
        Ready ready;
        Act act;
    };
    void step() {
        QWidget* w = QApplication::activeModalWidget();
        if (!m_steps.empty() && w && w->objectName() == QString::number(m_steps.front().window) &&
            m_steps.front().ready(w)) {
            Step s = std::move(m_steps.front());
            m_steps.pop_front();
            m_clock.restart();
            s.act(w);
            return;
        }
        if (w && m_clock.elapsed() > 30000) {
            m_timedOut = true;
            if (auto* d = qobject_cast<QDialog*>(w))
                d->done(QDialog::Rejected);
            m_clock.restart();
        }
    }
    std::deque<Step> m_steps;
    QTimer m_poll;
    QElapsedTimer m_clock;
    bool m_timedOut = false;
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class BookTest : public DesktopTest {
protected:
    BookTest() {
        ctx.sleeper = &sleeper;
        ctx.openDevicePage = [this](const std::string& ip, const std::string& path) { pages.push_back(ip + path); };
    }

    // A simulated device in the document (before open()).
    mfpsim::Device& device(mfpsim::DeviceState state = {}) {
        mfpsim::Device& d = fleet.add(std::move(state));
        addRecord(d.address(), d.state().name);
        return d;
    }
    // A device in the document at an address where nothing answers: the session's product
    // check fails at once (61588).
    std::string silentDevice() {
        const std::string ip = mfpsim::findFreeLoopbackAddress(7777);
        addRecord(ip, "Gone");
        return ip;
    }
    // The list with an item for every device of the document.
    void openWithItems() {
        open();
        for (const orvane::CorvidPtr& r : doc.List())
            view().InsertDeviceItem(r, orvane::IMAGE_ONLINE);
    }
    // Selects the item of the document's i-th device (from 0).
    void selectDevice(size_t i) { view().SelectRows({static_cast<int>(i) + 1}); }

    // Runs a command with the script's steps; fails when a step was left or a window hung.
    void run(uint32_t command, WindowScript& script) {
        frame->ExecuteCommand(command);
        EXPECT_TRUE(script.done()) << "a window of the script did not come";
        EXPECT_FALSE(script.timedOut()) << "a window was left open";
    }
    void run(uint32_t command) {
        WindowScript none;
        run(command, none);
    }

    static orvane::gui::CBookImportDlg* importWindow(QWidget* w) {
        return qobject_cast<orvane::gui::CBookImportDlg*>(w);
    }
    // Ready once the window's list holds n rows.
    static WindowScript::Ready rows(int n) {
        return [n](QWidget* w) { return importWindow(w) && importWindow(w)->List()->topLevelItemCount() == n; };
    }
    static void selectAll(QWidget* w) { QTest::keyClick(importWindow(w)->List(), Qt::Key_A, Qt::ControlModifier); }
    static void selectRows(QWidget* w, const std::vector<int>& rows) {
        QTreeWidget* list = importWindow(w)->List();
        list->clearSelection();
        for (int r : rows)
            list->topLevelItem(r)->setSelected(true);
    }
    static void ok(QWidget* w) { importWindow(w)->OkButton()->click(); }
    static void cancel(QWidget* w) { w->findChild<QPushButton*>("2")->click(); }
    static std::string planText(QWidget* w) { return importWindow(w)->PlanText()->text().toStdString(); }

    std::vector<uint32_t> messageIds() const { return prompter.messageIds(); }

    orvane::fakes::RecordingSleeper sleeper;
    std::vector<std::string> pages;
    mfpsim::Fleet fleet;
};

}  // namespace guitest
