// The main window: menu and toolbar by position and command number, accelerators, the
// status-bar hints, the About box, the help, the presentations and the settings written at close.
#include "GuiFixture.h"

#include "core/devicelist/InstallPath.h"
#include "gui/app/AboutDlg.h"

#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <filesystem>
#include <fstream>
#include <map>

using namespace guitest;
using namespace orvane;

using MainFrame = DesktopTest;

TEST_F(MainFrame, MenuPopupsAndItemsByPositionAndCommandNumber) {
    open();
    QList<QAction*> top = frame->menuBar()->actions();
    ASSERT_EQ(top.size(), 4);
    EXPECT_EQ(top[0]->text(), "&File");
    EXPECT_EQ(top[1]->text(), "&View");
    EXPECT_EQ(top[2]->text(), "&Tools");
    EXPECT_EQ(top[3]->text(), "&Help");
    EXPECT_EQ(shape(topMenu(0)), "32773,32801,32962,32775,-,32804,-,32783,32782,-,57665,-,32772,32771");
    EXPECT_EQ(shape(topMenu(1)), "59392,59393,-,59409,59411");
    EXPECT_EQ(shape(topMenu(2)),
              "32774,[Address &Book Manager...],[&Folder Manager...],[Phone Book Manager],-,1174,32881,32960");
    EXPECT_EQ(shape(topMenu(3)), "57670,-,57664");
    EXPECT_EQ(shape(frame->MenuAt({2, 1})), "32779,[Import],32890");
    EXPECT_EQ(shape(frame->MenuAt({2, 1, 1})), "32914,[MFP],32839,[LDAP]");
    EXPECT_EQ(shape(frame->MenuAt({2, 1, 1, 3})), "32843");
    EXPECT_EQ(shape(frame->MenuAt({2, 2, 1})), "32904,[MFP]");
    EXPECT_EQ(shape(frame->MenuAt({2, 3, 1})), "32906,[MFP]");
    EXPECT_EQ(actionOf(topMenu(0), ID_FILE_DELETE)->text(), "&Delete\tDel");
    EXPECT_EQ(actionOf(topMenu(0), ID_FILE_NEW_DEVICE)->objectName(), "32773");
}

// Alt+F and a letter reach one entry of File: no two of its entries share a letter, and the
// administrator entries have letters of their own.
TEST_F(MainFrame, EveryFileEntryHasALetterOfItsOwn) {
    open();
    {
        std::map<int, QString> byLetter;
        for (QAction* a : topMenu(MENU_FILE)->actions()) {
            if (a->isSeparator())
                continue;
            const QKeySequence letter = QKeySequence::mnemonic(a->text().section(QLatin1Char('\t'), 0, 0));
            ASSERT_FALSE(letter.isEmpty()) << a->text().toStdString();
            const auto [at, fresh] = byLetter.emplace(letter[0].toCombined(), a->text());
            EXPECT_TRUE(fresh) << a->text().toStdString() << " shares its letter with " << at->second.toStdString();
        }
    }
    EXPECT_EQ(actionOf(topMenu(0), ID_ADMIN_LOGOFF)->text(), "Administrator Lo&goff");
    EXPECT_EQ(actionOf(topMenu(0), ID_ADMIN_LOGON)->text(), "Administrator &Logon");
    EXPECT_EQ(actionOf(topMenu(0), ID_FILE_ONLINE)->text(), "&On-line");
    EXPECT_EQ(actionOf(topMenu(0), ID_FILE_OFFLINE)->text(), "O&ff-line");
}

