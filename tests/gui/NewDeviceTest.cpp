// New Device: a blank field, a listed address, an address where nothing answers, and a device
// that answers, with its entries in the three MFP submenus.
#include "GuiFixture.h"

#include "gui/app/RunOffThread.h"
#include "gui/devicelist/IpAddressEdit.h"
#include "gui/devicelist/NewDeviceDlg.h"
#include "mfpsim/Fleet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace guitest;
using namespace orvane;

namespace {

// Fills the four fields from dotted text and blanks those that have no part: "10.0.0" leaves the
// last field empty. The text is set and not typed, so the fields' check of keystrokes plays no
// role.
void type(gui::IpAddressEdit* edit, const std::string& ip) {
    QStringList parts = QString::fromStdString(ip).split('.');
    for (int i = 0; i < 4; ++i)
        edit->SetFieldText(i, i < parts.size() ? parts[i] : QString());
}

class NewDevice : public DesktopTest {
protected:
    // Calls accept() directly without showing the dialog. QDialog's result stays 0 until the
    // dialog is finished, so a return of 0 means that accept() refused the address and the dialog
    // would have stayed open.
    int runDialog(const std::string& ip) {
        gui::CNewDeviceDlg dlg(ctx, view());
        EXPECT_EQ(dlg.objectName(), "139");
        type(dlg.AddressControl(), ip);
        dlg.accept();
        // Copied out here because the dialog ends with this function.
        result = dlg.GetDeviceData();
        return dlg.result();
    }
    gui::NewDeviceData result;
};

}  // namespace

TEST_F(NewDevice, ABlankFieldAListedAddressAndNoAnswerKeepTheDialogOpen) {
    addRecord("10.0.0.5");
    open();
    EXPECT_EQ(runDialog("10.0.0"), 0);
    EXPECT_EQ(prompter.messageIds().back(), IDS_INCOMPLETE_IP);
    EXPECT_EQ(runDialog("10.0.0.5"), 0);
    EXPECT_EQ(prompter.messageIds().back(), IDS_DUPLICATE_IP);
    EXPECT_EQ(runDialog(mfpsim::findFreeLoopbackAddress(7777)), 0);
    EXPECT_EQ(prompter.messageIds().back(), IDS_CONNECT_FAILED);
    // One message for each of the three attempts and none besides; the list still holds only the
    // record it began with.
    EXPECT_EQ(prompter.messageIds().size(), 3u);
    EXPECT_EQ(doc.Count(), 1u);
}

TEST_F(NewDevice, TheControlCountsFieldsAndFormatsMostSignificantFirst) {
    gui::IpAddressEdit edit;
    EXPECT_EQ(edit.FilledFields(), 0);
    type(&edit, "192.168.1.20");
    EXPECT_EQ(edit.FilledFields(), 4);
    EXPECT_EQ(edit.AddressText(), "192.168.1.20");
    EXPECT_EQ(edit.Address(), 0xC0A80114u);
    edit.SetFieldText(2, "");
    QTest::keyClicks(edit.Field(2), "999");  // the field takes 0 to 255 only
    EXPECT_EQ(edit.Field(2)->text(), "99");
    edit.SetFieldText(2, "300");  // not typed, set: still not a field of an address
    EXPECT_EQ(edit.FilledFields(), 3);
    edit.SetFieldText(2, "007");  // a leading zero is no part of an address either
    EXPECT_EQ(edit.FilledFields(), 3);
    EXPECT_EQ(edit.AddressText(), "192.168.0.20");
    edit.SetAddress(0x0A000005);
    EXPECT_EQ(edit.AddressText(), "10.0.0.5");
    QTest::keyClicks(edit.Field(0), "1");
    EXPECT_EQ(edit.Field(0)->text(), "101");
}

