// The status refresh against simulated devices: the start-up poll, the timer's pass with its
// askers, the explicit Refresh, the Refresh Frequency dialog.
#include "DroppingListener.h"
#include "GuiFixture.h"

#include "core/devicelist/InstallPath.h"
#include "core/devicelist/ViewRules.h"
#include "gui/devicelist/DeviceWebDlg.h"
#include "gui/devicelist/RefreshDlg.h"
#include "mfpsim/Fleet.h"

#include <QLineEdit>
#include <QPushButton>

#include <chrono>

using namespace guitest;
using namespace orvane;

namespace {

// A row number in these tests is one more than the record's index, because row 0 is the New Device
// item: devices[0] is doc.List()[0] and appears as row 1.
class Refresh : public DesktopTest {
protected:
    // Devices that answer, with their status words, then one address where nothing listens.
    void fleetOf(const std::vector<int32_t>& statuses, bool withUnreachable = false) {
        for (int32_t s : statuses) {
            mfpsim::DeviceState st;
            st.status = s;
            // The size is read before the push_back, so the first device is named MFP1, and the
            // record order follows the order of the statuses.
            st.name = "MFP" + std::to_string(devices.size() + 1);
            devices.push_back(&fleet.add(st));
            addRecord(devices.back()->address());
        }
        // This address gets a record but no entry in devices, so it is the last row. With 20
        // statuses it is row 21, and devices still holds 20.
        if (withUnreachable)
            addRecord(mfpsim::findFreeLoopbackAddress(7777));
    }
    // Counts the requests the simulated device has logged with verb 2 and command 30. A count of 0
    // shows that the device was left alone, which an empty status text alone could not prove.
    size_t statusQueries(mfpsim::Device& d) {
        size_t n = 0;
        for (const auto& r : d.state().requests)
            n += r.verb == 2 && r.command == 30;
        return n;
    }
    mfpsim::Fleet fleet;
    // Borrowed pointers into fleet. Members are destroyed in reverse order, so the pointers go
    // before the devices they refer to.
    std::vector<mfpsim::Device*> devices;
};

}  // namespace