TEST_F(MainFrame, ToolbarButtonsAndAcceleratorsCarryTheirCommands) {
    open();
    QToolBar* bar = frame->ToolBar();
    EXPECT_EQ(bar->objectName(), "59392");
    EXPECT_EQ(frame->statusBar()->objectName(), "59393");
    // A separator is recorded as 0, so the grouping is compared along with the order: two buttons,
    // four, then two.
    std::vector<uint32_t> buttons;
    for (QAction* a : bar->actions())
        buttons.push_back(a->isSeparator() ? 0 : a->data().toUInt());
    EXPECT_EQ(buttons, (std::vector<uint32_t>{32773, 32775, 0, 32774, 32779, 32865, 32884, 0, 57664, 32877}));
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    for (QAction* a : bar->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->icon().isNull()) << a->data().toUInt();
        }
    // The prompt before "\n" goes to the status bar, the part after it is the tooltip.
    QAction* refreshAll = frame->CommandActions(ID_TOOLS_MENU).first();
    EXPECT_EQ(refreshAll->statusTip(), "Open the web menu page of the selected device");
    EXPECT_EQ(refreshAll->toolTip(), "Menu");
    // Keyed by the shortcut's text, so the order in which the window lists its accelerators does
    // not matter. toString() gives Qt's portable form by default, which is not translated.
    std::map<std::string, uint32_t> keys;
    for (QAction* a : frame->Accelerators())
        keys[a->shortcut().toString().toStdString()] = a->data().toUInt();
    EXPECT_EQ(keys, (std::map<std::string, uint32_t>{
                        {"Ctrl+N", 32773}, {"Del", 32775}, {"Ctrl+P", 57607}, {"F6", 57680}, {"Shift+F6", 57681}}));
}

TEST_F(MainFrame, TheHintOfTheItemUnderTheMouse) {
    addRecord("10.0.0.5", "Box", 1);
    open();
    view().InsertDeviceItem(doc.List()[0], IMAGE_OFFLINE);
    // 0 to 4 each have a text; a number outside them, here -1 and 9, must clear the pane rather
    // than keep the hint before it.
    const std::pair<intptr_t, const char*> hints[] = {
        {0, "Add a new device"},       {1, "Device is on-line"},  {2, "Device is busy"},
        {3, "Device can't connect"},   {4, "Device is off-line"}, {-1, ""},
        {9, ""},
    };
    for (const auto& h : hints) {
        frame->OnShowDeviceHint(h.first);
        EXPECT_EQ(frame->PaneText().toStdString(), h.second) << h.first;
    }
    // Moving the mouse over the off-line device and then off all items.
    QListView* list = view().IconView();
    // Lays the items out now, so that the rectangle read next is the item's final place and not
    // that of a layout still pending.
    list->doItemsLayout();
    // Row 0 is the "New Device" item, so the first record stands in row 1.
    QRect item = list->visualRect(view().Model().index(1, 0));
    QTest::mouseMove(list->viewport(), item.center());
    // The hint follows from a mouse event, so the pane is polled until the text arrives.
    EXPECT_TRUE(waitFor([&] { return frame->PaneText() == "Device is off-line"; }));
    // Three pixels in from the lower right corner, a point that the two items do not reach.
    QTest::mouseMove(list->viewport(), QPoint(list->viewport()->width() - 3, list->viewport()->height() - 3));
    EXPECT_TRUE(waitFor([&] { return frame->PaneText().isEmpty(); }));
}

TEST_F(MainFrame, AboutBoxShowsWarningLicenceAndVersion) {
    open();
    gui::CAboutDlg about("9.8.7", frame.get());
    EXPECT_EQ(about.objectName(), "100");
    EXPECT_EQ(about.windowTitle(), "About Orvane");
    // The controls are found by object name, which is their control number as text. findChild()
    // returns null for an unknown name, so renaming a control crashes this test instead of failing
    // a check.
    EXPECT_EQ(about.findChild<QLabel*>("1289")->text(), "Orvane (9.8.7)");
    EXPECT_EQ(about.findChild<QLabel*>("1466")->text().toStdString(), strings().text(61658));
    const std::string licence = about.findChild<QPlainTextEdit*>("1656")->toPlainText().toStdString();
    // rfind() with position 0 can match at the start only, so 0 means that the licence begins with
    // string 61657. String 61656 may stand anywhere in it.
    EXPECT_EQ(licence.rfind(strings().text(61657), 0), 0u);
    EXPECT_NE(licence.find(strings().text(61656)), std::string::npos);
    EXPECT_TRUE(about.findChild<QPlainTextEdit*>("1656")->isReadOnly());
}

