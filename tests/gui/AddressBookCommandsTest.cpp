// The Address Book Manager's commands against simulated devices: Export with its filters and
// questions, Import > File with its window (206), and Import > MFP with the device window
// (179): the enable rule of OK, the selections, the text under the list, what the device
// holds afterwards, the messages, the counters and their warnings, and the page opened.
#include "BookFixture.h"

#include <QStatusBar>
#include <QFontMetrics>

#include "AddressBookRows.h"
#include "core/addressbook/AddressBookCommands.h"
#include "gui/app/Icons.h"

#include <QHeaderView>

#include <fstream>

using namespace guitest;
using namespace orvane;

namespace {

std::vector<std::string> names(const std::vector<mfpsim::SimAddressEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

QImage pixels(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

class AddressBookCommands : public BookTest {
protected:
    // A file of rows as the export writes them.
    std::string bookFile(const std::string& name, std::vector<AddressBookRow> rows) {
        AddressBookTable t;
        t.rows = std::move(rows);
        EXPECT_TRUE(WriteAddressBookCsv(t, dir.file(name)).ok());
        return dir.file(name);
    }
    // n entries Extra1..Extran and the first `dups` of the device's own (User1...).
    std::string entriesFile(const std::string& name, int fresh, int dups) {
        std::vector<AddressBookRow> rows;
        for (int i = 1; i <= fresh; ++i)
            rows.push_back(bookrows::entry("Extra" + std::to_string(i), "extra" + std::to_string(i) + "@example.com", i));
        for (int i = 1; i <= dups; ++i)
            rows.push_back(bookrows::entry("User" + std::to_string(i), "user" + std::to_string(i) + "@example.com",
                                           fresh + i, "E", "pw" + std::to_string(i)));
        return bookFile(name, rows);
    }
};

}  // namespace

TEST_F(AddressBookCommands, ExportKeepsANameTypedWithItsExtensionAndAsksBeforeReplacing) {
    mfpsim::DeviceState s;
    fillBook(s, 2, {simGroup(1, "Team", {1, 2})});
    device(s);
    openWithItems();
    selectDevice(0);
    { std::ofstream(dir.file("old.csv")) << "keep"; }
    struct Case {
        std::string chosen;
        int filter;
        MessageAnswer replace;  // the answer to 61563 when asked
        std::string written;    // the file that holds the book afterwards, or empty
        std::vector<uint32_t> messages;
    } cases[] = {
        {dir.file("book.csv"), 0, MessageAnswer::Yes, dir.file("book.csv"), {}},  // as typed, not book.csv.csv
        {dir.file("book"), 1, MessageAnswer::Yes, dir.file("book.txt"), {}},
        {dir.file("no-such-folder/book"), 0, MessageAnswer::Yes, "", {61544}},
        {dir.file("old.csv"), 0, MessageAnswer::No, "", {61563}},
        {dir.file("old"), 0, MessageAnswer::Yes, dir.file("old.csv"), {61563}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen + " " + std::to_string(c.filter));
        frame->statusBar()->clearMessage();
        const size_t before = prompter.messages().size();
        prompter.queueFile(c.chosen, c.filter);
        if (c.messages == std::vector<uint32_t>{61563})
            prompter.queueAnswer(c.replace);
        run(ID_ADDRESS_EXPORT);
        const std::vector<uint32_t> ids = messageIds();
        EXPECT_EQ(std::vector<uint32_t>(ids.begin() + long(before), ids.end()), c.messages);
        if (c.written.empty()) {
            EXPECT_EQ(readFile(dir.file("old.csv")), "keep");
        } else {
            // The status bar says what went where.
            EXPECT_EQ(frame->PaneText().toStdString(), "Exported 2 entries and 1 group to " + c.written);
            const std::string text = readFile(c.written);
            EXPECT_EQ(text.rfind("Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set\r\n", 0), 0u);
            EXPECT_NE(text.find("Team,,,,G,1,m,,2,1-2-\r\n"), std::string::npos);
        }
    }
    const FileChoice choice = prompter.fileChoices().front();
    EXPECT_TRUE(choice.save);
    EXPECT_EQ(choice.filter, "csv|*.csv|txt|*.txt");
    EXPECT_TRUE(pages.empty());  // an export opens no page
}

TEST_F(AddressBookCommands, ExportOfABookThatCannotBeReadAsksForNoFile) {
    silentDevice();
    openWithItems();
    selectDevice(0);
    prompter.queueFile(dir.file("book"));
    run(ID_ADDRESS_EXPORT);
    EXPECT_TRUE(prompter.fileChoices().empty());
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61588, 129}));
    EXPECT_TRUE(dir.entries().empty());
}

