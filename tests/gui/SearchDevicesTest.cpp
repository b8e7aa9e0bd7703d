// Search All Devices and Network Setting over a scripted Wirescan module: the adapter choice
// and its file, the search off the user-interface thread, the enable rules, the checks of
// the new address, the address change and the adds to the device list.
#include "GuiFixture.h"
#include "ScriptedWirescan.h"

#include "core/discovery/AdapterConfig.h"
#include "gui/devicelist/IpAddressEdit.h"
#include "gui/discovery/NetworkSettingDlg.h"
#include "gui/discovery/SearchDevicesDlg.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <map>
#include <mutex>
#include <thread>

using namespace guitest;
using namespace orvane;
using testsupport::found;

namespace {

// The old selection is cleared first, so exactly the given rows end up selected, whatever order
// they come in. Each index must be an existing row, since topLevelItem gives null otherwise.
void select(gui::CSearchDevicesDlg& dlg, const std::vector<int>& rows) {
    QTreeWidget* list = dlg.DeviceList();
    list->clearSelection();
    for (int r : rows)
        list->topLevelItem(r)->setSelected(true);
}

std::vector<std::string> rowTexts(const gui::CSearchDevicesDlg& dlg) {
    std::vector<std::string> out;
    QTreeWidget* list = dlg.DeviceList();
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        std::string row;
        for (int c = 0; c < 4; ++c)
            row += (c ? "|" : "") + list->topLevelItem(r)->text(c).toStdString();
        out.push_back(row);
    }
    return out;
}

// "change add" of the two selection buttons, as "10" for Change IP enabled and Add disabled.
std::string selectionButtons(const gui::CSearchDevicesDlg& dlg) {
    return std::string(dlg.Button(IDC_SEARCH_CHANGE_IP)->isEnabled() ? "1" : "0") +
           (dlg.Button(IDOK)->isEnabled() ? "1" : "0");
}

// Fills the four fields from dotted text. Splitting an empty text gives one empty part, and the
// missing parts are filled with empty strings, so "" blanks the whole control. A control that is
// not found fails the test but returns only from this helper.
void setAddress(QWidget* dialog, uint32_t control, const char* ip) {
    auto* edit = dialog->findChild<gui::IpAddressEdit*>(QString::number(control));
    ASSERT_TRUE(edit) << control;
    QStringList parts = QString(ip).split('.');
    for (int i = 0; i < 4; ++i)
        edit->SetFieldText(i, i < parts.size() ? parts[i] : QString());
}

std::string addressIn(QWidget* dialog, uint32_t control) {
    auto* edit = dialog->findChild<gui::IpAddressEdit*>(QString::number(control));
    // A missing control gives an empty text, so the caller's comparison fails instead of the
    // program crashing.
    return edit ? edit->AddressText() : "";
}

// Runs a script in a modal window and closes the window if the script left it open (a
// failed assertion), so the test never hangs in it.
std::function<void(QWidget*)> closingAfter(std::function<void(QWidget*)> script) {
    // The script is captured by value because the returned function runs later, after this call
    // has ended. An ASSERT that fails inside the script returns only from the script, so the
    // closing step below still runs.
    return [script](QWidget* w) {
        script(w);
        if (w->isVisible())
            static_cast<QDialog*>(w)->reject();
    };
}

class SearchDevices : public DesktopTest {
protected:
    // The module and the device query are replaced in the constructor, before a test can open a
    // dialog. Devices that may be added are then scripted through answering, and the calls made
    // can be read from asked and askedFrom.
    SearchDevices() {
        ctx.wirescan = &module;
        ctx.calls.getDeviceInfo = [this](const std::string& ip, std::string& mac, std::string& name) {
            // The query arrives on a thread other than the test's, so the map and both logs are
            // used under the lock.
            std::lock_guard<std::mutex> lock(m_mutex);
            asked.push_back(ip);
            askedFrom.push_back(std::this_thread::get_id());
            auto it = answering.find(ip);
            // An address without an entry counts as a device that does not answer. It has already
            // been logged in asked, so a test can see that it was tried.
            if (it == answering.end())
                return false;
            // The pair holds the name first, while the parameters take the MAC first.
            name = it->second.first;
            mac = it->second.second;
            return true;
        };
    }

