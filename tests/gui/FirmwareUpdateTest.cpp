// The firmware update command against simulated devices: from the Tools menu and the device's
// context menu, the file dialog, the update's messages in its order, the session for the
// settings image, and the progress window, which names each component and keeps painting while
// the worker waits. The 7-second pauses go through the Sleeper seam.
#include "GuiFixture.h"

#include "ServicePackBuilder.h"
#include "core/firmware/FirmwareUpdate.h"
#include "devxfer.h"
#include "gui/firmware/FirmwareUpdateDlg.h"
#include "mfpsim/Fleet.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTest>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

using namespace guitest;
using namespace orvane;
using testsupport::ServicePackBuilder;

namespace {

// A pause that lasts until the test lets it go.
class GatedSleeper : public Sleeper {
public:
    // Blocks the calling worker until open() is called. The wait gives up the mutex while it
    // blocks, so the test's thread can still call waiting() and open(). The predicate covers
    // spurious wake-ups and an open() that came first.
    void sleepSeconds(unsigned seconds) override {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_requests.push_back(seconds);
        // If the gate is already open, the wait returns without giving up the lock, so waiting()
        // reports true only for a pause that really blocks.
        m_waiting = true;
        m_cv.wait(lock, [this] { return m_open; });
        m_waiting = false;
    }
    bool waiting() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waiting;
    }
    // The gate stays open from here on: later pauses return at once.
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<unsigned> m_requests;
    bool m_waiting = false;
    bool m_open = false;
};

class FirmwareCommand : public DesktopTest {
protected:
    FirmwareCommand() { ctx.sleeper = &sleeper; }

    // One device in the list, selected.
    mfpsim::Device& openWithDevice(mfpsim::DeviceState state = {}) {
        mfpsim::Device& d = fleet.add(std::move(state));
        addRecord(d.address(), "Lobby");
        open();
        view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
        view().SelectRows({1});
        return d;
    }
    std::string pack(const ServicePackBuilder& builder) {
        const std::string path = dir.file("update.spf");
        builder.write(path);
        return path;
    }
    // Records the progress window's step lines and its bar once it shows: caught as it is shown,
    // before its event loop runs, since an update without pauses may end within a poll's interval.
    void watchProgressWindow() {
        watch = std::make_unique<ShowWatch>([this](gui::CFirmwareUpdateDlg* dlg) {
            QObject::connect(dlg, &QDialog::finished, [this, dlg] {
                steps = dlg->ShownTexts();
                components = dlg->ComponentTexts();
                sessionLines = dlg->SessionTexts();
                bar = {dlg->Progress()->value(), dlg->Progress()->maximum()};
            });
        });
    }
    class ShowWatch : public QObject {
    public:
        explicit ShowWatch(std::function<void(gui::CFirmwareUpdateDlg*)> act) : m_act(std::move(act)) {
            qApp->installEventFilter(this);
        }
        ~ShowWatch() override { qApp->removeEventFilter(this); }
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && m_act)
                if (auto* dlg = qobject_cast<gui::CFirmwareUpdateDlg*>(o))
                    std::exchange(m_act, nullptr)(dlg);
            return false;
        }

    private:
        std::function<void(gui::CFirmwareUpdateDlg*)> m_act;
    };
    static std::vector<int32_t> uploadCommands(const mfpsim::Device& d) {
        std::vector<int32_t> out;
        for (const auto& r : d.state().requests)
            if (r.verb == XFER_UPLOAD)
                out.push_back(r.command);
        return out;
    }

    fakes::RecordingSleeper sleeper;
    mfpsim::Fleet fleet;
    QStringList steps, components, sessionLines;
    std::pair<int, int> bar{-1, -1};
    std::unique_ptr<ShowWatch> watch;
};

}  // namespace