TEST_F(AddressBookCommands, ImportFromAFileShowsTheRowsAndWritesWhatItsTextSays) {
    mfpsim::DeviceState s;
    fillBook(s, 3, {simGroup(1, "Team", {2, 3})});
    mfpsim::Device& d = device(s);
    const std::string file =
        bookFile("in.csv", {bookrows::group("Sales", 1, {7, 8}, "m"), bookrows::entry("aaron", "aaron@example.com", 7),
                            bookrows::entry("Fax", "555", 8, "F"), bookrows::entry("User1", "user1@example.com", 9, "E", "pw1"),
                            bookrows::group("Team", 2, {7})});
    openWithItems();
    selectDevice(0);
    prompter.queueFile(file);
    WindowScript script;
    std::string plan;
    script.then(IDD_ADDRESS_FILE, rows(5), [&](QWidget* w) {
        gui::CBookImportDlg* dlg = importWindow(w);
        EXPECT_EQ(w->windowTitle(), "File");
        EXPECT_EQ(dlg->NameLabel()->objectName(), "1323");
        EXPECT_EQ(dlg->NameLabel()->text(), "File Name:");
        EXPECT_EQ(dlg->NameText()->objectName(), "1195");
        EXPECT_EQ(dlg->NameText()->text().toStdString(), file);
        QTreeWidget* list = dlg->List();
        EXPECT_EQ(list->objectName(), "1194");
        EXPECT_EQ(list->headerItem()->text(0), "Name");
        EXPECT_EQ(list->headerItem()->text(1), "E-mail Address");
        EXPECT_EQ(list->headerItem()->text(2), "Description");
        EXPECT_EQ(list->header()->sectionSize(0), 100);
        EXPECT_EQ(list->topLevelItem(1)->text(1), "aaron@example.com");
        // The e-mail icon for e-mail rows, the other for groups and fax entries.
        EXPECT_EQ(pixels(list->topLevelItem(1)->icon(0)), pixels(gui::IconByNumber(243)));
        EXPECT_EQ(pixels(list->topLevelItem(2)->icon(0)), pixels(gui::IconByNumber(245)));
        EXPECT_EQ(pixels(list->topLevelItem(0)->icon(0)), pixels(gui::IconByNumber(245)));
        EXPECT_NE(pixels(gui::IconByNumber(243)), pixels(gui::IconByNumber(245)));
        // OK only while rows are selected; Ctrl+A selects them all.
        EXPECT_FALSE(dlg->OkButton()->isEnabled());
        EXPECT_TRUE(dlg->PlanText()->text().isEmpty());
        selectRows(w, {1});
        EXPECT_TRUE(dlg->OkButton()->isEnabled());
        EXPECT_EQ(planText(w), "Chosen: 1 entry and 0 groups\nNew on the device: 1 entry and 0 groups\nThe device's "
                               "book: 3 entries and 1 group now, 4 entries and 1 group after the write.");
        list->clearSelection();
        EXPECT_FALSE(dlg->OkButton()->isEnabled());
        selectAll(w);
        EXPECT_EQ(dlg->List()->SelectedRows().size(), 5u);
        EXPECT_TRUE(dlg->OkButton()->isEnabled());
        plan = planText(w);
        ok(w);
    });
    run(ID_ADDRESS_IMPORT_FILE, script);
    // Sales brings aaron along (the fax member is dropped); aaron again, Fax and User1 are
    // appended; the second aaron and User1 go as duplicates (Fax moves up to 5); Team is
    // skipped with 61609.
    EXPECT_EQ(plan,
              "Chosen: 3 entries and 2 groups; not taken: 1 group whose name the device has already (\"Team\")\n"
              "New on the device: 2 entries and 1 group (the groups bring 1 entry along as members); left out, being "
              "there already: 2 entries and 0 groups; renumbered: 1 row\n"
              "The device's book: 3 entries and 1 group now, 5 entries and 2 groups after the write.");
    const mfpsim::DeviceState after = d.state();
    EXPECT_EQ(names(after.addressEntries), (std::vector<std::string>{"Fax", "aaron", "User1", "User2", "User3"}));
    ASSERT_EQ(after.addressGroups.size(), 2u);
    EXPECT_EQ(after.addressGroups[0].name, "Sales");
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61609}));
    EXPECT_EQ(prompter.messages()[0].text, "Group name \"Team\" already exists, please rename it.");
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/abIndex.htm"}));
    // The view took the window's counters: the device's 3 entries and 1 group plus one, and
    // every row the merge appended.
    EXPECT_EQ(view().FileImportCounters().entryCounter, 3 + 1 + 4);
    EXPECT_EQ(view().FileImportCounters().groupCounter, 1 + 1 + 1);
    // The merge's pauses: 3 s before connecting, 1 s, the session's 3 s between its sections, 3 s after.
    EXPECT_EQ(sleeper.requests(), (std::vector<unsigned>{3, 1, 3, 3}));
}