TEST_F(NewDevice, AnAnsweringDeviceIsAddedWithItsEntriesAfterTheEmptyOne) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState st;
    st.name = "Front desk";
    st.mac = "00AABBCCDDEE";
    mfpsim::Device& d = fleet.add(st);
    open();
    // Set up before the command, since the command does not return until its dialog is closed.
    whenModal([&](QWidget* w) {
        type(w->findChild<gui::IpAddressEdit*>("1003"), d.address());
        w->findChild<QPushButton*>("1")->click();
    });
    frame->ExecuteCommand(ID_FILE_NEW_DEVICE);
    ASSERT_EQ(doc.Count(), 1u);
    const CorvidPtr& rec = doc.List()[0];
    EXPECT_EQ(rec->GetIPAddress(), d.address());
    EXPECT_EQ(rec->GetDeviceName(), "Front desk");
    EXPECT_EQ(rec->GetMACAddress(), "00AABBCCDDEE");
    EXPECT_EQ(rec->GetOffline(), 0);
    ASSERT_EQ(view().Model().count(), 2);
    EXPECT_EQ(image(1), IMAGE_ONLINE);
    QMenu* mfp = view().DeviceMenu(DeviceImport::AddressBook);
    ASSERT_EQ(mfp->actions().size(), 2);
    EXPECT_EQ(mfp->actions()[0]->data().toUInt(), ID_IMPORT_MFP_EMPTY);
    // Each submenu has its own range of command numbers: FE for the address book, FD for the
    // profiles and FC for the phone book in the high byte, with the device's number, counted from
    // 1, in the low byte. Entry 0 is the fixed empty item.
    EXPECT_EQ(mfp->actions()[1]->data().toUInt(), 0xFE01u);
    EXPECT_EQ(mfp->actions()[1]->text().toStdString(), d.address());
    EXPECT_EQ(view().DeviceMenu(DeviceImport::Profiles)->actions()[1]->data().toUInt(), 0xFD01u);
    EXPECT_EQ(view().DeviceMenu(DeviceImport::PhoneBook)->actions()[1]->data().toUInt(), 0xFC01u);
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(NewDevice, CancelAddsNothing) {
    open();
    whenModal([](QWidget* w) { w->findChild<QPushButton*>("2")->click(); });
    frame->ExecuteCommand(ID_FILE_NEW_DEVICE);
    EXPECT_EQ(doc.Count(), 0u);
    // The one item left is "New Device".
    EXPECT_EQ(view().Model().count(), 1);
}

// A device that takes the connection and says nothing: the dialog says what it waits for,
// Cancel stays enabled and abandons the check; nothing is added when the device answers late.
TEST_F(NewDevice, CancelDuringTheCheckOfAStalledDeviceAbandonsIt) {
    open();
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<bool> asked{false};
    ctx.calls.getDeviceInfo = [&](const std::string&, std::string& mac, std::string& name) {
        asked = true;
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return release; });
        mac = "00AABBCCDDEE";
        name = "Late";
        return true;
    };
    const std::string ip = "127.23.0.10";
    bool seenWhileAsking = false;
    whenModal([&](QWidget* w) {
        type(w->findChild<gui::IpAddressEdit*>("1003"), ip);
        w->findChild<QPushButton*>("1")->click();  // OK: the check runs from here
    });
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* dlg = qobject_cast<gui::CNewDeviceDlg*>(QApplication::activeModalWidget());
        if (!dlg || !asked)
            return;
        poll->stop();
        poll->deleteLater();
        QPushButton* cancel = dlg->findChild<QPushButton*>("2");
        EXPECT_TRUE(dlg->Checking());
        EXPECT_TRUE(dlg->isEnabled());
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_FALSE(dlg->findChild<QPushButton*>("1")->isEnabled());
        EXPECT_FALSE(dlg->AddressControl()->isEnabled());
        EXPECT_EQ(dlg->WaitText()->text().toStdString(), "Asking " + ip + " for its name and MAC address...");
        seenWhileAsking = true;
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    poll->start();
    frame->ExecuteCommand(ID_FILE_NEW_DEVICE);  // returns once the dialog has closed
    EXPECT_TRUE(seenWhileAsking);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    {
        std::lock_guard<std::mutex> lock(m);
        release = true;
    }
    cv.notify_all();
    ASSERT_TRUE(waitFor([] { return gui::AbandonableCallsRunning() == 0; }, 5000));
    QCoreApplication::processEvents();  // the late answer arrives, and goes nowhere
    EXPECT_EQ(doc.Count(), 0u);
    EXPECT_EQ(view().Model().count(), 1);
    EXPECT_TRUE(prompter.messages().empty());
}
