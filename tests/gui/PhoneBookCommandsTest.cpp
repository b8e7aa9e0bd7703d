// The Phone Book Manager's commands against simulated devices: Export with its filters,
// Import > File (its window shows the file's rows and the dry run before OK writes; the page
// opens after a write, a cancelled file choice and a file that cannot be opened, not after a
// failed read) and Import > MFP with the names kept apart.
#include "BookFixture.h"

#include "core/phonebook/PhoneBookCsv.h"
#include "gui/session/BookSession.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <fstream>

using namespace guitest;
using namespace orvane;

namespace {

size_t lines(const std::string& text) {
    size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Jones and Brown, and the group Team of both (Qt's `slots` keyword kept out of the way).
#pragma push_macro("slots")
#undef slots
orvane::PhoneBook twoEntriesAndATeam() {
    orvane::PhoneBook book = orvane::FreePhoneBook();
    book.entries.slots[0].name = "Jones";
    book.entries.slots[0].phoneNo = "456";
    book.entries.slots[0].newId = 0;
    book.entries.slots[1].name = "Brown";
    book.entries.slots[1].phoneNo = "789";
    book.entries.slots[1].newId = 1;
    book.groups.slots[0].name = "Team";
    book.groups.slots[0].phoneCount = 2;
    for (uint16_t& m : book.groups.slots[0].members)
        m = orvane::PHONE_ID_NONE;
    book.groups.slots[0].members[0] = 0;
    book.groups.slots[0].members[1] = 1;
    return book;
}
#pragma pop_macro("slots")

template <class Rows>
size_t named(const Rows& rows) {
    return static_cast<size_t>(std::count_if(rows.begin(), rows.end(), [](const auto& r) { return !r.name.empty(); }));
}

class PhoneBookCommands : public BookTest {
protected:
    static mfpsim::DeviceState withPhones(std::vector<mfpsim::SimPhoneEntry> entries) {
        mfpsim::DeviceState s;
        s.phoneEntries = std::move(entries);
        return s;
    }
};

}  // namespace

TEST_F(PhoneBookCommands, ExportWritesTheWholeBookWithTheFiltersExtension) {
    mfpsim::DeviceState s = withPhones({simPhone("Smith", "123", 0)});
    s.phoneGroups = {mfpsim::SimPhoneGroup{"Sales", {0}, 1}};
    device(s);
    openWithItems();
    selectDevice(0);
    prompter.queueFile(dir.file("phones.csv"), 0);
    run(ID_PHONE_EXPORT);
    const std::string text = readFile(dir.file("phones.csv"));
    EXPECT_EQ(frame->PaneText().toStdString(), "Exported 1 entry and 1 group to " + dir.file("phones.csv"));
    EXPECT_EQ(text.rfind("Name,PhoneNo,NewID,NewCount,PhoneCount,ID,ID Set\r\nSmith,123,0,0,,1,\r\n", 0), 0u);
    EXPECT_EQ(lines(text), 1u + 200 + 10 + 20);
    EXPECT_NE(text.find("Sales,,,,1,211,0-\r\n"), std::string::npos);
    prompter.queueFile(dir.file("phones"), 1);
    run(ID_PHONE_EXPORT);
    EXPECT_EQ(readFile(dir.file("phones.txt")), text);
    EXPECT_EQ(prompter.fileChoices()[0].filter, "csv|*.csv|txt|*.txt");
    EXPECT_TRUE(prompter.messages().empty());
    EXPECT_TRUE(pages.empty());
}

TEST_F(PhoneBookCommands, ImportFromAFileWritesTheThreeTablesAndOpensThePage) {
    mfpsim::Device& from = device(withPhones({simPhone("Jones", "456", 0)}));
    mfpsim::Device& d = device(withPhones({simPhone("Smith", "123", 0)}));
    openWithItems();
    selectDevice(0);
    prompter.queueFile(dir.file("jones"));
    run(ID_PHONE_EXPORT);
    selectDevice(1);
    prompter.queueFile(dir.file("jones.csv"));
    WindowScript script;
    script.then(IDD_PHONE_FILE, rows(1), ok);
    run(ID_PHONE_IMPORT_FILE);
    EXPECT_TRUE(script.done());
    const mfpsim::DeviceState after = d.state();
    ASSERT_GE(after.phoneEntries.size(), 2u);
    EXPECT_EQ(after.phoneEntries[0].name, "Smith");
    EXPECT_EQ(after.phoneEntries[1].name, "Jones");
    EXPECT_EQ(from.state().phoneEntries[0].name, "Jones");
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/phoneIndex.htm"}));
    // Each of the three writes is followed by its 2 s.
    const std::vector<unsigned> p = sleeper.requests();
    EXPECT_EQ(std::count(p.begin(), p.end(), 2u), 3);
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(PhoneBookCommands, ACancelledChoiceOrAMissingFileOpensThePageAndAFailedReadDoesNot) {
    mfpsim::Device& d = device(withPhones({simPhone("Smith", "123", 0)}));
    silentDevice();
    openWithItems();
    selectDevice(0);
    // No file is queued, which the prompter answers as a cancelled dialog. It gives no message, so
    // the single 61503 below belongs to the second command.
    run(ID_PHONE_IMPORT_FILE);  // the file dialog cancelled
    prompter.queueFile(dir.file("none.csv"));
    run(ID_PHONE_IMPORT_FILE);
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61503}));
    EXPECT_EQ(prompter.messages()[0].text, "Error opening file: " + dir.file("none.csv"));
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/phoneIndex.htm", d.address() + "/WEB/phoneIndex.htm"}));
    // Only the reads reached the device.
    EXPECT_EQ(d.state().sessions.size(), 4u);
    selectDevice(1);
    prompter.queueFile(dir.file("none.csv"));
    run(ID_PHONE_IMPORT_FILE);
    // The list runs on from before: this command added 61588 and 133.
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61503, 61588, 133}));
    // The device is read before the file is chosen, so the queued name is left over when the read
    // fails.
    EXPECT_EQ(prompter.unusedFiles(), 1u);  // no file was asked for
    EXPECT_EQ(pages.size(), 2u);
}

