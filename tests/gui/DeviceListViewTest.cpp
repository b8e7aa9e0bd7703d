// The device list view: sorting, the context menus per image, the enable rules on the menu and
// the toolbar, the Import > MFP submenus, Delete, On-line, Off-line, Logoff and Logon, keys.
#include "GuiFixture.h"

#include "core/devicelist/InstallPath.h"
#include "core/ldap/LdapServerConfig.h"

#include "mfpsim/Fleet.h"

#include <QHeaderView>
#include <QListView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <fstream>

using namespace guitest;
using namespace orvane;

namespace {

// Fixture for the device list tests. Records go into the document with addRecord() before open();
// insertAll() then gives each record an item. New Device holds row 0, so record i starts at row i
// + 1 until a sort or a delete shifts it.
class DeviceListView : public DesktopTest {
protected:
    // Items for the records of the document, with the given images.
    void insertAll(const std::vector<int>& images) {
        // images is indexed alongside the document's records and operator[] checks nothing, so it
        // must hold at least one image per record.
        for (size_t i = 0; i < doc.List().size(); ++i)
            view().InsertDeviceItem(doc.List()[i], images[i]);
    }
    std::vector<std::string> ips() {
        std::vector<std::string> out;
        // Starts at 1 because row 0 is New Device; the result holds the devices alone, in the
        // model's present order.
        for (int r = 1; r < view().Model().count(); ++r)
            out.push_back(view().Model().item(r).ip.toStdString());
        return out;
    }
    // Where item `row` is in the shown presentation.
    QPoint pointOf(int row) {
        QAbstractItemView* v = view().CurrentItemView();
        // Qt views lay their items out lazily, so the layout is forced here; without it
        // visualRect() could answer from a state before the latest inserts.
        v->doItemsLayout();
        return v->visualRect(view().Model().index(row, 0)).center();
    }
    // Looks at the command's first action alone, so an action elsewhere, such as the toolbar's,
    // needs a check of its own. first() also requires that the command has an action.
    bool enabled(uint32_t command) { return frame->CommandActions(command).first()->isEnabled(); }
    std::vector<std::string> labels(QMenu* menu) {
        std::vector<std::string> out;
        for (QAction* a : menu->actions())
            out.push_back(a->text().toStdString() + "=" + std::to_string(a->data().toUInt()) + (a->isEnabled() ? "" : "(grey)"));
        return out;
    }
};

}  // namespace

TEST_F(DeviceListView, NewDeviceIsItemZeroAndSelected) {
    open();
    ASSERT_EQ(view().Model().count(), 1);
    EXPECT_EQ(view().Model().item(0).label, "New Device");
    EXPECT_EQ(image(0), IMAGE_NEW_DEVICE);
    EXPECT_EQ(view().SelectedRows(), (std::vector<int>{0}));
}