// Long names and addresses are never cut: the columns fit their contents on load, the last
// one takes the rest of the list when the window is enlarged, and widths the user dragged stay.
TEST_F(AddressBookCommands, TheImportListsColumnsFitTheRowsAndTheLastStretches) {
    device({});
    const std::string longName = "Accounts payable, second floor, east wing";
    const std::string longMail = "accounts.payable.second.floor@branch-office.example.com";
    const std::string file = bookFile("long.csv", {bookrows::entry(longName, longMail, 7)});
    openWithItems();
    selectDevice(0);
    prompter.queueFile(file);
    WindowScript script;
    script.then(IDD_ADDRESS_FILE, rows(1), [&](QWidget* w) {
        auto* list = qobject_cast<gui::CBookRowList*>(importWindow(w)->List());
        ASSERT_NE(list, nullptr);
        QHeaderView* header = list->header();
        const QFontMetrics fm = list->fontMetrics();
        EXPECT_GE(header->sectionSize(0), fm.horizontalAdvance(QString::fromStdString(longName)));
        EXPECT_GE(header->sectionSize(1), fm.horizontalAdvance(QString::fromStdString(longMail)));
        const int name = header->sectionSize(0), mail = header->sectionSize(1);

        w->resize(w->width() + 300, w->height());
        QCoreApplication::processEvents();
        EXPECT_EQ(header->sectionSize(0), name);
        EXPECT_EQ(header->sectionSize(1), mail);
        EXPECT_EQ(header->sectionSize(0) + header->sectionSize(1) + header->sectionSize(2), list->viewport()->width());

        header->resizeSection(1, 90);  // as the user drags it
        EXPECT_TRUE(list->UserWidths());
        list->FitColumns();  // a later load keeps the user's widths
        w->resize(w->width() + 100, w->height());
        QCoreApplication::processEvents();
        EXPECT_EQ(header->sectionSize(1), 90);
        EXPECT_EQ(header->sectionSize(0), name);
        static_cast<QDialog*>(w)->reject();
    });
    run(ID_ADDRESS_IMPORT_FILE);
    EXPECT_TRUE(script.done());
}

TEST_F(AddressBookCommands, ImportFromAFileCancelledOrUnreadableWritesNothingAndOpensNoPage) {
    mfpsim::DeviceState s;
    fillBook(s, 2);
    mfpsim::Device& d = device(s);
    const std::string file = entriesFile("in.csv", 2, 0);
    { std::ofstream(dir.file("bad.csv")) << "not a book\r\n"; }
    openWithItems();
    selectDevice(0);
    // The file dialog cancelled: nothing at all.
    run(ID_ADDRESS_IMPORT_FILE);
    // The window cancelled.
    prompter.queueFile(file);
    WindowScript script;
    script.then(IDD_ADDRESS_FILE, rows(2), [](QWidget* w) {
        selectAll(w);
        cancel(w);
    });
    run(ID_ADDRESS_IMPORT_FILE, script);
    // A file of another kind: 61504 with the path, and no window.
    prompter.queueFile(dir.file("bad.csv"));
    run(ID_ADDRESS_IMPORT_FILE);
    // A file that is not there: 61503 with the path.
    prompter.queueFile(dir.file("none.csv"));
    run(ID_ADDRESS_IMPORT_FILE);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61504, 61503}));
    EXPECT_EQ(prompter.messages()[0].text, "File format incorrect: " + dir.file("bad.csv"));
    EXPECT_EQ(prompter.messages()[0].icon, MessageIcon::Information);
    EXPECT_EQ(prompter.messages()[1].text, "Error opening file: " + dir.file("none.csv"));
    EXPECT_EQ(names(d.state().addressEntries), (std::vector<std::string>{"User1", "User2"}));
    EXPECT_TRUE(pages.empty());
    EXPECT_EQ(view().FileImportCounters().entryCounter, 1);
}