TEST_F(PhoneBookCommands, ACopyFromAnotherDeviceKeepsTheNamesApart) {
    mfpsim::Device& source = device(withPhones({simPhone("Smith", "999", 0), simPhone("Brown", "777", 1)}));
    mfpsim::Device& target = device(withPhones({simPhone("Smith", "123", 0)}));
    openWithItems();
    selectDevice(1);
    // The command counts devices from 1 while selectDevice() counts from 0: 1 is the source, and
    // the selected device 1 is the target.
    run(DeviceImportCommand(DeviceImport::PhoneBook, 1));
    const mfpsim::DeviceState after = target.state();
    ASSERT_GE(after.phoneEntries.size(), 3u);
    // "Smith" is already taken on the target, so the copy gets "_1" and keeps its own number, 999.
    // "Brown" meets no namesake and stays as it is.
    EXPECT_EQ(after.phoneEntries[1].name, "Smith_1");
    EXPECT_EQ(after.phoneEntries[1].number, "999");
    EXPECT_EQ(after.phoneEntries[2].name, "Brown");
    EXPECT_EQ(source.state().phoneEntries[0].name, "Smith");
    EXPECT_EQ(pages, (std::vector<std::string>{target.address() + "/WEB/phoneIndex.htm"}));

    // The other device cannot be read: 133, nothing written, no page.
    silentDevice();
    // Number 3 is the silent device just added behind the other two.
    run(DeviceImportCommand(DeviceImport::PhoneBook, 3));
    EXPECT_EQ(messageIds(), (std::vector<uint32_t>{61588, 133}));
    EXPECT_EQ(target.state().phoneEntries.size(), after.phoneEntries.size());
    EXPECT_EQ(pages.size(), 1u);
}

