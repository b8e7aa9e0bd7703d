// Search All Devices end to end: the mfpsim program answers discovery frames (--l2) in a
// network namespace of the test's own, the dialog searches through the real module across a
// veth pair from another, changes a device's address, finds it again once it has restarted
// and adds it; the device joins the list at its new address.
#include "GuiFixture.h"

#include "BackgroundProgram.h"
#include "LanFleet.h"
#include "NetnsPair.h"
#include "NetnsThread.h"

#include "core/devicelist/DeviceCalls.h"
#include "core/discovery/Wirescan.h"
#include "gui/devicelist/IpAddressEdit.h"
#include "gui/discovery/NetworkSettingDlg.h"
#include "gui/discovery/SearchDevicesDlg.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>

using namespace guitest;
using namespace orvane;

namespace {

// The library, every call made on one thread inside the searcher's namespace (the module
// keeps its state per thread).
class NamespacedWirescan : public WirescanModule {
public:
    // The wrapper keeps a reference to the thread, so the thread has to outlive it; the test
    // declares the searcher before the module for that reason.
    explicit NamespacedWirescan(testsupport::NetnsThread& thread) : m_thread(thread) {}
    int listAdapters(uint32_t* count, uint32_t size, void* buffer) override {
        // run hands back the lambda's result, so the call is over before the caller's count and
        // buffer, captured by reference, can go away.
        return m_thread.run([&] { return systemWirescan().listAdapters(count, size, buffer); });
    }
    int open(const char* id, const unsigned char* code, int length, const char* model) override {
        return m_thread.run([&] { return systemWirescan().open(id, code, length, model); });
    }
    int search(int ms, uint32_t* count, uint32_t size, void* buffer) override {
        return m_thread.run([&] { return systemWirescan().search(ms, count, size, buffer); });
    }
    int setAddress(const unsigned char* record) override {
        return m_thread.run([&] { return systemWirescan().setAddress(record); });
    }
    // The text has to be asked for on the thread where the failing call ran; from the dialog's own
    // thread it would come from another thread's state.
    std::string lastErrorText() override {
        return m_thread.run([&] { return systemWirescan().lastErrorText(); });
    }

private:
    testsupport::NetnsThread& m_thread;
};

// Returns the first row whose column 0 equals the address exactly, or -1 when there is none, so
// callers check the result before they index with it.
int rowWithIP(gui::CSearchDevicesDlg& dlg, const QString& ip) {
    QTreeWidget* list = dlg.DeviceList();
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        if (list->topLevelItem(r)->text(0) == ip)
            return r;
    return -1;
}

// The row must exist, since the item is used without a null check. Clearing first leaves one
// selected row for the command that follows.
void selectOnly(gui::CSearchDevicesDlg& dlg, int row) {
    dlg.DeviceList()->clearSelection();
    dlg.DeviceList()->topLevelItem(row)->setSelected(true);
}

class SearchDevicesLan : public DesktopTest {};

}  // namespace

