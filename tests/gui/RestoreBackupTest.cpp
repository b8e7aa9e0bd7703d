// The backups of the desktop's writes and their restore against simulated devices: the entry
// of the device's menu and of Tools opening the restore window (331) with the device chosen,
// an address-book import leaving the device's book as it was, the restore through the window
// bringing it back byte for byte (after its own backup), a backup that cannot be saved
// stopping the write, and the copier colour profile saved before an upload and restored off
// the user-interface thread.
#include "BookFixture.h"

#include "AddressBookRows.h"
#include "core/backup/DeviceBackups.h"
#include "core/colour/CopierProfile.h"
#include "gui/app/TessaryApp.h"
#include "gui/backup/RestoreBackupDlg.h"
#include "gui/colour/ColorAdjustToolDlg.h"
#include "gui/colour/ColorSpaceAdjustDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>

#include <algorithm>
#include <fstream>

using namespace guitest;
using namespace orvane;

namespace {

class RestoreBackup : public BookTest {
protected:
    // The run's backups under the installation folder, the device folders by the document's MACs.
    void withBackups(const std::string& root) {
        backups = std::make_unique<DeviceBackups>(
            DeviceBackups::FromSettings(root, settings, gui::DocumentMacLookup(doc)));
        ctx.backups = backups.get();
    }
    void withBackups() { withBackups(BackupRootFor(dir.str())); }

    // The address book the device holds now, as Export writes it.
    std::string exportBook(const std::string& name) {
        prompter.queueFile(dir.file(name));
        run(ID_ADDRESS_EXPORT);
        return readFile(dir.file(name + ".csv"));
    }

    // Import > File of a file with rows, every row chosen.
    void importFile(const std::string& name, std::vector<AddressBookRow> rows) {
        AddressBookTable t;
        t.rows = std::move(rows);
        ASSERT_TRUE(WriteAddressBookCsv(t, dir.file(name)).ok());
        prompter.queueFile(dir.file(name));
        WindowScript script;
        const int n = static_cast<int>(t.rows.size());
        script.then(IDD_ADDRESS_FILE, BookTest::rows(n), [](QWidget* w) {
            selectAll(w);
            ok(w);
        });
        run(ID_ADDRESS_IMPORT_FILE, script);
    }

    static gui::CRestoreBackupDlg* restoreWindow(QWidget* w) { return qobject_cast<gui::CRestoreBackupDlg*>(w); }
    static WindowScript::Ready listed(int n) {
        return [n](QWidget* w) { return restoreWindow(w) && restoreWindow(w)->List()->topLevelItemCount() == n; };
    }
    static void close(QWidget* w) { w->findChild<QPushButton*>("2")->click(); }

    std::unique_ptr<DeviceBackups> backups;
};

}  // namespace