    std::string adapterFile() const {
        // Binary mode keeps the line ends as written. A file that does not exist reads as an empty
        // text.
        std::ifstream in(AdapterConfigPath(dir.str()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    testsupport::ScriptedWirescan module;
    std::map<std::string, std::pair<std::string, std::string>> answering;  // ip -> name, MAC
    std::vector<std::string> asked;
    // Runs parallel to asked: entry i is the thread that asked for address i.
    std::vector<std::thread::id> askedFrom;
    std::mutex m_mutex;
};

}  // namespace

TEST_F(SearchDevices, OpeningPreselectsTheSavedAdapterAndASearchSavesTheOneUsed) {
    {
        // This dialog has a scope of its own, so it is gone before the next one is opened to read
        // the saved choice.
        gui::CSearchDevicesDlg dlg(ctx);
        EXPECT_EQ(dlg.objectName(), "188");
        EXPECT_EQ(dlg.windowTitle(), "Search All Devices");
        QComboBox* box = dlg.AdapterBox();
        EXPECT_EQ(box, dlg.findChild<QComboBox*>("1167"));
        ASSERT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(1), "eth1 (192.168.1.5)");
        EXPECT_EQ(box->currentIndex(), 0) << "no adapter.cfg: the first adapter";
        EXPECT_EQ(selectionButtons(dlg), "00");
        EXPECT_TRUE(dlg.Button(IDC_SEARCH_SEARCH)->isEnabled());
        EXPECT_TRUE(dlg.Button(IDOK)->isDefault());

        QTreeWidget* list = dlg.findChild<QTreeWidget*>("1168");
        ASSERT_EQ(list, dlg.DeviceList());
        const char* headings[] = {"IP Address", "MAC Address", "Gateway IP", "Subnet Mask"};
        const int widths[] = {95, 110, 95, 95};
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(list->headerItem()->text(c).toStdString(), headings[c]);
            // The widths are lower limits, since a column may be wider than its listed width.
            EXPECT_GE(list->header()->sectionSize(c), widths[c]);
        }

        // The second adapter is chosen because the first is also what a dialog without a saved
        // file shows; only index 1 proves later that the file was read.
        box->setCurrentIndex(1);
        module.devices = {found(1, "10.0.0.20", "255.255.255.0", "10.0.0.1")};
        dlg.Button(IDC_SEARCH_SEARCH)->click();
        // The adapter is opened by its identifier, not by the text the box shows.
        EXPECT_EQ(module.opened, std::vector<std::string>{"eth1"});
        EXPECT_EQ(rowTexts(dlg), std::vector<std::string>{"10.0.0.20|02 00 00 00 00 01|10.0.0.1|255.255.255.0"});
        EXPECT_EQ(list->topLevelItem(0)->textAlignment(3), Qt::AlignCenter);
        // Three lines: the identifier, the text shown in the box and the adapter's MAC.
        EXPECT_EQ(adapterFile(), "eth1\neth1 (192.168.1.5)\n52:54:00:00:00:02\n");
    }
    gui::CSearchDevicesDlg again(ctx);
    EXPECT_EQ(again.AdapterBox()->currentIndex(), 1);