// 295 entries and a file of 10, 8 of them the device's: 297 are written, and the view warns
// because its counter counts all 10; the next import of the same file warns again.
TEST_F(AddressBookCommands, TwoFileImportsInARowWarnFromTheViewsCounters) {
    mfpsim::DeviceState s;
    fillBook(s, 295);
    mfpsim::Device& d = device(s);
    const std::string file = entriesFile("in.csv", 2, 8);
    openWithItems();
    selectDevice(0);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        prompter.queueFile(file);
        WindowScript script;
        script.then(IDD_ADDRESS_FILE, rows(10), [](QWidget* w) {
            selectAll(w);
            ok(w);
        });
        run(ID_ADDRESS_IMPORT_FILE, script);
        EXPECT_EQ(d.state().addressEntries.size(), 297u);
    }
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61492, 61492}));
    EXPECT_EQ(prompter.messages()[0].icon, MessageIcon::Warning);
    EXPECT_EQ(view().FileImportCounters().entryCounter, 297 + 1 + 10);
    EXPECT_EQ(pages.size(), 2u);
}

TEST_F(AddressBookCommands, ImportFromAnotherDeviceListsItsBookAndWritesTheTarget) {
    mfpsim::DeviceState src;
    src.name = "Reception";
    src.addressEntries = {simEntry(1, "Ann", "ann@example.com"), simEntry(2, "Office", "555", 'f'),
                          simEntry(3, "Bob", "bob@example.com")};
    src.addressGroups = {simGroup(1, "Team", {1, 3})};
    mfpsim::Device& source = device(src);
    mfpsim::DeviceState tgt;
    fillBook(tgt, 2, {simGroup(1, "Team", {1})});
    mfpsim::Device& target = device(tgt);
    openWithItems();
    selectDevice(1);
    WindowScript script;
    script.then(IDD_ADDRESS_DEVICE, rows(4), [&](QWidget* w) {
        gui::CBookImportDlg* dlg = importWindow(w);
        EXPECT_EQ(w->windowTitle(), "MFP");
        EXPECT_EQ(dlg->NameLabel()->text(), "Device Name:");
        EXPECT_EQ(dlg->NameText()->objectName(), "1134");
        EXPECT_EQ(dlg->NameText()->text().toStdString(), "Reception(" + source.address() + ")");
        QTreeWidget* list = dlg->List();
        EXPECT_EQ(list->objectName(), "1135");
        EXPECT_EQ(list->header()->sectionSize(0), 148);
        EXPECT_EQ(list->topLevelItem(0)->text(0), "Team");  // groups first
        EXPECT_EQ(list->topLevelItem(1)->text(0), "Ann");
        EXPECT_FALSE(dlg->OkButton()->isEnabled());
        selectRows(w, {0, 2});  // the group (bringing Ann and Bob) and the fax entry
        EXPECT_TRUE(dlg->OkButton()->isEnabled());
        // The group's name is there already: a copy between devices appends it all the same.
        EXPECT_EQ(planText(w), "Chosen: 1 entry and 1 group\nNew on the device: 3 entries and 1 group (the groups "
                               "bring 2 entries along as members)\nThe device's book: 2 entries and 1 group now, 5 "
                               "entries and 2 groups after the write.");
        ok(w);
    });
    run(DeviceImportCommand(DeviceImport::AddressBook, 1), script);
    const mfpsim::DeviceState after = target.state();
    EXPECT_EQ(names(after.addressEntries), (std::vector<std::string>{"Office", "Ann", "Bob", "User1", "User2"}));
    ASSERT_EQ(after.addressGroups.size(), 2u);
    EXPECT_EQ(after.addressGroups[0].name, "Team");
    EXPECT_EQ(after.addressGroups[1].name, "Team");
    EXPECT_EQ(source.state().addressEntries.size(), 3u);
    EXPECT_EQ(frame->ImportCounters().m_nEntryCount, 2 + 3);
    EXPECT_EQ(frame->ImportCounters().m_nGroupCount, 1);
    EXPECT_TRUE(prompter.messages().empty());
    EXPECT_EQ(pages, (std::vector<std::string>{target.address() + "/WEB/abIndex.htm"}));
}