TEST_F(DeviceListView, ClickingTheIPColumnTwiceSortsAscendingThenDescending) {
    addRecord("10.0.0.20", "b");
    addRecord("10.0.0.3", "a");
    addRecord("9.1.1.1", "c");
    settings.writeDword(REG_KEY_LISTVIEWSTATUS, "Style", 1);
    open();
    insertAll({1, 1, 1});
    view().SelectRows({2});
    QHeaderView* header = view().DetailsView()->header();
    emit header->sectionClicked(2);
    EXPECT_EQ(ips(), (std::vector<std::string>{"9.1.1.1", "10.0.0.3", "10.0.0.20"}));
    emit header->sectionClicked(2);
    EXPECT_EQ(ips(), (std::vector<std::string>{"10.0.0.20", "10.0.0.3", "9.1.1.1"}));
    EXPECT_EQ(view().Model().item(0).label, "New Device");  // stays first
    EXPECT_EQ(view().Model().item(view().SelectedRows()[0]).ip, "10.0.0.3");  // the selection follows its item
    emit header->sectionClicked(1);  // the status column sorts nothing
    EXPECT_EQ(ips(), (std::vector<std::string>{"10.0.0.20", "10.0.0.3", "9.1.1.1"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(ips(), (std::vector<std::string>{"10.0.0.3", "10.0.0.20", "9.1.1.1"}));
}

TEST_F(DeviceListView, ContextMenusPerImage) {
    for (int i = 1; i <= 5; ++i)
        addRecord("10.0.0." + std::to_string(i), "D" + std::to_string(i));
    // pointOf() measures in the current view, while the background point further down comes from
    // the details view. Both must be the same view, hence the stored style.
    settings.writeDword(REG_KEY_LISTVIEWSTATUS, "Style", 1);
    open();
    // Rows 1 to 4 get four different images, one for each device case below; row 5 is a second
    // on-line device for the multiple selection.
    insertAll({1, 2, 3, 4, 1});
    // The shape texts list command numbers in menu order, with "-" for a separator and a bracketed
    // title for a submenu.
    struct Case {
        int row;
        const char* shape;  // "" when no menu is shown
    };
    const Case cases[] = {
        {0, ""},                                                              // New Device
        {1, "32774,32779,32865,32884,-,[&Update],-,32821,32775,-,32782,32960,32961"},  // on-line
        {2, ""},                                                                 // busy
        {3, "32884,-,[&Update],-,32821,32960,32961"},                                  // cannot connect
        {4, "32774,32779,32865,32884,-,[&Update],-,32775,32960,32961"},                // off-line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        view().SelectRows({c.row});
        // The caller owns the menu it gets back; a null pointer means that none is to be shown.
        std::unique_ptr<QMenu> menu(view().BuildContextMenu(pointOf(c.row)));
        if (!*c.shape) {
            EXPECT_EQ(menu, nullptr);
            continue;
        }
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->title(), "ICON");
        EXPECT_EQ(shape(menu.get()), c.shape);
    }
    // The same point on row 1 gave the ICON menu above. With two rows selected it gives OTHERS, so
    // the selection counts as well as the item under the mouse.
    view().SelectRows({1, 5});
    std::unique_ptr<QMenu> others(view().BuildContextMenu(pointOf(1)));
    EXPECT_EQ(others->title(), "OTHERS");
    EXPECT_EQ(shape(others.get()), "32783,32782,-,32852,32775,-,[&Update]");
    EXPECT_FALSE(others->actions().last()->isEnabled());  // greyed in the resource
    // Two pixels from the lower right corner of the viewport is beside the items. Rows 1 and 5 are
    // still selected, yet empty ground brings the background menu.
    std::unique_ptr<QMenu> background(view().BuildContextMenu(QPoint(view().DetailsView()->viewport()->width() - 2,
                                                                      view().DetailsView()->viewport()->height() - 2)));
    EXPECT_EQ(background->title(), "BackGround");
    EXPECT_EQ(shape(background.get()), "32773,-,32818,32821");
}

TEST_F(DeviceListView, WithoutAdministratorModeTheContextMenusAreGreyed) {
    addRecord("10.0.0.1", "D1");
    open();
    insertAll({1});
    frame->ExecuteCommand(ID_ADMIN_LOGOFF);
    view().SelectRows({1});
    std::unique_ptr<QMenu> menu(view().BuildContextMenu(pointOf(1)));
    ASSERT_NE(menu, nullptr);
    // Separators carry no command and are skipped; a submenu's own entry is checked like the plain
    // ones.
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
}

TEST_F(DeviceListView, EnableRulesOnTheMenuAndTheToolbar) {
    addRecord("10.0.0.1", "D1");
    addRecord("10.0.0.2", "D2", 1);
    open();
    insertAll({1, 4});
    QMenu* tools = topMenu(MENU_TOOLS);
    // True only if all three manager submenus are enabled, so a false says that at least one of
    // them is grey.
    auto managersEnabled = [&] {
        return frame->MenuAt({2, 1})->menuAction()->isEnabled() && frame->MenuAt({2, 2})->menuAction()->isEnabled() &&
               frame->MenuAt({2, 3})->menuAction()->isEnabled();
    };

    view().SelectRows({0});  // New Device
    EXPECT_TRUE(enabled(ID_FILE_NEW_DEVICE));
    EXPECT_FALSE(enabled(ID_FILE_DELETE));
    EXPECT_FALSE(enabled(ID_TOOLS_MENU));
    EXPECT_FALSE(enabled(ID_TOOLS_ADDITIONAL_SETTINGS));
    EXPECT_FALSE(managersEnabled());
    EXPECT_TRUE(enabled(ID_FILE_REFRESH_FREQUENCY));

    view().SelectRows({1});  // an on-line device
    EXPECT_TRUE(enabled(ID_TOOLS_MENU));
    EXPECT_TRUE(enabled(ID_TOOLS_UPDATE_FIRMWARE));
    EXPECT_TRUE(managersEnabled());
    EXPECT_TRUE(enabled(ID_FILE_OFFLINE));
    EXPECT_FALSE(enabled(ID_FILE_ONLINE));

    view().SelectRows({2});  // an off-line device
    EXPECT_TRUE(enabled(ID_FILE_ONLINE));
    EXPECT_FALSE(enabled(ID_FILE_OFFLINE));

    view().SelectRows({1, 2});  // two: the managers keep their state, the device commands are off
    EXPECT_TRUE(managersEnabled());
    EXPECT_FALSE(enabled(ID_TOOLS_MENU));
    EXPECT_TRUE(enabled(ID_FILE_DELETE));

    // Rows 1 and 2 are still selected, and the rules after a logoff depend on it: Delete stays
    // enabled here but turns grey once row 1 alone is selected below.
    frame->ExecuteCommand(ID_ADMIN_LOGOFF);
    EXPECT_FALSE(enabled(ID_FILE_NEW_DEVICE));
    EXPECT_TRUE(enabled(ID_FILE_DELETE));  // two items selected: Delete, On-line, Off-line stay
    EXPECT_TRUE(enabled(ID_FILE_ONLINE));
    EXPECT_TRUE(enabled(ID_FILE_OFFLINE));
    EXPECT_TRUE(enabled(ID_ADMIN_LOGON));
    EXPECT_FALSE(enabled(ID_ADMIN_LOGOFF));
    view().SelectRows({1});
    EXPECT_FALSE(enabled(ID_FILE_DELETE));
    EXPECT_FALSE(managersEnabled());
    // enabled() stops at a command's first action, so the toolbar's button is looked up here by
    // the command number in its data().
    for (QAction* a : frame->ToolBar()->actions())
        if (a->data().toUInt() == ID_TOOLS_ADDRESS_BOOK) {
            EXPECT_FALSE(a->isEnabled());
        }
    (void)tools;
}

// Each kind of import has its own number range, and an entry's number is the base plus its place
// in the list, counted from 1: 65025 is 0xFE01, 64513 is 0xFC01 and 64769 is 0xFD01.
TEST_F(DeviceListView, TheMfpSubmenusNumberTheDevicesOfTheList) {
    addRecord("10.0.0.1");
    addRecord("10.0.0.2");
    addRecord("10.0.0.3");
    open();
    EXPECT_EQ(labels(view().DeviceMenu(DeviceImport::AddressBook)),
              (std::vector<std::string>{"10.0.0.1=65025", "10.0.0.2=65026", "10.0.0.3=65027"}));
    EXPECT_EQ(labels(view().DeviceMenu(DeviceImport::PhoneBook)),
              (std::vector<std::string>{"10.0.0.1=64513", "10.0.0.2=64514", "10.0.0.3=64515"}));
    EXPECT_EQ(labels(view().DeviceMenu(DeviceImport::Profiles)).front(), "10.0.0.1=64769");
    // The submenus were filled from the document's records before an item existed. Items are
    // needed from here on because the greying follows the selection.
    insertAll({1, 1, 1});
    // Selecting a device greys its own entries.
    view().SelectRows({2});
    EXPECT_EQ(labels(view().DeviceMenu(DeviceImport::AddressBook)),
              (std::vector<std::string>{"10.0.0.1=65025", "10.0.0.2=65026(grey)", "10.0.0.3=65027"}));
    // Deleting the second leaves + 1 and + 2 with the first and third device's addresses.
    frame->ExecuteCommand(ID_FILE_DELETE);
    EXPECT_TRUE(prompter.shown(IDS_DELETE_ONE));
    EXPECT_EQ(labels(view().DeviceMenu(DeviceImport::AddressBook)),
              (std::vector<std::string>{"10.0.0.1=65025", "10.0.0.3=65026"}));
    // An entry's command reaches the frame's dynamic routing.
    view().DeviceMenu(DeviceImport::PhoneBook)->actions().at(1)->trigger();
    // 0xFC02 is 64514, the second phone book entry, which after the delete stands for 10.0.0.3.
    EXPECT_EQ(frame->RoutedCommands(), (std::vector<uint32_t>{0xFC02}));
}

TEST_F(DeviceListView, AnEmptyListShowsOnlyTheGreyedEmptyEntry) {
    open();
    for (DeviceImport k : {DeviceImport::AddressBook, DeviceImport::Profiles, DeviceImport::PhoneBook})
        EXPECT_EQ(labels(view().DeviceMenu(k)), (std::vector<std::string>{"Empty=32917(grey)"}));
    EXPECT_EQ(shape(view().LdapMenu()), "32843");
}

namespace {

// Seals by reversing: enough for a file the menu only reads the names of.
class ReversingSealer : public SecretSealer {
public:
    // "secret" becomes "r:terces".
    std::optional<std::string> seal(const orvane::SecretText& clear, std::string*) override {
        return "r:" + std::string(clear.view().rbegin(), clear.view().rend());
    }
    std::optional<orvane::SecretText> open(const std::string&) override { return std::nullopt; }
    // Must agree with what seal() returns: the two characters of "r:" plus the text, so 6 gives 8.
    size_t sealedLength(size_t n) const override { return n + 2; }
};

}  // namespace

TEST_F(DeviceListView, TheLdapSubmenuListsTheServersOfTheConfigurationFile) {
    std::vector<LdapServerConfig> servers(2);
    servers[0].m_strServerName = "ldap1.example.org";
    servers[0].m_strPassword = "secret";
    servers[1].m_strServerName = "ldap2";
    ReversingSealer sealer;
    // Written before open(), since the submenu is checked straight after it with no rebuild in
    // between.
    ASSERT_TRUE(WriteLdapConfigFile(dir.file("LDAPCfg.cfg"), servers, sealer).ok);
    open();
    // Servers are numbered from 65281 (0xFF01) in file order, so servers[1] gets 65282.
    EXPECT_EQ(shape(view().LdapMenu()), "32843,32853,65281,65282");
    EXPECT_EQ(actionOf(view().LdapMenu(), 32853)->text(), "LDAP Server Configuration");
    EXPECT_EQ(actionOf(view().LdapMenu(), 65281)->text(), "ldap1.example.org");
    EXPECT_EQ(actionOf(view().LdapMenu(), 65282)->text(), "ldap2");
    actionOf(view().LdapMenu(), 65282)->trigger();
    EXPECT_EQ(frame->RoutedCommands(), (std::vector<uint32_t>{65282}));
}

// std::string gets the length 4 explicitly because the bytes contain zeros and would otherwise end
// at the first one. The inner block closes the stream, so the bytes are in the file before open().
TEST_F(DeviceListView, ADamagedLdapFileGivesTheConfigurationEntryAndNoServer) {
    { std::ofstream(dir.file("LDAPCfg.cfg"), std::ios::binary) << std::string("\x05\x00\x00\x00", 4); }
    open();
    // A file that exists but cannot be read still brings the configuration entry 32853; a missing
    // file leaves 32843 alone.
    EXPECT_EQ(shape(view().LdapMenu()), "32843,32853");
}

TEST_F(DeviceListView, DeleteAsksAndRemovesTheSelectedDevices) {
    for (int i = 1; i <= 3; ++i)
        addRecord("10.0.0." + std::to_string(i), i == 1 ? "Front desk" : "");
    open();
    insertAll({1, 1, 1});
    view().SelectRows({1, 3});
    prompter.queueAnswer(MessageAnswer::No);
    frame->ExecuteCommand(ID_FILE_DELETE);
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_DELETE_MANY}));
    // The question names the devices on a second line.
    EXPECT_EQ(prompter.messages().back().text, strings().text(IDS_DELETE_MANY) + "\nFront desk (10.0.0.1), 10.0.0.3");
    EXPECT_EQ(doc.Count(), 3u);
    view().SelectRows({0, 1, 3});
    frame->ExecuteCommand(ID_FILE_DELETE);
    EXPECT_EQ(ips(), (std::vector<std::string>{"10.0.0.2"}));
    EXPECT_EQ(doc.Count(), 1u);
    EXPECT_EQ(doc.List()[0]->GetIPAddress(), "10.0.0.2");
    // With only New Device selected the question comes and nothing goes.
    view().SelectRows({0});
    // Calls the view's handler directly, because the frame greys Delete while New Device alone is
    // selected.
    view().OnCommand(ID_FILE_DELETE);
    EXPECT_EQ(prompter.messageIds().back(), IDS_DELETE_ONE);
    EXPECT_EQ(prompter.messages().back().text, strings().text(IDS_DELETE_ONE));  // no device to name
    EXPECT_EQ(doc.Count(), 1u);
}

