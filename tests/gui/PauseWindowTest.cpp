// The desktop's waits: the protocol's pauses (a window over the active one says what is waited
// for, the windows keep painting and their timers run, the pause cannot be cut short) and the
// note of a device call that takes its time.
#include "GuiFixture.h"

#include "gui/app/RunOffThread.h"
#include "gui/session/BookSession.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

using namespace guitest;
using namespace orvane;

using PauseWindow = DesktopTest;

TEST_F(PauseWindow, SaysWhatItWaitsForKeepsTheWindowsPaintingAndCannotBeClosed) {
    open();
    gui::UiSleeper sleeper(40);  // 40 ms for each of the protocol's seconds
    struct Case {
        unsigned seconds;
        const char* text;
    } cases[] = {
        {2, "Waiting 2 seconds before the next step ..."},
        {1, "Waiting 1 second before the next step ..."},
    };
    for (const Case& c : cases) {
        QString shown;
        bool modal = false, stayed = false;
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        whenModal(QLatin1String(gui::PAUSE_WINDOW_NAME), [&](QWidget* w) {
            shown = w->findChild<QLabel*>("pauseText")->text();
            modal = w->isModal();
            QTest::keyClick(w, Qt::Key_Escape);  // neither Esc nor the close box ends the pause
            w->close();
            stayed = w->isVisible();
        });
        QElapsedTimer t;
        t.start();
        sleeper.sleepSeconds(c.seconds);
        EXPECT_GE(t.elapsed(), 40 * c.seconds - 5);
        EXPECT_EQ(shown.toStdString(), c.text);
        EXPECT_TRUE(modal);
        EXPECT_TRUE(stayed);
        EXPECT_GE(ticks, 3);  // the event loop ran throughout
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

namespace {

QWidget* waitNote() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(gui::WAIT_NOTE_NAME) && w->isVisible())
            return w;
    return nullptr;
}

}  // namespace

// A call off the thread that takes longer than half a second says what it waits for, without
// taking the keyboard; a quick one shows nothing; the note goes with the call.
TEST_F(PauseWindow, ACallThatTakesItsTimeSaysWhatItWaitsFor) {
    open();
    QString seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (QWidget* w = waitNote())
            seen = w->findChild<QLabel*>("waitText")->text();
    });
    look.start(10);
    const int r = gui::RunOffThread(
        [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(gui::WAIT_NOTE_DELAY_MS + 300));
            return 7;
        },
        gui::WaitingForDeviceText("127.23.0.20"));
    EXPECT_EQ(r, 7);
    EXPECT_EQ(seen.toStdString(), "Waiting for 127.23.0.20 to answer ...");
    EXPECT_EQ(waitNote(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    seen.clear();
    gui::RunOffThread([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); },
                      gui::WaitingForDeviceText("127.23.0.20"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());
}