TEST_F(SearchDevicesLan, SearchChangeTheAddressFindItAgainAndAdd) {
    testsupport::NetnsPair net;
    // The skip comes before the fleet and the searcher thread are made from the pair, as both need
    // its namespaces.
    if (!net.available())
        GTEST_SKIP() << "LAN discovery tests run only in network namespaces of their own, and this machine cannot "
                        "make them: "
                     << net.whyNot();
    testsupport::LanFleet lan(net, dir.str(), MFPSIM_PATH);

    testsupport::NetnsThread searcher(net.searcherNamespace());
    NamespacedWirescan module(searcher);
    // The context gets the address of a local, so the dialog has to be finished before this test
    // body returns.
    ctx.wirescan = &module;
    // The adds reach the devices over TCP in their own namespace.
    ctx.calls.getDeviceInfo = [&net](const std::string& ip, std::string& mac, std::string& name) {
        // The result comes out through a captured flag, while mac and name are filled through the
        // caller's references.
        bool answered = false;
        net.onDevices([&] { answered = DefaultDeviceCalls().getDeviceInfo(ip, mac, name); });
        return answered;
    };
    open();

    std::vector<std::string> seen;  // what the script saw, checked after the dialog
    // The script is registered before the command further down, because that command returns only
    // once the dialog has closed.
    whenModal("188", [&](QWidget* w) {
        auto* dlg = qobject_cast<gui::CSearchDevicesDlg*>(w);
        // A failed ASSERT returns from the function it stands in. Inside this lambda, called at
        // once, it skips the remaining steps but still reaches the closing code below; without it
        // the modal dialog would stay open and the test would hang.
        [&] {
            ASSERT_TRUE(dlg);
            dlg->Model().setSearchTime(300);
            ASSERT_EQ(dlg->AdapterBox()->count(), 1);
            EXPECT_EQ(dlg->AdapterBox()->currentIndex(), 0);
            dlg->Button(IDC_SEARCH_SEARCH)->click();
            ASSERT_EQ(dlg->DeviceList()->topLevelItemCount(), 2) << "messages: " << prompter.messages().size();
            // The row is looked up by address, so the order in which the two devices are listed
            // does not matter.
            const int front = rowWithIP(*dlg, "127.0.1.1");
            ASSERT_GE(front, 0);
            selectOnly(*dlg, front);

            whenModal("223", [](QWidget* setting) {
                auto* ip = setting->findChild<gui::IpAddressEdit*>(QString::number(IDC_NETWORK_IP));
                // Split at the dots, the address gives 127, 0, 3 and 3 for fields 0 to 3.
                for (int i = 0; i < 4; ++i)
                    ip->SetFieldText(i, QString("127.0.3.3").split('.')[i]);
                setting->findChild<QPushButton*>("1")->click();
                // If OK was refused the window is still open; rejecting it lets the click that
                // opened it return, and the checks below then fail instead of hanging.
                if (setting->isVisible())
                    static_cast<QDialog*>(setting)->reject();
            });
            dlg->Button(IDC_SEARCH_CHANGE_IP)->click();
            ASSERT_FALSE(prompter.messages().empty());
            seen.push_back(prompter.messages().back().text);
            // The changed device has left the list, so row 0 is the other one, 127.0.1.2.
            ASSERT_EQ(dlg->DeviceList()->topLevelItemCount(), 1);
            seen.push_back(dlg->DeviceList()->topLevelItem(0)->text(0).toStdString() + " " +
                           dlg->DeviceList()->topLevelItem(0)->text(2).toStdString() + " " +
                           dlg->DeviceList()->topLevelItem(0)->text(3).toStdString());

            // Once it has restarted, a new search shows it at its new address.
            int moved = -1;
            // The restart takes an unknown time, so up to 20 searches are made, ending at the
            // first that finds the new address; moved stays -1 if none does.
            for (int i = 0; i < 20 && moved < 0; ++i) {
                dlg->Button(IDC_SEARCH_SEARCH)->click();
                moved = rowWithIP(*dlg, "127.0.3.3");
            }
            ASSERT_GE(moved, 0);
            selectOnly(*dlg, moved);
            dlg->Button(IDOK)->click();
        }();
        if (w->isVisible())
            static_cast<QDialog*>(w)->reject();
    });
    frame->ExecuteCommand(ID_FILE_SEARCH_ALL);

    EXPECT_EQ(seen, (std::vector<std::string>{"Please reboot the device :127.0.3.3",
                                              "127.0.1.2 127.0.0.254 255.255.0.0"}));
    ASSERT_EQ(doc.Count(), 1u);
    const CorvidPtr& added = doc.List()[0];
    EXPECT_EQ(added->GetIPAddress(), "127.0.3.3");
    EXPECT_EQ(added->GetDeviceName(), "Front");
    EXPECT_EQ(added->GetMACAddress(), "020000000001");
    // The model has one row more than the document has devices, so the added device is item 1.
    ASSERT_EQ(view().Model().count(), 2);
    EXPECT_EQ(view().Model().item(1).ip, "127.0.3.3");
    EXPECT_EQ(image(1), IMAGE_ONLINE);
    EXPECT_EQ(view().DeviceMenu(DeviceImport::AddressBook)->actions().back()->text(), "127.0.3.3");
    EXPECT_EQ(view().DeviceMenu(DeviceImport::AddressBook)->actions().back()->data().toUInt(), 0xFE01u);
}