TEST_F(DeviceListView, OffLineClearsTheStatusAndOnLineAsksTheDevice) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState state;
    state.name = "Front";
    state.mac = "0011AA22BB33";
    mfpsim::Device& device = fleet.add(state);
    const std::string unreachable = mfpsim::findFreeLoopbackAddress(7777);
    addRecord(device.address(), "old name");
    addRecord(unreachable, "gone");
    open();
    insertAll({1, 1});
    view().Model().setStatus(1, "Copying");
    view().SelectRows({1, 2});
    frame->ExecuteCommand(ID_FILE_OFFLINE);
    EXPECT_EQ(image(1), IMAGE_OFFLINE);
    EXPECT_EQ(status(1), "");
    EXPECT_EQ(doc.List()[0]->GetOffline(), 1);
    // The command covers both selected rows. The device that answers replaces "old name" with its
    // own name and supplies its MAC address; the other one changes its image and still counts as
    // on-line.
    frame->ExecuteCommand(ID_FILE_ONLINE);
    EXPECT_EQ(doc.List()[0]->GetOffline(), 0);
    EXPECT_EQ(image(1), IMAGE_ONLINE);
    EXPECT_EQ(doc.List()[0]->GetDeviceName(), "Front");
    EXPECT_EQ(view().Model().item(1).mac, "0011AA22BB33");
    EXPECT_EQ(view().Model().item(1).label, "Front\n(" + QString::fromStdString(device.address()) + ")");
    EXPECT_EQ(image(2), IMAGE_CANNOT_CONNECT);  // nobody listens there: stays on-line, cannot connect
    EXPECT_EQ(doc.List()[1]->GetOffline(), 0);
    EXPECT_EQ(status(2), "");
}