    // A saved adapter that is no longer there: nothing preselected.
    std::ofstream(AdapterConfigPath(dir.str()), std::ios::trunc) << "eth7\neth7 (10.7.7.7)\nmac\n";
    // The saved adapter is not in the module's list, so the index is -1. That differs from having
    // no file at all, where the first adapter is chosen.
    gui::CSearchDevicesDlg gone(ctx);
    EXPECT_EQ(gone.AdapterBox()->currentIndex(), -1);
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(SearchDevices, AnAdapterListThatCannotBeReadOpensTheDialogWithoutAdapters) {
    // Has to be set before the dialog is built, because the adapters are read while it opens; the
    // warning is already there when the constructor returns.
    module.listFails = true;
    gui::CSearchDevicesDlg dlg(ctx);
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{61496});
    EXPECT_EQ(prompter.messages()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(dlg.AdapterBox()->count(), 0);
    EXPECT_EQ(selectionButtons(dlg), "00");
}

TEST_F(SearchDevices, TheSearchRunsOffTheUserInterfaceThreadWhileTheWindowGoesOn) {
    gui::CSearchDevicesDlg dlg(ctx);
    dlg.show();
    module.devices = {found(1, "10.0.0.20", "255.255.255.0", "10.0.0.1")};
    // From inside the search, the user-interface thread is asked what it shows: it answers
    // (it is not blocked), with the wait cursor and Search and Cancel disabled.
    bool answered = false, searchEnabled = true, cancelEnabled = true;
    // The starting values are the opposite of what is expected, so the checks below cannot pass
    // unless the code posted from inside the search has really run.
    Qt::CursorShape cursor = Qt::ArrowCursor;
    module.duringSearch = [&] {
        // The call is queued to the dialog's thread and the search waits until it has run, so
        // capturing locals by reference is sound. It works only while the search is on another
        // thread: on the dialog's own thread, a blocking queued call would wait for itself.
        QMetaObject::invokeMethod(
            &dlg,
            [&] {
                answered = true;
                searchEnabled = dlg.Button(IDC_SEARCH_SEARCH)->isEnabled();
                cancelEnabled = dlg.Button(IDCANCEL)->isEnabled();
                if (QCursor* c = QApplication::overrideCursor())
                    cursor = c->shape();
            },
            Qt::BlockingQueuedConnection);
    };
    // The click returns when the search is over, yet events are handled in the meantime, or the
    // blocking call above would never be answered.
    dlg.Button(IDC_SEARCH_SEARCH)->click();
    EXPECT_TRUE(answered);
    EXPECT_FALSE(searchEnabled);
    EXPECT_FALSE(cancelEnabled);
    EXPECT_EQ(cursor, Qt::WaitCursor);
    std::vector<std::thread::id> threads = module.callThreads();
    ASSERT_EQ(threads.size(), 2u + 3u) << "list twice; open, count, records";
    // The first two calls listed the adapters while the dialog opened, so the check starts at the
    // third, the opening of the adapter. The three calls of the search must be off this thread.
    for (size_t i = 2; i < threads.size(); ++i)
        EXPECT_NE(threads[i], std::this_thread::get_id());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the arrow again";
    EXPECT_TRUE(dlg.Button(IDC_SEARCH_SEARCH)->isEnabled());
    EXPECT_TRUE(dlg.Button(IDCANCEL)->isEnabled());
    EXPECT_EQ(dlg.DeviceList()->topLevelItemCount(), 1);

    // Nothing found: 61861 and the list emptied; a failed search: 61497 and the list as it was.
    module.duringSearch = nullptr;
    module.devices.clear();
    dlg.Button(IDC_SEARCH_SEARCH)->click();
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{61861});
    EXPECT_EQ(dlg.DeviceList()->topLevelItemCount(), 0);
    // The list is filled again first; with an empty list, a failed search that keeps the rows
    // would look the same as one that clears them.
    module.devices = {found(1, "10.0.0.20", "255.255.255.0", "10.0.0.1")};
    dlg.Button(IDC_SEARCH_SEARCH)->click();
    module.searchFails = true;
    dlg.Button(IDC_SEARCH_SEARCH)->click();
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{61861, 61497}));
    // The message puts the module's own error text on a second line under the fixed heading.
    EXPECT_EQ(prompter.messages()[1].text, "Enumerate Corvid Error\nthe module's reason");
    EXPECT_EQ(dlg.DeviceList()->topLevelItemCount(), 1);
}

TEST_F(SearchDevices, TheSelectionEnablesChangeIPAndAdd) {
    gui::CSearchDevicesDlg dlg(ctx);
    dlg.show();
    module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254"), found(2, "10.0.0.2", "255.0.0.0", "10.0.0.254"),
                      found(3, "10.0.0.3", "255.0.0.0", "10.0.0.254")};
    dlg.Button(IDC_SEARCH_SEARCH)->click();
    ASSERT_EQ(dlg.DeviceList()->topLevelItemCount(), 3);
    struct Case {
        std::vector<int> rows;
        const char* buttons;
    };
    // Change IP needs exactly one selected row, Add at least one. Rows 0 and 2 therefore give
    // "01", row 1 alone "11", and no selection "00". The empty case stands between others, so the
    // buttons must also come back on.
    for (const Case& c : {Case{{1}, "11"}, Case{{0, 2}, "01"}, Case{{0, 1, 2}, "01"}, Case{{}, "00"}, Case{{2}, "11"}}) {
        select(dlg, c.rows);
        EXPECT_EQ(selectionButtons(dlg), c.buttons) << c.rows.size() << " rows";
    }
    // With two rows selected Add takes both, in index order.
    select(dlg, {2, 0});
    dlg.Button(IDOK)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.AddedAddresses(), (std::vector<std::string>{"10.0.0.1", "10.0.0.3"}));
}

