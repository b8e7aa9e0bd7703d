// Closing the main window while a write to a device runs: the write goes to its end, the
// session window says that the program closes after it, and then the window closes.
#include "BookFixture.h"

#include "AddressBookRows.h"
#include "core/session/DeviceWrites.h"
#include "core/addressbook/AddressBookCommands.h"
#include "gui/session/SessionDlg.h"

#include <QPlainTextEdit>

#include <atomic>
#include <chrono>
#include <thread>

using namespace guitest;
using namespace orvane;

namespace {

// The session's pause between the entries and the groups of a write (on the session's
// worker) asks the main window to close, and waits until the user-interface thread has
// handled that, so the close surely comes in the middle of the write.
class ClosingSleeper : public Sleeper {
public:
    explicit ClosingSleeper(QWidget* window) : m_window(window) {}
    void sleepSeconds(unsigned seconds) override {
        m_requests.push_back(seconds);
        if (seconds != 3 || device_writes::Active() == 0 || m_asked)
            return;
        m_asked = true;
        QWidget* window = m_window;
        std::atomic<bool>* handled = &m_handled;
        QStringList* shown = &m_shown;
        QMetaObject::invokeMethod(
            window,
            [window, handled, shown] {
                window->close();
                // What the write's session window shows once the close was asked for.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* session = qobject_cast<gui::CSessionDlg*>(w))
                        *shown = session->ShownTexts();
                *handled = true;
            },
            Qt::QueuedConnection);
        for (int i = 0; i < 5000 && !m_handled; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool asked() const { return m_asked; }
    QStringList shown() const { return m_shown; }
    std::vector<unsigned> m_requests;

private:
    QWidget* m_window;
    std::atomic<bool> m_asked{false};
    std::atomic<bool> m_handled{false};
    QStringList m_shown;
};

class CloseDuringWrite : public BookTest {};

TEST_F(CloseDuringWrite, TheWriteEndsFirstAndTheSessionWindowSaysSo) {
    mfpsim::DeviceState s;
    fillBook(s, 2, {simGroup(1, "Team", {1, 2})});
    mfpsim::Device& d = device(s);
    AddressBookTable t;
    t.rows = {bookrows::entry("aaron", "aaron@example.com", 7)};
    ASSERT_TRUE(WriteAddressBookCsv(t, dir.file("in.csv")).ok());
    openWithItems();
    ClosingSleeper closing(frame.get());
    ctx.sleeper = &closing;
    selectDevice(0);
    prompter.queueFile(dir.file("in.csv"));

    WindowScript script;
    script.then(IDD_ADDRESS_FILE, rows(1), [&](QWidget* w) {
        selectAll(w);
        ok(w);
    });
    run(ID_ADDRESS_IMPORT_FILE, script);
    ASSERT_TRUE(closing.asked());
    EXPECT_TRUE(ctx.closeAfterWrites);
    const QStringList shown = closing.shown();
    EXPECT_TRUE(shown.join("\n").contains("Orvane closes once the write under way has ended."))
        << shown.join("|").toStdString();
    // The write went whole: the entries and the groups.
    const mfpsim::DeviceState after = d.state();
    EXPECT_EQ(after.addressEntries.size(), 3u);
    ASSERT_EQ(after.addressGroups.size(), 1u);

    // Back in the program's own event loop the window closes.
    for (int i = 0; i < 200 && frame->isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(CloseDuringWrite, WithoutAWriteTheWindowClosesAtOnce) {
    openWithItems();
    ASSERT_EQ(device_writes::Active(), 0u);
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(ctx.closeAfterWrites);
}

}  // namespace