TEST_F(DeviceListView, LogoffClearsEveryStatusAndStopsTheRefreshUntilLogon) {
    addRecord("10.0.0.1");
    open();
    insertAll({1});
    view().Model().setStatus(1, "Idle");
    // Ten seconds is long enough that the timer should not fire during the test; what counts is
    // whether it is still active after the logoff.
    view().RefreshTimer().start(10000);
    frame->ExecuteCommand(ID_ADMIN_LOGOFF);
    EXPECT_FALSE(view().AdminMode());
    EXPECT_EQ(status(1), "");
    EXPECT_FALSE(view().RefreshTimer().isActive());
    // A double click now asks for the administrator.
    view().OnLButtonDblClk(pointOf(1));
    EXPECT_EQ(prompter.messageIds().back(), IDS_NEED_ADMINISTRATOR);
    frame->ExecuteCommand(ID_ADMIN_LOGON);
    EXPECT_TRUE(view().AdminMode());
}

TEST_F(DeviceListView, SelectAllLeavesNewDeviceAsItWas) {
    addRecord("10.0.0.1");
    addRecord("10.0.0.2");
    open();
    insertAll({1, 1});
    // Row 0 starts unselected here, so it must still be unselected after Select All.
    view().SelectRows({});
    frame->ExecuteCommand(ID_SELECT_ALL);
    EXPECT_EQ(view().SelectedRows(), (std::vector<int>{1, 2}));
}