TEST_F(SearchDevices, ADoubleClickOnARowRunsAdd) {
    gui::CSearchDevicesDlg dlg(ctx);
    dlg.show();
    module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254"), found(2, "10.0.0.2", "255.0.0.0", "10.0.0.254")};
    dlg.Button(IDC_SEARCH_SEARCH)->click();
    QTreeWidget* list = dlg.DeviceList();
    // visualItemRect is in viewport coordinates, so the clicks are sent to the viewport and not to
    // the tree widget itself.
    const QPoint at = list->visualItemRect(list->topLevelItem(1)).center();
    // A plain click goes before the double click, as with a real mouse; row 1 is used so that its
    // address shows which row was taken.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.AddedAddresses(), std::vector<std::string>{"10.0.0.2"});
}

TEST_F(SearchDevices, TheNetworkSettingChecksKeepTheDialogOpen) {
    struct Case {
        const char *ip, *mask, *gateway;
        uint32_t message;  // 0: accepted
    };
    const Case cases[] = {
        {"192.168.1.20", "255.255.255.0", "192.168.1.1", 0},
        {"192.168.1.20", "255.255.255.0", "192.168.2.1", 61455},
        {"0.1.2.3", "255.255.255.0", "0.1.2.1", 61543},
        {"192.168.1.20", "255.255.255.0", "224.0.0.1", 61547},
        {"224.0.0.1", "255.255.255.0", "224.0.0.2", 61543},
        {"223.1.1.1", "255.0.0.0", "223.2.2.2", 0},
        {"", "255.255.255.0", "192.168.1.1", 61543},  // a blank field reads as 0
        {"10.0.0.5", "0.0.0.0", "99.1.1.1", 0},        // the mask itself is not checked
    };
    for (const Case& c : cases) {
        // A new dialog for each case, so that no field or result is carried over from the one
        // before.
        gui::CNetworkSettingDlg dlg(ctx, {});
        EXPECT_EQ(dlg.objectName(), "223");
        setAddress(&dlg, IDC_NETWORK_IP, c.ip);
        setAddress(&dlg, IDC_NETWORK_MASK, c.mask);
        setAddress(&dlg, IDC_NETWORK_GATEWAY, c.gateway);
        // The messages pile up over the cases, so each case compares with the count it started
        // from.
        const size_t before = prompter.messages().size();
        dlg.accept();
        if (c.message == 0) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted) << c.ip << " " << c.gateway;
            EXPECT_EQ(prompter.messages().size(), before);
            // The gateway is stored as a number; turning it back into text must give what was
            // typed.
            EXPECT_EQ(FormatIPText(dlg.Setting().gateway), c.gateway);
        } else {
            EXPECT_NE(dlg.result(), QDialog::Accepted) << c.ip << " " << c.gateway;
            ASSERT_EQ(prompter.messages().size(), before + 1);
            EXPECT_EQ(prompter.messages().back().stringId, c.message) << c.ip << " " << c.gateway;
            EXPECT_EQ(prompter.messages().back().icon, MessageIcon::Information);
        }
    }
}