TEST_F(MainFrame, HelpOpensTheGuideOfTheInstallationFolder) {
    open();
    {
        std::ofstream(dir.file("Help.html")) << "<html></html>";
    }
    frame->CommandActions(ID_HELP_CONTENTS).first()->trigger();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(dir.file("Help.html"))));
    frame->ExecuteCommand(ID_HELP_INDEX);
    EXPECT_EQ(opened.size(), 2u);
    // Without a guide in the installation folder, the one beside the program (or the
    // program's own copy): Help always has a guide to show.
    std::filesystem::remove(dir.file("Help.html"));
    frame->ExecuteCommand(ID_HELP_CONTENTS);
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_TRUE(opened[2].isLocalFile() ? QFileInfo::exists(opened[2].toLocalFile()) : opened[2].scheme() == "qrc");
    EXPECT_TRUE(opened[2].path().endsWith("/Help.html"));
}

TEST_F(MainFrame, PresentationsRelabelItemsAndMoveTheRadioMark) {
    addRecord("10.0.0.5", "Box");
    open();
    view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
    QAction* large = frame->CommandActions(ID_VIEW_LARGEICON).first();
    QAction* details = frame->CommandActions(ID_VIEW_DETAILS).first();
    EXPECT_TRUE(large->isChecked());
    // Large icons carry the address on a second line. The label is kept in the model, so a change
    // of presentation has to rewrite it for each device, in both directions.
    EXPECT_EQ(view().Model().item(1).label.toStdString(), "Box\n(10.0.0.5)");
    details->trigger();
    EXPECT_TRUE(details->isChecked());
    EXPECT_FALSE(large->isChecked());
    EXPECT_EQ(view().CurrentItemView(), view().DetailsView());
    EXPECT_EQ(view().Model().item(1).label.toStdString(), "Box");
    // The "New Device" item has no address, and its label is the plain name.
    EXPECT_EQ(view().Model().item(0).label.toStdString(), "New Device");
    large->trigger();
    EXPECT_EQ(view().Model().item(1).label.toStdString(), "Box\n(10.0.0.5)");
}

TEST_F(MainFrame, AFirstStartHasLargeIconsAndColumnsOf150) {
    open();
    EXPECT_EQ(view().ViewStyle(), VIEW_STYLE_LARGE_ICONS);
    // Nothing was stored before open(), so these are the defaults for missing values.
    EXPECT_EQ(view().ColumnWidths(), (std::array<int, 4>{150, 150, 150, 150}));
    EXPECT_TRUE(frame->CommandActions(ID_VIEW_LARGEICON).first()->isChecked());
    QAbstractItemModel* m = view().DetailsView()->model();
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), "Device Name");
    EXPECT_EQ(m->headerData(1, Qt::Horizontal).toString(), "Operating Status");
    EXPECT_EQ(m->headerData(2, Qt::Horizontal).toString(), "IP Address");
    EXPECT_EQ(m->headerData(3, Qt::Horizontal).toString(), "MAC Address");
}