TEST_F(DeviceListView, EnterOnNewDeviceOpensTheDialogAndDoesNothingWithTwoSelected) {
    addRecord("10.0.0.1");
    addRecord("10.0.0.2");
    open();
    insertAll({4, 4});
    bool dialogOpened = false;
    // Set up before the key press, because a modal dialog keeps the key click from returning until
    // it is closed.
    whenModal([&](QWidget* w) {
        dialogOpened = w->objectName() == "139";
        w->close();
    });
    view().SelectRows({0});
    QTest::keyClick(view().CurrentItemView(), Qt::Key_Return);
    EXPECT_TRUE(dialogOpened);
    view().SelectRows({1, 2});
    const size_t before = prompter.messages().size();
    QTest::keyClick(view().CurrentItemView(), Qt::Key_Return);
    EXPECT_EQ(prompter.messages().size(), before);
    EXPECT_EQ(doc.List()[0]->GetOffline(), 0);  // untouched: the record was on-line
}

TEST_F(DeviceListView, DoubleClickOnAnUnreachableDeviceTakesItOffLineAndSaysSo) {
    const std::string unreachable = mfpsim::findFreeLoopbackAddress(7777);
    addRecord(unreachable, "gone", 1);
    open();
    insertAll({4});
    view().SelectRows({1});
    view().OnLButtonDblClk(pointOf(1));
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_CANNOT_CONNECT}));
    EXPECT_EQ(doc.List()[0]->GetOffline(), 1);
    EXPECT_EQ(image(1), IMAGE_OFFLINE);
}