TEST_F(SearchDevices, ChangingTheOnlyFoundDeviceRemovesItsRowAndAsksForAReboot) {
    gui::CSearchDevicesDlg dlg(ctx);
    dlg.show();
    // The first argument ends up as the last byte of the MAC, so this device is 02 00 00 00 00 05.
    module.devices = {found(5, "192.168.1.20", "255.255.255.0", "192.168.1.1")};
    dlg.Button(IDC_SEARCH_SEARCH)->click();
    select(dlg, {0});
    std::vector<std::string> shown;
    whenModal("223", closingAfter([&](QWidget* w) {
                  // The dialog shows the row's values; a gateway outside the subnet keeps it open.
                  shown = {addressIn(w, IDC_NETWORK_IP), addressIn(w, IDC_NETWORK_MASK), addressIn(w, IDC_NETWORK_GATEWAY)};
                  setAddress(w, IDC_NETWORK_IP, "192.168.1.30");
                  setAddress(w, IDC_NETWORK_GATEWAY, "192.168.2.1");
                  w->findChild<QPushButton*>("1")->click();
                  ASSERT_TRUE(w->isVisible());
                  EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{61455});
                  setAddress(w, IDC_NETWORK_GATEWAY, "192.168.1.254");
                  w->findChild<QPushButton*>("1")->click();
              }));
    dlg.Button(IDC_SEARCH_CHANGE_IP)->click();
    EXPECT_EQ(shown, (std::vector<std::string>{"192.168.1.20", "255.255.255.0", "192.168.1.1"}));
    ASSERT_EQ(module.changes.size(), 1u);
    // 25 bytes: a zero, the six MAC bytes, then address, mask and gateway of four bytes, each
    // followed by two zeros. The MAC names the device to change, and the address is already the
    // new one.
    const DeviceRecordBytes expected = {0, 0x02, 0, 0, 0, 0, 5, 192, 168, 1, 30, 0, 0,
                                        255, 255, 255, 0, 0, 0, 192, 168, 1, 254, 0, 0};
    EXPECT_EQ(module.changes[0], expected);
    EXPECT_EQ(dlg.DeviceList()->topLevelItemCount(), 0);
    // The first message is the refusal from inside Network Setting, the second the request to
    // reboot.
    ASSERT_EQ(prompter.messages().size(), 2u);
    EXPECT_EQ(prompter.messages()[1].text, "Please reboot the device :192.168.1.30");
    EXPECT_EQ(prompter.messages()[1].buttons, MessageButtons::Ok);
    EXPECT_EQ(selectionButtons(dlg), "00") << "no row is left to select";
    EXPECT_TRUE(dlg.Button(IDC_SEARCH_SEARCH)->isEnabled());
    EXPECT_TRUE(dlg.Button(IDCANCEL)->isEnabled());
    EXPECT_EQ(dlg.result(), 0) << "the search dialog stays open";
}

TEST_F(SearchDevices, AfterAChangeTheOtherRowsKeepTheirOwnMaskAndGateway) {
    gui::CSearchDevicesDlg dlg(ctx);
    dlg.show();
    // The two devices differ in mask and gateway, so a row that took over its neighbour's values
    // after the removal would be noticed.
    module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254"), found(2, "10.0.0.2", "255.255.0.0", "10.0.9.9")};
    dlg.Button(IDC_SEARCH_SEARCH)->click();
    select(dlg, {0});
    // Cancel in Network Setting changes nothing.
    whenModal("223", [](QWidget* w) { w->findChild<QPushButton*>("2")->click(); });
    dlg.Button(IDC_SEARCH_CHANGE_IP)->click();
    EXPECT_TRUE(module.changes.empty());
    EXPECT_EQ(dlg.DeviceList()->topLevelItemCount(), 2);

    // Selected again after the cancelled attempt, so that the second change starts from a known
    // selection.
    select(dlg, {0});
    whenModal("223", closingAfter([](QWidget* w) {
                  setAddress(w, IDC_NETWORK_IP, "10.1.0.5");
                  setAddress(w, IDC_NETWORK_MASK, "255.255.255.0");
                  setAddress(w, IDC_NETWORK_GATEWAY, "10.1.0.1");
                  w->findChild<QPushButton*>("1")->click();
              }));
    dlg.Button(IDC_SEARCH_CHANGE_IP)->click();
    ASSERT_EQ(module.changes.size(), 1u);
    EXPECT_EQ(rowTexts(dlg), std::vector<std::string>{"10.0.0.2|02 00 00 00 00 02|10.0.9.9|255.255.0.0"});
}