TEST_F(FirmwareCommand, FromTheToolsMenuEachComponentGoesOutWithTheSessionForTheSettingsImage) {
    mfpsim::DeviceState state;
    state.identity1 = "SN-0000-0815";
    state.identity2 = "REV-D";
    mfpsim::Device& d = openWithDevice(state);
    ServicePackBuilder builder;
    builder.component(0, 700).component(2, 36864).component(7, 64);
    const std::vector<uint8_t> bytes = builder.bytes();
    prompter.queueFile(pack(builder));
    watchProgressWindow();

    QAction* menuEntry = actionOf(topMenu(MENU_TOOLS), ID_TOOLS_UPDATE_FIRMWARE);
    ASSERT_NE(menuEntry, nullptr);
    ASSERT_TRUE(menuEntry->isEnabled());
    menuEntry->trigger();  // returns once the update has ended

    ASSERT_EQ(prompter.fileChoices().size(), 1u);
    EXPECT_EQ(prompter.fileChoices()[0].title, "Select a firmware file");
    EXPECT_EQ(prompter.fileChoices()[0].filter, "Service Pack (*.spf)|*.spf");
    EXPECT_FALSE(prompter.fileChoices()[0].save);
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{61493});
    EXPECT_EQ(sleeper.requests(), (std::vector<unsigned>{7, 7}));
    // Types 26, 0 and 19 are commands 35, 4 and 42.
    EXPECT_EQ(uploadCommands(d), (std::vector<int32_t>{35, 4, 42}));
    EXPECT_EQ(d.state().sessions.size(), 1u);  // the update's session read the device information
    const std::vector<uint8_t> image = d.state().kept.at(4);
    ASSERT_EQ(image.size(), 36864u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 828), "SN-0000-0815");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()) + 33756), "REV-D");
    EXPECT_EQ(d.state().kept.at(35), std::vector<uint8_t>(bytes.begin() + 38, bytes.begin() + 38 + 700));

    EXPECT_EQ(steps, (QStringList{
                         "Checking the service pack and the device's product...",
                         "Sending component 0, scanner firmware (700 bytes)...",
                         "Sent component 0, scanner firmware",
                         "Sent component 0, scanner firmware; waiting 7 seconds before the next component...",
                         "Reading the device information for component 2, settings image...",
                         "Sending component 2, settings image (36864 bytes)...",
                         "Sent component 2, settings image",
                         "Sent component 2, settings image; waiting 7 seconds before the next component...",
                         "Sending component 7, E1 AME (64 bytes)...",
                         "Sent component 7, E1 AME",
                     }));
    EXPECT_EQ(bar, std::make_pair(3, 3));
    // The line above the step names the component under way, through its pause too.
    EXPECT_EQ(components, (QStringList{"Component 1 of 3: scanner firmware (component 0 of the pack)",
                                       "Component 2 of 3: settings image (component 2 of the pack)",
                                       "Component 3 of 3: E1 AME (component 7 of the pack)"}));
}

TEST_F(FirmwareCommand, ChecksEndTheCommandBeforeAnythingIsSent) {
    mfpsim::Device& d = openWithDevice();
    auto changed = ServicePackBuilder().component(0, 100).bytes();
    changed[50] ^= 0x10;
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t id;
        std::string text;
    };
    const Case cases[] = {
        {changed, 61504, "File format incorrect"},
        {ServicePackBuilder(4502).component(0, 100).bytes(), 0,
         "Product ID error!\nThis service pack is for product 4502; the device reported product 4501."},
    };
    for (const Case& c : cases) {
        fakes::ScriptedPrompter asked;
        ctx.prompter = &asked;
        const std::string path = dir.file("check.spf");
        ServicePackBuilder::writeBytes(path, c.bytes);
        asked.queueFile(path);
        frame->ExecuteCommand(ID_TOOLS_UPDATE_FIRMWARE);
        ASSERT_EQ(asked.messages().size(), 1u) << c.text;
        EXPECT_EQ(asked.messages()[0].stringId, c.id);
        EXPECT_EQ(asked.messages()[0].text, c.text);
    }
    EXPECT_TRUE(uploadCommands(d).empty());
    EXPECT_TRUE(sleeper.requests().empty());
    ctx.prompter = &prompter;
}