TEST_F(Refresh, TheStartupPollAddsTheItemsInListOrderAndStartsTheTimer) {
    fleetOf({0, 0}, true);
    doc.List()[1]->SetOffline(1);
    // The setting is in seconds; the timer's interval is checked below in milliseconds, 30
    // becoming 30000.
    settings.writeDword(REG_KEY_LISTVIEWSTATUS, "RefreshTimeInterval", 30);
    // The quiet device-information session, as the device would answer it.
    ctx.calls.readDeviceInfoQuietly = [](const std::string& ip, int, std::vector<uint8_t>& record) {
        // The record is zeroed first, so the name copied to byte 4 is followed by zeros. The six
        // MAC bytes go to offsets 298 to 303 and come out as "A0 A1 A2 A3 A4 A5".
        record.assign(884, 0);
        // The name takes the last part of the address: one ending in ".5" gives "Dev 5".
        const std::string name = "Dev " + ip.substr(ip.rfind('.') + 1);
        std::copy(name.begin(), name.end(), record.begin() + 4);
        for (int i = 0; i < 6; ++i)
            record[298 + static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
        return true;
    };
    open();
    EXPECT_EQ(view().Model().count(), 1);  // nothing before the poll
    EXPECT_FALSE(view().RefreshTimer().isActive());
    poll();
    ASSERT_EQ(view().Model().count(), 4);
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(view().Model().item(r).ip.toStdString(), doc.List()[static_cast<size_t>(r - 1)]->GetIPAddress());
    EXPECT_EQ(image(1), IMAGE_ONLINE);
    EXPECT_EQ(view().Model().item(1).mac, "A0 A1 A2 A3 A4 A5");
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // address part open.
    EXPECT_EQ(doc.List()[0]->GetDeviceName().rfind("Dev ", 0), 0u);
    EXPECT_EQ(image(2), IMAGE_OFFLINE);  // off-line: not asked
    EXPECT_EQ(image(3), IMAGE_OFFLINE);  // no answer to the product check
    EXPECT_EQ(status(1), "");
    EXPECT_TRUE(view().RefreshTimer().isActive());
    EXPECT_EQ(view().RefreshTimer().interval(), 30000);
    EXPECT_EQ(statusQueries(*devices[1]), 0u);
}

TEST_F(Refresh, TheStartupPollReadsNameAndMacThroughTheQuietSession) {
    mfpsim::DeviceState st;
    st.name = "Reception";
    // Set without separators; the row shows it below in pairs, "00 A1 B2 C3 D4 E5".
    st.mac = "00A1B2C3D4E5";
    devices.push_back(&fleet.add(st));
    addRecord(devices.back()->address());
    // A device whose product check answers but whose management port does not.
    mfpsim::FleetOptions elsewhere;
    // The port is an option of a whole fleet, so the device without a session needs a fleet of its
    // own.
    elsewhere.managementPort = 5549;
    mfpsim::Fleet other(elsewhere);
    mfpsim::Device& noSession = other.add();
    addRecord(noSession.address());
    open();
    poll();
    EXPECT_EQ(image(1), IMAGE_ONLINE);
    EXPECT_EQ(doc.List()[0]->GetDeviceName(), "Reception");
    EXPECT_EQ(view().Model().item(1).mac, "00 A1 B2 C3 D4 E5");
    EXPECT_EQ(view().Model().item(1).label.toStdString(), "Reception\n(" + devices[0]->address() + ")");
    EXPECT_EQ(image(2), IMAGE_OFFLINE);
    EXPECT_TRUE(prompter.messages().empty());  // quiet: no retry question
}

// One mapping of the status word for the pass and the explicit refresh alike.
TEST_F(Refresh, Status9IsCopyingAfterAPassAndAfterAnExplicitRefresh) {
    fleetOf({9, 8});
    open();
    poll();
    view().SelectRows({0});
    timerPass();
    EXPECT_EQ(image(1), IMAGE_ONLINE);
    EXPECT_EQ(status(1), "Copying");
    EXPECT_EQ(status(2), "Idle");
    refreshRows({1});
    EXPECT_EQ(status(1), "Copying");
    EXPECT_EQ(doc.List()[0]->GetDeviceName(), "MFP1");  // the device information came along
    EXPECT_EQ(view().Model().item(1).mac, "001122334455");
    EXPECT_TRUE(view().RefreshTimer().isActive());  // started again
}

TEST_F(Refresh, TheTimerNeverTouchesASelectedDeviceButRefreshDoes) {
    fleetOf({1, 16});
    open();
    poll();
    // Row 1 is the device with status 1. The other one, with status 16, stays unselected and shows
    // that the pass really ran.
    view().SelectRows({1});
    ASSERT_EQ(image(1), IMAGE_ONLINE);  // the start-up poll read its information
    timerPass();
    EXPECT_EQ(status(1), "");  // as the start-up poll left it
    EXPECT_EQ(statusQueries(*devices[0]), 0u);
    EXPECT_EQ(status(2), "Printing");
    frame->ExecuteCommand(ID_REFRESH);
    // The command only starts the refresh, so the results may be read once it is no longer
    // running.
    ASSERT_TRUE(waitFor([&] { return !view().ExplicitRefreshRunning(); }));
    EXPECT_EQ(image(1), IMAGE_ONLINE);
    EXPECT_EQ(status(1), "Copying");
}

TEST_F(Refresh, EightAskersAskEveryDeviceOnceAndASilentOneShowsCannotConnect) {
    // Twenty devices for eight askers, so the askers have to share the list. Exactly one query per
    // device rules out both a device asked twice and one passed over.
    std::vector<int32_t> statuses(20, 0);
    fleetOf(statuses, true);
    open();
    poll();
    view().SelectRows({0});
    view().SetAskers(8);
    timerPass();
    for (mfpsim::Device* d : devices)
        EXPECT_EQ(statusQueries(*d), 1u) << d->address();
    for (int r = 1; r <= 20; ++r)
        EXPECT_EQ(status(r), "Idle") << r;
    EXPECT_EQ(image(21), IMAGE_CANNOT_CONNECT);
    // The unreachable record is in this list too, so a device that could not be reached must also
    // come back to the waiting state.
    for (const CorvidPtr& rec : doc.List())
        EXPECT_EQ(rec->m_nPollState.load(), POLL_STATE_WAITING);
}

TEST_F(Refresh, OffLineDevicesAreSkippedAndTheirTextCleared) {
    fleetOf({1});
    open();
    poll();
    view().SelectRows({0});
    // The text is planted so that the empty status below can come only from the pass clearing it.
    view().Model().setStatus(1, "stale");
    doc.List()[0]->SetOffline(1);
    timerPass();
    EXPECT_EQ(status(1), "");
    EXPECT_EQ(statusQueries(*devices[0]), 0u);
}

TEST_F(Refresh, RefreshOnNewDeviceAloneChangesNothingAndTheTimerGoesOn) {
    fleetOf({1});
    open();
    poll();
    view().SelectRows({0});
    // New Device has no record to ask. The refresh must still end, leave the unselected device
    // unasked and have the timer running.
    frame->ExecuteCommand(ID_REFRESH);
    ASSERT_TRUE(waitFor([&] { return !view().ExplicitRefreshRunning(); }));
    EXPECT_EQ(status(1), "");
    EXPECT_EQ(statusQueries(*devices[0]), 0u);
    EXPECT_TRUE(view().RefreshTimer().isActive());
}

TEST_F(Refresh, AnExplicitRefreshOfASilentDeviceLeavesTheWindowAnswering) {
    mfpsim::DeviceState st;
    st.faults.stall = true;  // accepts, never answers
    mfpsim::Device& silent = fleet.add(st);
    addRecord(silent.address());
    open();
    // The row is put in by hand, without the start-up poll, and as online, so that the later
    // "cannot connect" image is a visible change.
    view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
    view().RefreshItems({1});
    // The command returned at once; the window handles events while the device is asked.
    bool handled = false;
    // A zero timer fires only when the event loop runs, so handled turns true only if the window
    // still processes events. The next check shows the refresh was unfinished at that point.
    QTimer::singleShot(0, [&] { handled = true; });
    EXPECT_TRUE(waitFor([&] { return handled; }, 2000));
    EXPECT_TRUE(view().ExplicitRefreshRunning());
    fleet.stop();  // the device goes away: the refresh ends with "cannot connect"
    ASSERT_TRUE(waitFor([&] { return !view().ExplicitRefreshRunning(); }, 20000));
    EXPECT_EQ(image(1), IMAGE_CANNOT_CONNECT);
}

// Each device's turn in the start-up poll, the timer's pass and the explicit refresh ends at
// the setting DeviceTimeout (1 s here), however long its waits would be (60 s for a reply, 5 s
// for a connect): such a device shows as not answering, and the others are on time.
TEST_F(Refresh, ADeviceOverItsTurnsBoundCountsAsNotAnswering) {
    settings.writeDword(REG_KEY_REFRESH, REG_VALUE_DEVICE_TIMEOUT, 1);
    fleetOf({16});
    mfpsim::DeviceState st;
    st.faults.stall = true;  // takes the query and says nothing
    mfpsim::Device& stalled = fleet.add(st);
    addRecord(stalled.address());
    testpeer::DroppingListener dropping;  // the connect is never answered
    addRecord(dropping.address());
    fleetOf({1});
    open();
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    poll();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_EQ(image(1), IMAGE_ONLINE);
    EXPECT_EQ(image(2), IMAGE_OFFLINE);
    EXPECT_EQ(image(3), IMAGE_OFFLINE);
    EXPECT_EQ(image(4), IMAGE_ONLINE);

    view().SelectRows({0});
    start = Clock::now();
    timerPass();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_EQ(status(1), "Printing");
    EXPECT_EQ(image(2), IMAGE_CANNOT_CONNECT);
    EXPECT_EQ(image(3), IMAGE_CANNOT_CONNECT);
    EXPECT_EQ(status(4), "Copying");

    start = Clock::now();
    refreshRows({1, 2, 3, 4});
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_EQ(image(2), IMAGE_CANNOT_CONNECT);
    EXPECT_EQ(status(4), "Copying");
}

TEST_F(Refresh, TheFrequencyDialogTakes10To9999AndCancelKeepsTheInterval) {
    open();
    gui::CRefreshDlg dlg(ctx, 10);
    EXPECT_EQ(dlg.objectName(), "208");
    QLineEdit* edit = dlg.findChild<QLineEdit*>("1201");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->maxLength(), 4);
    EXPECT_EQ(edit->text(), "10");
    // 9 is the value just under the lower limit, and the empty text is no number. A result of 0
    // means that accept() did not close the dialog.
    for (const char* bad : {"5", "9", ""}) {
        edit->setText(bad);
        dlg.accept();
        EXPECT_EQ(dlg.result(), 0) << bad;
        EXPECT_EQ(prompter.messageIds().back(), IDS_RANGE_CHECK);
    }
    EXPECT_EQ(prompter.messages().back().text, "Please enter an integer between 10 and 9999.");
    // The upper limit is also the largest number that fits in the four characters the field takes.
    edit->setText("9999");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Interval(), 9999u);

    // Through the command: Cancel keeps 10 and the timer runs again.
    whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    frame->ExecuteCommand(ID_FILE_REFRESH_FREQUENCY);
    EXPECT_EQ(view().RefreshInterval(), 10u);
    EXPECT_TRUE(view().RefreshTimer().isActive());
    // The script has to be set before the command, because the command does not return until the
    // dialog has closed. Button "1" is OK.
    whenModal([](QWidget* w) {
        w->findChild<QLineEdit*>("1201")->setText("45");
        w->findChild<QPushButton*>("1")->click();
    });
    frame->ExecuteCommand(ID_FILE_REFRESH_FREQUENCY);
    EXPECT_EQ(view().RefreshInterval(), 45u);
    EXPECT_EQ(view().RefreshTimer().interval(), 45000);
    frame->close();
    EXPECT_EQ(settings.readDword(REG_KEY_LISTVIEWSTATUS, "RefreshTimeInterval"), 45u);
}

// A list written by another installation may name a device as "0177.01.0.010": the C library
// reads that as 127.1.0.8, another device's address. The entry stays listed but is never asked,
// and its web page is not opened.
TEST_F(Refresh, AListedTextThatIsNoStrictAddressIsNeverAsked) {
    mfpsim::Device& d = fleet.add();
    std::string octal;
    for (const QString& part : QString::fromStdString(d.address()).split('.'))
        octal += (octal.empty() ? "0" : ".0") + QString::number(part.toInt(), 8).toStdString();
    addRecord(octal);
    open();
    poll();
    timerPass();
    ASSERT_EQ(view().Model().count(), 2);
    EXPECT_EQ(view().Model().item(1).ip.toStdString(), octal);
    EXPECT_EQ(image(1), IMAGE_CANNOT_CONNECT);
    EXPECT_TRUE(d.state().requests.empty()) << octal << " reached " << d.address();
    EXPECT_TRUE(d.state().sessions.empty());

    EXPECT_EQ(gui::OpenDeviceWebPage(ctx, octal, WEB_PAGE_MENU), nullptr);
    ASSERT_FALSE(prompter.messages().empty());
    EXPECT_EQ(prompter.messages().back().text, "not an IPv4 address: " + octal);
}