TEST_F(SearchDevices, AddingTwoFoundDevicesOfWhichTheFirstIsListed) {
    addRecord("10.0.0.1", "Front desk");
    ctx.calls.checkDevice = [](const std::string&) { return 2; };  // the start-up poll finds nothing
    open();
    poll();
    ASSERT_EQ(view().Model().count(), 2);
    module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254"), found(2, "10.0.0.2", "255.0.0.0", "10.0.0.254")};
    // The listed device would answer too, so its absence from asked shows that it was skipped for
    // being listed and not for being silent.
    answering["10.0.0.1"] = {"Front desk", "02 00 00 00 00 01"};
    answering["10.0.0.2"] = {"Back office", "02 00 00 00 00 02"};
    whenModal("188", closingAfter([&](QWidget* w) {
                  auto* dlg = qobject_cast<gui::CSearchDevicesDlg*>(w);
                  ASSERT_TRUE(dlg);
                  dlg->Button(IDC_SEARCH_SEARCH)->click();
                  select(*dlg, {0, 1});
                  dlg->Button(IDOK)->click();
              }));
    frame->ExecuteCommand(ID_FILE_SEARCH_ALL);

    EXPECT_EQ(asked, std::vector<std::string>{"10.0.0.2"}) << "the listed device is skipped";
    ASSERT_EQ(askedFrom.size(), 1u);
    // The device is asked off the user-interface thread, which is the thread running this test.
    EXPECT_NE(askedFrom[0], std::this_thread::get_id());
    ASSERT_EQ(doc.Count(), 2u);
    const CorvidPtr& added = doc.List()[1];
    EXPECT_EQ(added->GetIPAddress(), "10.0.0.2");
    EXPECT_EQ(added->GetDeviceName(), "Back office");
    EXPECT_EQ(added->GetMACAddress(), "02 00 00 00 00 02");
    EXPECT_EQ(added->GetOffline(), 0);
    ASSERT_EQ(view().Model().count(), 3);
    // The view's item and the document share one record, so a change to the record is seen through
    // both.
    EXPECT_EQ(view().Model().item(2).record, added);
    EXPECT_EQ(image(2), IMAGE_ONLINE);
    // Its submenu entries carry its position in the list, 2.
    const std::pair<DeviceImport, uint32_t> menus[] = {
        {DeviceImport::AddressBook, 0xFE02}, {DeviceImport::Profiles, 0xFD02}, {DeviceImport::PhoneBook, 0xFC02}};
    // The high byte picks the submenu and the low byte is the row: row 2 is 0xFE02 for the address
    // book, 0xFD02 for the profiles and 0xFC02 for the phone book. The new device's entry is the
    // second in each menu, after the one already listed.
    for (const auto& [kind, command] : menus) {
        QMenu* menu = view().DeviceMenu(kind);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions()[1]->data().toUInt(), command);
        EXPECT_EQ(menu->actions()[1]->text(), "10.0.0.2");
    }
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(SearchDevices, ADeviceThatDoesNotAnswerEndsTheAdds) {
    open();
    module.devices = {found(1, "10.0.0.1", "255.0.0.0", "10.0.0.254"), found(2, "10.0.0.2", "255.0.0.0", "10.0.0.254"),
                      found(3, "10.0.0.3", "255.0.0.0", "10.0.0.254")};
    answering["10.0.0.1"] = {"One", "02 00 00 00 00 01"};
    answering["10.0.0.3"] = {"Three", "02 00 00 00 00 03"};
    whenModal("188", closingAfter([&](QWidget* w) {
                  auto* dlg = qobject_cast<gui::CSearchDevicesDlg*>(w);
                  ASSERT_TRUE(dlg);
                  dlg->Button(IDC_SEARCH_SEARCH)->click();
                  select(*dlg, {0, 1, 2});
                  dlg->Button(IDOK)->click();
              }));
    frame->ExecuteCommand(ID_FILE_SEARCH_ALL);
    EXPECT_EQ(asked, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{61470});
    // The device added before the failure stays in the list.
    ASSERT_EQ(doc.Count(), 1u);
    EXPECT_EQ(doc.List()[0]->GetDeviceName(), "One");
    EXPECT_EQ(view().DeviceMenu(DeviceImport::AddressBook)->actions().back()->data().toUInt(), 0xFE01u);

    // Cancel adds nothing.
    whenModal("188", [](QWidget* w) { w->findChild<QPushButton*>("2")->click(); });
    frame->ExecuteCommand(ID_FILE_SEARCH_ALL);
    // The count is still the one left by the first run, since Cancel closes the dialog with
    // nothing handed over.
    EXPECT_EQ(doc.Count(), 1u);
}