TEST_F(FirmwareCommand, TheDevicesContextMenuAsksForAPackAndCancelEndsIt) {
    mfpsim::Device& d = openWithDevice();
    const QPoint at = view().CurrentItemView()->visualRect(view().Model().index(1, 0)).center();
    // The test owns the menu; the submenu and entry found below are used only while it lives.
    std::unique_ptr<QMenu> menu(view().BuildContextMenu(at));
    ASSERT_NE(menu, nullptr);
    QMenu* update = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->menu()->title() == "&Update")
            update = a->menu();
    ASSERT_NE(update, nullptr);
    QAction* entry = actionOf(update, ID_TOOLS_UPDATE_FIRMWARE);
    ASSERT_NE(entry, nullptr);
    entry->trigger();  // the file dialog is cancelled (nothing queued)
    EXPECT_EQ(prompter.fileChoices().size(), 1u);
    EXPECT_TRUE(prompter.messages().empty());
    // The whole request list is empty, not just the uploads: cancelling ends the command before
    // the device is contacted.
    EXPECT_TRUE(d.state().requests.empty());
}

TEST_F(FirmwareCommand, TheProgressWindowKeepsPaintingAndStaysUpWhileTheWorkerWaits) {
    mfpsim::Device& d = openWithDevice();
    GatedSleeper gate;
    ctx.sleeper = &gate;
    const std::string path = pack(ServicePackBuilder().component(0, 100).component(7, 10));
    gui::CFirmwareUpdateDlg dlg(ctx, d.address(), path, frame.get());

    bool sawPause = false, timerRan = false, stayedUp = false;
    QImage painted;
    QObject::connect(&dlg, &gui::CFirmwareUpdateDlg::progressShown, &dlg, [&](const QString& text) {
        if (!text.contains("waiting 7 seconds"))
            return;
        sawPause = true;
        // The user-interface thread runs while the worker sleeps: a timer fires, the window
        // paints, and Esc and the close box leave it where it is.
        QTimer::singleShot(20, &dlg, [&, text] {
            timerRan = gate.waiting();
            painted = dlg.grab().toImage();
            QTest::keyClick(&dlg, Qt::Key_Escape);
            dlg.close();
            stayedUp = dlg.isVisible() && dlg.Running();
            EXPECT_EQ(dlg.findChild<QLabel*>("firmwareStep")->text(), text);
            // The component that went out is still named above the pause.
            EXPECT_EQ(dlg.findChild<QLabel*>("firmwareComponent")->text(),
                      "Component 1 of 2: scanner firmware (component 0 of the pack)");
            gate.open();
        });
    });
    const firmware::FirmwareUpdateResult r = dlg.DoModal();
    EXPECT_TRUE(sawPause);
    EXPECT_TRUE(timerRan);
    EXPECT_TRUE(stayedUp);
    EXPECT_FALSE(painted.isNull());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(r.complete());
    EXPECT_EQ(r.sent, (std::vector<int>{0, 7}));
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{61493});
    EXPECT_EQ(dlg.findChild<QLabel*>("firmwareTarget")->text().toStdString(),
              "Updating " + d.address() + " from update.spf");
}

TEST_F(FirmwareCommand, ARefusedSessionShowsItsBusyTextAndLeavesTheSettingsImageOut) {
    mfpsim::DeviceState state;
    state.sessionFaults.refuseStep = 1;
    mfpsim::Device& d = openWithDevice(state);
    prompter.queueFile(pack(ServicePackBuilder().component(2, 36864).component(7, 64)));
    watchProgressWindow();
    frame->ExecuteCommand(ID_TOOLS_UPDATE_FIRMWARE);

    // The session's lines showed in the progress window; the busy text it ended in stays up as
    // a message until the user closes it, then the update goes on without component 2.
    const std::string busy = strings().text(61562);
    ASSERT_FALSE(sessionLines.isEmpty());
    EXPECT_TRUE(sessionLines.front().contains(QString::fromStdString(d.address()))) << sessionLines.front().toStdString();
    EXPECT_EQ(sessionLines.back().toStdString(), busy);
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{61562, 61493}));
    EXPECT_EQ(prompter.messages()[0].text, busy);
    EXPECT_EQ(uploadCommands(d), std::vector<int32_t>{42});
    EXPECT_EQ(d.state().kept.count(4), 0u);
    EXPECT_TRUE(steps.contains("Left out component 2, settings image: the device information could not be read"));
    EXPECT_EQ(bar, std::make_pair(2, 2));
}
