// The protocol's pauses on the desktop: a window over the active one says what is waited for,
// the windows keep painting and their timers run, and the pause cannot be cut short.
#include "GuiFixture.h"

#include "gui/session/BookSession.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>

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