// The import shows the file's entries and groups and what the write does before it writes:
// Cancel writes nothing; OK appends, and the dry run tells the 200 and 20 places apart.
TEST_F(PhoneBookCommands, TheImportWindowShowsTheFileAndTheDryRunBeforeOkWrites) {
    mfpsim::DeviceState s = withPhones({simPhone("Smith", "123", 0)});
    s.phoneGroups = {mfpsim::SimPhoneGroup{"Sales", {0}, 1}};
    mfpsim::Device& d = device(s);
    openWithItems();
    selectDevice(0);
    const std::string file = dir.file("in.csv");
    ASSERT_TRUE(WritePhoneBookCsv(twoEntriesAndATeam(), file).ok());
    const size_t sessionsBefore = d.state().sessions.size();
    prompter.queueFile(file);
    WindowScript script;
    script.then(IDD_PHONE_FILE, rows(3), [&](QWidget* w) {
        gui::CBookImportDlg* dlg = importWindow(w);
        EXPECT_EQ(w->windowTitle(), "File");
        EXPECT_EQ(dlg->NameText()->text().toStdString(), file);
        QTreeWidget* list = dlg->List();
        EXPECT_EQ(list->headerItem()->text(0), "Name");
        EXPECT_EQ(list->headerItem()->text(1), "Phone Number");
        EXPECT_EQ(list->topLevelItem(0)->text(0), "Jones");
        EXPECT_EQ(list->topLevelItem(0)->text(1), "456");
        EXPECT_EQ(list->topLevelItem(2)->text(0), "Team");
        EXPECT_EQ(list->topLevelItem(2)->text(2), "2 members");
        EXPECT_TRUE(dlg->OkButton()->isEnabled());  // the whole file, nothing to select
        EXPECT_EQ(planText(w), "Appended: 2 entries, 1 group (after the device's 1 entry and 1 group)\n"
                               "Dropped: 0 entries beyond the 200 places, 0 groups without members or beyond the 20 "
                               "places\nWould write 3 entries and 2 groups.");
        static_cast<QDialog*>(w)->reject();
    });
    run(ID_PHONE_IMPORT_FILE);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(d.state().sessions.size(), sessionsBefore + 2);  // the two reads, no write
    EXPECT_EQ(named(d.state().phoneEntries), 1u);

    prompter.queueFile(file);
    script.then(IDD_PHONE_FILE, rows(3), ok);
    run(ID_PHONE_IMPORT_FILE);
    EXPECT_TRUE(script.done());
    const mfpsim::DeviceState after = d.state();
    EXPECT_EQ(named(after.phoneEntries), 3u);
    EXPECT_EQ(after.phoneEntries[2].name, "Brown");
    EXPECT_EQ(named(after.phoneGroups), 2u);
    EXPECT_EQ(after.phoneGroups[1].name, "Team");

    // A second import of the same file says that it would append the same rows again.
    prompter.queueFile(file);
    script.then(IDD_PHONE_FILE, rows(3), [&](QWidget* w) {
        EXPECT_EQ(planText(w).substr(0, 64), "Appended: 2 entries, 1 group (after the device's 3 entries and 2");
        static_cast<QDialog*>(w)->reject();
    });
    run(ID_PHONE_IMPORT_FILE);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(named(d.state().phoneEntries), 3u);
    EXPECT_TRUE(prompter.messages().empty());
}

// The 2-second pauses after each of the three tables show what is waited for, over the
// import window (the protocol's seconds shortened to 5 ms through the sleeper).
TEST_F(PhoneBookCommands, ThePausesOfTheWriteSayWhatIsWaitedFor) {
    device(withPhones({simPhone("Smith", "123", 0)}));
    openWithItems();
    selectDevice(0);
    gui::UiSleeper shortPauses(5);
    ctx.sleeper = &shortPauses;
    const std::string file = dir.file("in.csv");
    ASSERT_TRUE(WritePhoneBookCsv(twoEntriesAndATeam(), file).ok());
    prompter.queueFile(file);
    QStringList pauses;
    QString over;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != QLatin1String(gui::PAUSE_WINDOW_NAME))
            return;
        const QString text = w->findChild<QLabel*>("pauseText")->text();
        if (pauses.isEmpty() || pauses.back() != text || !w->property("seen").toBool())
            pauses << text;
        w->setProperty("seen", true);
        if (w->parentWidget())
            over = w->parentWidget()->objectName();
    });
    look.start(1);
    WindowScript script;
    script.then(IDD_PHONE_FILE, rows(3), ok);
    run(ID_PHONE_IMPORT_FILE);
    EXPECT_TRUE(script.done());
    ASSERT_EQ(pauses.size(), 3);
    for (const QString& p : pauses)
        EXPECT_EQ(p.toStdString(), "Waiting 2 seconds before the next step ...");
    EXPECT_EQ(over.toStdString(), "206");  // over the import window, which waits for the write
    EXPECT_TRUE(prompter.messages().empty());
}