TEST_F(RestoreBackup, TheMenusOpenTheWindowWithTheSelectedDeviceOrAChoice) {
    mfpsim::Device& a = device();
    mfpsim::Device& b = device();
    withBackups();
    openWithItems();
    struct Case {
        std::vector<int> rows;
        std::string chosen;  // the device the window opens with
    } cases[] = {{{2}, b.address()}, {{}, a.address()}, {{0}, a.address()}, {{1, 2}, a.address()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.size());
        view().SelectRows(c.rows);
        QAction* entry = actionOf(topMenu(MENU_TOOLS), ID_TOOLS_RESTORE_BACKUP);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->text(), "&Restore from Backup...");
        EXPECT_TRUE(entry->isEnabled());  // a device to choose in the window when none is selected
        std::string chosen;
        int offered = 0;
        whenModal([&](QWidget* w) {
            EXPECT_EQ(w->objectName(), "331");
            chosen = restoreWindow(w)->DeviceIP();
            offered = restoreWindow(w)->DeviceChooser()->count();
            EXPECT_EQ(restoreWindow(w)->List()->topLevelItemCount(), 0);
            EXPECT_FALSE(restoreWindow(w)->RestoreButton()->isEnabled());
            EXPECT_EQ(restoreWindow(w)->DetailText()->text(), "No backup of this device has been saved yet.");
            close(w);
        });
        entry->trigger();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(offered, 2);
    }
    // The device's context menu: the entry is its last but Properties..., and opens the window for that device.
    view().SelectRows({1});
    QAbstractItemView* items = view().CurrentItemView();
    items->doItemsLayout();
    std::unique_ptr<QMenu> menu(view().BuildContextMenu(items->visualRect(view().Model().index(1, 0)).center()));
    ASSERT_NE(menu, nullptr);
    QAction* last = menu->actions().at(menu->actions().size() - 2);
    EXPECT_EQ(last->data().toUInt(), ID_TOOLS_RESTORE_BACKUP);
    EXPECT_EQ(menu->actions().last()->data().toUInt(), ID_DEVICE_PROPERTIES);
    std::string chosen;
    whenModal([&](QWidget* w) {
        chosen = restoreWindow(w)->DeviceIP();
        close(w);
    });
    last->trigger();
    EXPECT_EQ(chosen, a.address());
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(RestoreBackup, AnImportSavesTheBookAsItWasAndTheWindowRestoresItByteForByte) {
    mfpsim::DeviceState s;
    fillBook(s, 3, {simGroup(1, "Team", {2, 3})});
    mfpsim::Device& d = device(s);
    doc.List().front()->SetMACAddress("00-11-22-33-44-55");
    withBackups();
    openWithItems();
    selectDevice(0);
    const std::string before = exportBook("before");
    ASSERT_FALSE(before.empty());

    importFile("in.csv", {bookrows::entry("aaron", "aaron@example.com", 7), bookrows::entry("Fax", "555", 8, "F")});
    ASSERT_EQ(d.state().addressEntries.size(), 5u);
    const std::string imported = exportBook("imported");
    EXPECT_NE(imported, before);

    // One backup, in the folder of the device's MAC, that is the export of the book as it was.
    std::vector<BackupInfo> saved = backups->list(d.address());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].kind, BackupKind::AddressBook);
    EXPECT_EQ(saved[0].operation, backup_op::ADDRESS_BOOK_IMPORT);
    EXPECT_EQ(saved[0].deviceFolder, "00-11-22-33-44-55");
    EXPECT_EQ(readFile(saved[0].path), before);

    pages.clear();
    prompter.queueAnswer(MessageAnswer::Yes);  // 61726: restore?
    WindowScript script;
    std::string detail;
    script.then(IDD_RESTORE_BACKUP, listed(1), [&](QWidget* w) {
        gui::CRestoreBackupDlg* dlg = restoreWindow(w);
        QTreeWidget* list = dlg->List();
        EXPECT_EQ(list->objectName(), "1751");
        EXPECT_EQ(list->headerItem()->text(1), "Kind");
        EXPECT_EQ(list->topLevelItem(0)->text(1), "Address book");
        EXPECT_EQ(list->topLevelItem(0)->text(2), "Import from a file");
        EXPECT_EQ(list->topLevelItem(0)->text(3).toStdString(), saved[0].summary);
        EXPECT_EQ(list->topLevelItem(0)->text(4).toStdString(), saved[0].fileName);
        EXPECT_FALSE(dlg->RestoreButton()->isEnabled());
        list->topLevelItem(0)->setSelected(true);
        EXPECT_TRUE(dlg->RestoreButton()->isEnabled());
        detail = dlg->DetailText()->text().toStdString();
        dlg->RestoreButton()->click();
        // The backup of what the device held before the restore now heads the list.
        EXPECT_EQ(list->topLevelItemCount(), 2);
        EXPECT_EQ(dlg->Backups().front().operation, backup_op::RESTORE);
        EXPECT_FALSE(dlg->RestoreButton()->isEnabled());
        close(w);
    });
    run(ID_TOOLS_RESTORE_BACKUP, script);
    EXPECT_EQ(detail.rfind("Restores the address book as saved on ", 0), 0u) << detail;
    EXPECT_NE(detail.find(": " + saved[0].summary + ". What the device holds now is saved as a backup first."),
              std::string::npos)
        << detail;

    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61726, 61727}));
    EXPECT_EQ(prompter.messages()[0].icon, MessageIcon::Question);
    EXPECT_EQ(prompter.messages()[0].buttons, MessageButtons::YesNo);
    EXPECT_NE(prompter.messages()[0].text.find("the address book of " + d.address()), std::string::npos);
    EXPECT_EQ(prompter.messages()[1].icon, MessageIcon::Information);
    // Said after the write: what the device held before it and what it holds now.
    EXPECT_NE(prompter.messages()[1].text.find("Wrote 3 entries and 1 group from the backup: the device held 5 "
                                               "entries and 1 group before and holds 3 entries and 1 group now."),
              std::string::npos)
        << prompter.messages()[1].text;
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/abIndex.htm"}));
    EXPECT_EQ(entryNames(d.state().addressEntries), (std::vector<std::string>{"User1", "User2", "User3"}));
    EXPECT_EQ(exportBook("after"), before);
    saved = backups->list(d.address());
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(readFile(saved[0].path), imported);  // what the restore replaced
}

TEST_F(RestoreBackup, AnsweringNoWritesNothing) {
    mfpsim::DeviceState s;
    fillBook(s, 2);
    mfpsim::Device& d = device(s);
    withBackups();
    openWithItems();
    selectDevice(0);
    importFile("in.csv", {bookrows::entry("aaron", "aaron@example.com", 7)});
    const size_t requests = d.state().requests.size();
    prompter.queueAnswer(MessageAnswer::No);
    WindowScript script;
    script.then(IDD_RESTORE_BACKUP, listed(1), [&](QWidget* w) {
        restoreWindow(w)->List()->topLevelItem(0)->setSelected(true);
        restoreWindow(w)->RestoreButton()->click();
        EXPECT_EQ(restoreWindow(w)->List()->topLevelItemCount(), 1);
        close(w);
    });
    run(ID_TOOLS_RESTORE_BACKUP, script);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61726}));
    EXPECT_EQ(d.state().requests.size(), requests);
    EXPECT_EQ(d.state().addressEntries.size(), 3u);
}