// 295 entries in the target, 10 in the other device, 8 of them the target's: each copy warns
// from the main window's count (the entries as read plus all 10 appended), a cancelled one
// warns from the counts read at its start and still opens the page.
TEST_F(AddressBookCommands, TwoCopiesInARowWarnFromTheMainWindowsCountsThenACancelDoesNot) {
    mfpsim::DeviceState src;
    fillBook(src, 8);
    src.addressEntries.push_back(simEntry(9, "New1", "new1@example.com"));
    src.addressEntries.push_back(simEntry(10, "New2", "new2@example.com"));
    device(src);
    mfpsim::DeviceState tgt;
    fillBook(tgt, 295);
    mfpsim::Device& target = device(tgt);
    openWithItems();
    selectDevice(1);
    const uint32_t command = DeviceImportCommand(DeviceImport::AddressBook, 1);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        WindowScript script;
        script.then(IDD_ADDRESS_DEVICE, rows(10), [](QWidget* w) {
            selectAll(w);
            ok(w);
        });
        run(command, script);
        EXPECT_EQ(target.state().addressEntries.size(), 297u);
    }
    EXPECT_EQ(frame->ImportCounters().m_nEntryCount, 297 + 10);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61492, 61492}));
    WindowScript cancelled;
    cancelled.then(IDD_ADDRESS_DEVICE, rows(10), [](QWidget* w) { cancel(w); });
    run(command, cancelled);
    EXPECT_EQ(frame->ImportCounters().m_nEntryCount, 297);
    EXPECT_EQ(messageIds().size(), 2u);
    EXPECT_EQ(pages.size(), 3u);
}

TEST_F(AddressBookCommands, ACopyWhoseSourceCannotBeReadClosesTheWindowAndStillOpensThePage) {
    silentDevice();
    mfpsim::DeviceState tgt;
    fillBook(tgt, 2);
    mfpsim::Device& target = device(tgt);
    openWithItems();
    selectDevice(1);
    run(DeviceImportCommand(DeviceImport::AddressBook, 1));
    // The session's own message; no 129, and no warning for a target within its limits.
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61588}));
    EXPECT_EQ(frame->ImportCounters().m_nEntryCount, 2);
    EXPECT_EQ(target.state().addressEntries.size(), 2u);
    EXPECT_EQ(pages, (std::vector<std::string>{target.address() + "/WEB/abIndex.htm"}));
}

TEST_F(AddressBookCommands, ACopyFromTheSelectedDeviceItselfOrWithoutATargetDoesNothing) {
    device();
    device();
    openWithItems();
    selectDevice(0);
    run(DeviceImportCommand(DeviceImport::AddressBook, 1));
    view().SelectRows({0});  // the New Device item: no device
    run(DeviceImportCommand(DeviceImport::AddressBook, 2));
    run(DeviceImportCommand(DeviceImport::PhoneBook, 2));
    run(DeviceImportCommand(DeviceImport::Profiles, 2));
    selectDevice(1);
    run(DeviceImportCommand(DeviceImport::AddressBook, 3));  // beyond the list
    EXPECT_TRUE(pages.empty());
    EXPECT_TRUE(prompter.messages().empty());
    for (mfpsim::Device* d : fleet.devices())
        EXPECT_TRUE(d->state().sessions.empty());
    EXPECT_EQ(frame->RoutedCommands().size(), 5u);
}