TEST_F(MainFrame, TheViewSettingsAreWrittenAtCloseAndReadAtTheNextStart) {
    // Stored before open(), because the view takes its style and widths from the settings while it
    // starts. Style 1 is the details presentation, 0 the large icons.
    settings.writeDword(REG_KEY_LISTVIEWSTATUS, "Style", 1);
    settings.writeDword(REG_KEY_LISTVIEWSTATUS, "Column2", 80);
    for (int c : {0, 1, 3})
        settings.writeDword(REG_KEY_LISTVIEWSTATUS, "Column" + std::to_string(c), 0);
    open();
    EXPECT_EQ(view().ViewStyle(), VIEW_STYLE_DETAILS);
    // A stored width of 0 is a real value and is kept; it is not replaced by the default of 150.
    EXPECT_EQ(view().ColumnWidths(), (std::array<int, 4>{0, 0, 80, 0}));
    view().DetailsView()->header()->resizeSection(0, 210);
    // Closing writes the new width of 210 over the stored 0.
    frame->close();
    EXPECT_EQ(settings.readDword(REG_KEY_LISTVIEWSTATUS, "Style"), 1u);
    EXPECT_EQ(settings.readDword(REG_KEY_LISTVIEWSTATUS, "Column0"), 210u);
    // The test never stored this value: closing writes the interval as well, here 10.
    EXPECT_EQ(settings.readDword(REG_KEY_LISTVIEWSTATUS, "RefreshTimeInterval"), 10u);
    EXPECT_TRUE(settings.contains("Software\\Karst\\Orvane\\Settings", "WindowGeometry"));
}

TEST_F(MainFrame, InLargeIconsTheWidthsOfTheLastDetailsAreWritten) {
    settings.writeDword(REG_KEY_LISTVIEWSTATUS, "Style", 1);
    open();
    view().DetailsView()->header()->resizeSection(3, 99);
    // Leaving the details is the moment that fixes the widths to be saved: column 3 stands at 99
    // here, and the 300 set afterwards must not reach the settings.
    frame->CommandActions(ID_VIEW_LARGEICON).first()->trigger();
    view().DetailsView()->header()->resizeSection(3, 300);  // hidden meanwhile: not the presentation's
    frame->close();
    EXPECT_EQ(settings.readDword(REG_KEY_LISTVIEWSTATUS, "Style"), 0u);
    EXPECT_EQ(settings.readDword(REG_KEY_LISTVIEWSTATUS, "Column3"), 99u);
}

TEST_F(MainFrame, WindowPlacementIsRestored) {
    open();
    frame->setGeometry(40, 50, 700, 450);
    frame->close();
    // The first window is destroyed before the second is opened, so the size can only come from
    // what close() stored.
    frame.reset();
    open();
    frame->RestoreWindowPlacement();
    // Only the size is compared, not the position of 40, 50.
    EXPECT_EQ(frame->size(), QSize(700, 450));
}

TEST_F(MainFrame, TheDeviceListIsWrittenAtClose) {
    addRecord("10.0.0.5", "Box");
    open();
    frame->close();
    // A second document loads the folder afresh, so the checks read what was written to disk and
    // not the list in memory.
    CTessaryDoc again;
    ASSERT_EQ(again.OnNewDocument(dir.str()).status, DocumentLoad::Loaded);
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_EQ(again.List()[0]->GetIPAddress(), "10.0.0.5");
}

TEST_F(MainFrame, AListThatCannotBeSavedShowsTheFailedSaveMessage) {
    // The test does not create this folder, so the list has nowhere to go when the window closes.
    ctx.installFolder = dir.str() + "/gone";
    open();
    frame->close();
    EXPECT_TRUE(prompter.shown(IDS_LIST_SAVE_FAILED));
}

TEST_F(MainFrame, ToolbarAndStatusBarToggle) {
    open();
    QAction* toolbar = frame->CommandActions(ID_VIEW_TOOLBAR).first();
    EXPECT_TRUE(toolbar->isChecked());
    toolbar->trigger();
    // isHidden() tells whether the bar itself was hidden, whereas isVisible() would also be false
    // while the main window is not shown.
    EXPECT_TRUE(frame->ToolBar()->isHidden());
    EXPECT_FALSE(toolbar->isChecked());
    // The status bar is toggled by command number, the toolbar above through its action: both
    // routes are covered.
    frame->ExecuteCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame->statusBar()->isHidden());
}