TEST_F(RestoreBackup, AWriteWhoseBackupCannotBeSavedIsNotMade) {
    mfpsim::DeviceState s;
    fillBook(s, 2, {simGroup(1, "Team", {1, 2})});
    mfpsim::Device& d = device(s);
    { std::ofstream(dir.file("blocker")) << "a file where the backups' folder would go"; }
    withBackups(dir.file("blocker") + "/Backups");
    openWithItems();
    selectDevice(0);
    const mfpsim::DeviceState was = d.state();
    importFile("in.csv", {bookrows::entry("aaron", "aaron@example.com", 7)});
    const std::vector<uint32_t> ids = messageIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), 61725u);
    EXPECT_EQ(prompter.messages().back().icon, MessageIcon::Error);
    EXPECT_NE(prompter.messages().back().text.find("No backup of " + d.address() + " could be saved"),
              std::string::npos);
    EXPECT_EQ(entryNames(d.state().addressEntries), entryNames(was.addressEntries));
    EXPECT_EQ(d.state().addressGroups.size(), 1u);
}

TEST_F(RestoreBackup, TheColourToolSavesTheDevicesProfileBeforeAnUploadAndTheWindowRestoresIt) {
    mfpsim::Device& d = device();
    withBackups();
    openWithItems();
    const colour::CopierProfileImage original(mfpsim::defaultColourProfile());
    {
        // From device, red raised to 1300 in dialog 308, Update device.
        gui::CColorAdjustToolDlg tool(ctx, d.address(), frame.get());
        tool.show();
        tool.findChild<QPushButton*>(QString::number(colour::IDC_FROM_DEVICE))->click();
        auto c = QObject::connect(&tool, &gui::CColorAdjustToolDlg::adjustmentOpened, [](QDialog* adj) {
            static_cast<gui::CColorSpaceAdjustDlg*>(adj)->Slider(0)->setValue(1300);
            adj->findChild<QPushButton*>(QString::number(IDOK))->click();
        });
        tool.findChild<QComboBox*>(QString::number(colour::IDC_COLOR_SPACE))->setCurrentIndex(colour::COLOR_SPACE_RGB);
        QObject::disconnect(c);
        tool.findChild<QPushButton*>(QString::number(colour::IDC_UPDATE_DEVICE))->click();
        EXPECT_EQ(messageIds(), std::vector<uint32_t>{61493});
    }
    EXPECT_EQ(colour::CopierProfileImage(d.state().kept.at(5)).values()[colour::ADJ_RED], 1300);
    std::vector<BackupInfo> saved = backups->list(d.address());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].kind, BackupKind::ColourProfile);
    EXPECT_EQ(saved[0].operation, backup_op::COLOUR_UPLOAD);
    const colour::ProfileFile file = colour::ReadCopierProfileFile(saved[0].path, colour::DefaultProfileKey());
    ASSERT_EQ(file.status, colour::ProfileFileStatus::Ok);
    EXPECT_EQ(file.image.values(), original.values());

    // The restore sends the saved profile back (off the user-interface thread), after a backup
    // of the adjusted one; no page for a colour profile.
    selectDevice(0);
    prompter.queueAnswer(MessageAnswer::Yes);
    WindowScript script;
    script.then(IDD_RESTORE_BACKUP, listed(1), [&](QWidget* w) {
        EXPECT_EQ(restoreWindow(w)->List()->topLevelItem(0)->text(1), "Copier colour profile");
        restoreWindow(w)->List()->topLevelItem(0)->setSelected(true);
        restoreWindow(w)->RestoreButton()->click();
        EXPECT_EQ(restoreWindow(w)->List()->topLevelItemCount(), 2);
        close(w);
    });
    run(ID_TOOLS_RESTORE_BACKUP, script);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61493, 61726, 61493, 61727}));
    EXPECT_EQ(d.state().kept.at(5), file.image.bytes());
    EXPECT_TRUE(pages.empty());
}

TEST_F(RestoreBackup, AFailedRestoreShowsItsReasonOnce) {
    // A backup of a device that no longer answers: the session window's message says why, the
    // window adds none of its own; nothing is saved of what the device holds.
    const std::string ip = silentDevice();
    withBackups();
    AddressBookTable t;
    t.rows = {bookrows::entry("aaron", "aaron@example.com", 1)};
    ASSERT_TRUE(backups->saveAddressBook(ip, backup_op::ADDRESS_BOOK_IMPORT, t).ok);
    openWithItems();
    selectDevice(0);
    prompter.queueAnswer(MessageAnswer::Yes);
    WindowScript script;
    script.then(IDD_RESTORE_BACKUP, listed(1), [&](QWidget* w) {
        restoreWindow(w)->List()->topLevelItem(0)->setSelected(true);
        restoreWindow(w)->RestoreButton()->click();
        EXPECT_EQ(restoreWindow(w)->List()->topLevelItemCount(), 1);
        close(w);
    });
    run(ID_TOOLS_RESTORE_BACKUP, script);
    const std::vector<uint32_t> ids = messageIds();
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], 61726u);
    EXPECT_EQ(ids[1], 61588u);  // the session's: cannot connect
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 61728u), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 61727u), 0);
    EXPECT_TRUE(pages.empty());
}
