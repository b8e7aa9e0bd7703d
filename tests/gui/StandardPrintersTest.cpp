// Standard printers (IPP, SNMP) in the device list: their state images and texts, the
// "Supplies" and "Pages" columns, the greyed commands of the system's own protocol, the
// properties window, and File > Search Address Range... against simulated devices.
#include "GuiFixture.h"

#include "core/devicelist/InstallPath.h"
#include "core/devicelist/OfflineChoices.h"
#include "core/devicelist/StandardPrinters.h"
#include "core/devicelist/ViewRules.h"
#include "core/printers/PrinterDisplay.h"
#include "gui/devicelist/PropertiesDlg.h"
#include "gui/discovery/SearchRangeDlg.h"
#include "mfpsim/Fleet.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

using namespace guitest;
using namespace orvane;
namespace sp = orvane::stdprint;

namespace {

// The level is the percentage of a maximum of 100, so 8 means 8 of 100 and the two agree. The
// state is not worked out from them: the caller has to pass one that fits.
sp::Supply supply(const std::string& colour, int percent, sp::SupplyState state) {
    sp::Supply s;
    s.name = colour + " toner";
    s.type = "toner";
    s.colour = colour;
    s.level = percent;
    s.max = 100;
    s.percent = percent;
    s.state = state;
    return s;
}

// Builds a successful answer, with the error left at its default. Tests depend on the order of the
// supplies: cyan, at index 1, is the lowest of 64, 8 and 40, and magenta, at index 2, is the one
// emptied in the columns test.
sp::QueryResult answer(sp::PrinterState state, std::vector<std::string> reasons = {}) {
    sp::QueryResult r;
    r.report.state = state;
    r.report.reasons = std::move(reasons);
    r.report.identity.name = "Lobby";
    r.report.identity.model = "ACME LaserJet 500";
    r.report.identity.firmware = "2.4.1";
    r.report.identity.uuid = "urn:uuid:1b2d0c1e-0000-4000-8000-000000000001";
    r.report.supplies = {supply("black", 64, sp::SupplyState::Ok), supply("cyan", 8, sp::SupplyState::Low),
                         supply("magenta", 40, sp::SupplyState::Ok)};
    // The two counts differ so that a swap of total and colour would show.
    r.report.counters.total = 123456;
    r.report.counters.colour = 23456;
    sp::Alert a;
    a.severity = sp::AlertSeverity::Warning;
    a.code = "toner-low";
    a.description = "Cyan toner low";
    r.report.alerts.push_back(a);
    return r;
}

// The report stays at its defaults. The message is compared word for word by the test of the
// silent properties window, so a change here has to be made there too.
sp::QueryResult silent() {
    sp::QueryResult r;
    r.error = sp::QueryError::NoAnswer;
    r.message = "no answer within the bound";
    return r;
}

// Replaces the asking of printers with a table of prepared answers, so the addresses of the
// standard printers need nothing listening on them.
class StandardPrinters : public DesktopTest {
  protected:
    StandardPrinters() {
        // Set in the constructor, so it is in place before a test calls open(). Each call is
        // counted, also for an address without a prepared answer, which gets silent().
        ctx.askPrinter = [this](const CCorvid& device, const PrinterReportOptions& options) {
            std::lock_guard<std::mutex> lock(m);
            asked[device.GetIPAddress()]++;
            lastBound = options.boundMs;
            auto it = answers.find(device.GetIPAddress());
            return it == answers.end() ? silent() : it->second;
        };
    }
    // Appends straight to the document. Tests that call it before open() find the printers from
    // row 1 on, in the order they were added.
    CorvidPtr addStandard(const std::string& ip, DeviceKind kind, const std::string& name = "Lobby") {
        StandardPrinterEntry e;
        e.ip = ip;
        e.kind = kind;
        e.uri = "ipp://" + ip + ":631/ipp/print";
        e.name = name;
        CorvidPtr r = StandardPrinterRecord(e);
        doc.Append(r);
        return r;
    }
    // The new answer counts from the next time the printer is asked; what the list shows stays the
    // same until a pass has run.
    void setAnswer(const std::string& ip, const sp::QueryResult& r) {
        std::lock_guard<std::mutex> lock(m);
        answers[ip] = r;
    }
    // An address that was not asked yet gets a zero entry from the map, so the result is 0 and not
    // an error.
    int askedOf(const std::string& ip) {
        std::lock_guard<std::mutex> lock(m);
        return asked[ip];
    }
    // Runs one whole report pass. A pass already under way is waited out first, or its end could
    // be taken for that of the pass started here.
    void reportPass() {
        ASSERT_TRUE(waitFor([&] { return !view().ReportPassRunning(); }));
        bool done = false;
        // Connected before the timer call, so that a pass that ends quickly is not missed, and
        // disconnected afterwards because the lambda refers to the local flag.
        auto c = QObject::connect(&view(), &gui::CTessaryView::reportPassFinished, [&] { done = true; });
        view().OnRefreshTimer();
        ASSERT_TRUE(waitFor([&] { return done; }));
        QObject::disconnect(c);
    }
    std::string cell(int row, int column) {
        return view().Model().data(view().Model().index(row, column), Qt::DisplayRole).toString().toStdString();
    }

    // Guards the maps of answers and counts, since the asker can run while the test works on them;
    // go through setAnswer and askedOf rather than touching them directly.
    std::mutex m;
    std::map<std::string, sp::QueryResult> answers;
    std::map<std::string, int> asked;
    int lastBound = 0;
};

}  // namespace

TEST_F(StandardPrinters, TheirStatesShowAsTheListsImages) {
    struct Case {
        const char* ip;
        // When empty, no answer is prepared for the address and the asker falls back to silent().
        std::optional<sp::QueryResult> answer;
        int image;
        const char* status;
    };
    // The status text is the state followed by its reasons, joined with commas. The reason "none"
    // adds nothing, so the second case reads just "Printing".
    const Case cases[] = {
        {"127.45.1.1", answer(sp::PrinterState::Idle), IMAGE_ONLINE, "Idle"},
        {"127.45.1.2", answer(sp::PrinterState::Processing, {"none"}), IMAGE_ONLINE, "Printing"},
        {"127.45.1.3", answer(sp::PrinterState::Stopped, {"media-jam", "door-open"}), IMAGE_BUSY,
         "Stopped: media-jam, door-open"},
        {"127.45.1.4", std::nullopt, IMAGE_CANNOT_CONNECT, ""},
    };
    for (const Case& c : cases) {
        addStandard(c.ip, DeviceKind::Ipp);
        if (c.answer)
            setAnswer(c.ip, *c.answer);
    }
    // The setting is in seconds: the 4 written here comes back as the bound of 4000 ms checked
    // below.
    settings.writeDword(REG_KEY_REFRESH, REG_VALUE_DEVICE_TIMEOUT, 4);
    open();
    poll();
    // Four printers and the row at index 0, which is why case i is looked up at row i + 1.
    ASSERT_EQ(view().Model().count(), 5);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].ip);
        EXPECT_EQ(image(i + 1), cases[i].image);
        EXPECT_EQ(status(i + 1), cases[i].status);
    }
    EXPECT_EQ(lastBound, 4000);  // each turn within DeviceTimeout

    // A timer pass asks them again; a printer that was jammed and now prints is on-line.
    setAnswer("127.45.1.3", answer(sp::PrinterState::Processing));
    // The printer of row 1 falls silent in the same pass in which the one of row 3 recovers, so
    // both directions of change are seen at once.
    setAnswer("127.45.1.1", silent());
    reportPass();
    EXPECT_EQ(image(3), IMAGE_ONLINE);
    EXPECT_EQ(status(3), "Printing");
    EXPECT_EQ(image(1), IMAGE_CANNOT_CONNECT);
    EXPECT_EQ(cell(1, 4), "");  // no answer: no supplies shown
    // At least one question from the poll and one from the pass. A lower bound is enough, as more
    // asking would do no harm here.
    EXPECT_GE(askedOf("127.45.1.3"), 2);
    // A selected item is left alone by the passes, as for the system's own devices.
    view().SelectRows({2});
    // Row 2 is 127.45.1.2. Its count is read with no pass running, so an unchanged number after a
    // whole pass shows that it was skipped.
    const int before = askedOf("127.45.1.2");
    reportPass();
    EXPECT_EQ(askedOf("127.45.1.2"), before);
}

TEST_F(StandardPrinters, TheSuppliesAndPagesColumnsFollowThePartsColumns) {
    addStandard("127.45.2.1", DeviceKind::Snmp);
    // A second answer that differs in one supply: magenta drops from 40 % to 0 % and is marked
    // empty, while cyan stays low at 8 %.
    sp::QueryResult empty = answer(sp::PrinterState::Idle);
    empty.report.supplies[2].percent = 0;
    empty.report.supplies[2].state = sp::SupplyState::Empty;
    setAnswer("127.45.2.1", answer(sp::PrinterState::Idle));
    settings.writeDword(REG_KEY_LISTVIEWSTATUS, "Style", 1);
    open();
    poll();
    gui::DeviceListModel& model = view().Model();
    // Four columns at 0 to 3, then Supplies at 4 and Pages at 5; the cell checks below use these
    // numbers.
    ASSERT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.headerData(4, Qt::Horizontal, Qt::DisplayRole).toString(), "Supplies");
    EXPECT_EQ(model.headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), "Pages");
    EXPECT_EQ(cell(1, 4), "Cyan 8 %");  // the lowest level
    EXPECT_EQ(cell(1, 5), "123456");
    // The index is used again after the pass below, so row 1 has to be the same printer then.
    const QModelIndex supplies = model.index(1, 4);
    EXPECT_EQ(model.data(supplies, Qt::ForegroundRole).value<QColor>(), QColor(0xB0, 0x60, 0x00));  // low
    const QPixmap swatch = model.data(supplies, Qt::DecorationRole).value<QPixmap>();
    ASSERT_FALSE(swatch.isNull());
    // Pixel (5, 5) is taken to be inside the swatch, so a much smaller swatch or a wide border
    // would break this check.
    EXPECT_EQ(swatch.toImage().pixelColor(5, 5), QColor(0x00, 0xA0, 0xE0));  // cyan
    // An empty supply comes before a low one, in red.
    setAnswer("127.45.2.1", empty);
    reportPass();
    // Magenta at 0 % takes the place of cyan at 8 %, both in the text and in the colour checked
    // next.
    EXPECT_EQ(cell(1, 4), "Magenta 0 %");
    EXPECT_EQ(model.data(supplies, Qt::ForegroundRole).value<QColor>(), QColor(0xC0, 0x10, 0x10));
    // The saved widths stay those of the first four columns.
    EXPECT_EQ(view().ColumnWidths().size(), 4u);
}

TEST_F(StandardPrinters, TheSystemsOwnDevicesShowWhatTheyAnswerOverSnmp) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    addRecord(d.address(), "Own");
    // The fleet's device answers the system's own protocol, but its supplies and pages come from
    // this prepared answer, because the asker is replaced.
    setAnswer(d.address(), answer(sp::PrinterState::Idle));
    open();
    poll();
    // No pass is running before the first one starts either, so the count is checked as well;
    // without it the wait could end too early.
    ASSERT_TRUE(waitFor([&] { return !view().ReportPassRunning() && askedOf(d.address()) > 0; }));
    // Lets what the pass has queued for this thread arrive before the cells are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(image(1), IMAGE_ONLINE);  // its image from the status pass, not the report
    EXPECT_EQ(cell(1, 4), "Cyan 8 %");
    EXPECT_EQ(cell(1, 5), "123456");
    // One that does not answer SNMP shows nothing there and rests for a few passes.
    setAnswer(d.address(), silent());
    reportPass();
    EXPECT_EQ(cell(1, 4), "");
    // The silent answer has just been given. An unchanged count after another whole pass is the
    // sign that the device rests.
    const int before = askedOf(d.address());
    reportPass();
    EXPECT_EQ(askedOf(d.address()), before);
}

TEST_F(StandardPrinters, TheOwnProtocolsCommandsAreGreyedForThem) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    addRecord(d.address(), "Own");
    addStandard("127.45.3.1", DeviceKind::Ipp);
    setAnswer("127.45.3.1", answer(sp::PrinterState::Idle));
    open();
    poll();
    ASSERT_EQ(view().Model().count(), 3);
    // Row 1 is the system's own device and row 2 the standard printer. The commands here must be
    // off for row 2, while those in the next loop work for both kinds.
    const uint32_t own[] = {ID_TOOLS_MENU,           ID_TOOLS_ADDRESS_BOOK,    ID_TOOLS_FOLDER,
                            ID_TOOLS_PHONE_BOOK,     ID_TOOLS_UPDATE_FIRMWARE, ID_TOOLS_COLOUR_PROFILE,
                            ID_TOOLS_RESTORE_BACKUP, ID_ADDRESS_EXPORT,        ID_TOOLS_ADDITIONAL_SETTINGS};
    view().SelectRows({2});
    for (uint32_t c : own)
        EXPECT_FALSE(view().IsCommandEnabled(c)) << c;
    for (uint32_t c : {ID_DEVICE_PROPERTIES, ID_FILE_DELETE, ID_FILE_OFFLINE})
        EXPECT_TRUE(view().IsCommandEnabled(c)) << c;
    // The managers' popups of Tools and the main menu's entries follow.
    QCoreApplication::processEvents();
    for (int pos : TOOLS_MANAGER_POPUPS)
        EXPECT_FALSE(frame->MenuAt({MENU_TOOLS, pos})->menuAction()->isEnabled()) << pos;
    EXPECT_FALSE(actionOf(topMenu(MENU_TOOLS), ID_TOOLS_UPDATE_FIRMWARE)->isEnabled());
    // The Import > MFP entry of the standard printer is greyed, into any device.
    view().SelectRows({1});
    QMenu* mfp = view().DeviceMenu(DeviceImport::AddressBook);
    ASSERT_NE(mfp, nullptr);
    // One entry per device in the order of the list, so index 1 is the standard printer.
    ASSERT_EQ(mfp->actions().size(), 2);
    EXPECT_FALSE(mfp->actions().at(1)->isEnabled());
    // Commands that were off for row 2 are on again for row 1, so the greying follows the
    // selection.
    for (uint32_t c : {ID_TOOLS_MENU, ID_TOOLS_UPDATE_FIRMWARE, ID_DEVICE_PROPERTIES})
        EXPECT_TRUE(view().IsCommandEnabled(c)) << c;
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->MenuAt({MENU_TOOLS, 1})->menuAction()->isEnabled());
    EXPECT_TRUE(actionOf(topMenu(MENU_TOOLS), ID_TOOLS_UPDATE_FIRMWARE)->isEnabled());

    // Its context menu: the same entries, those of the own protocol greyed, Properties... last.
    view().SelectRows({2});
    QAbstractItemView* items = view().CurrentItemView();
    // visualRect needs finished geometry; without a layout the centre could miss the item and the
    // menu would not be that of the printer.
    items->doItemsLayout();
    // The caller owns the menu that is built, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(view().BuildContextMenu(items->visualRect(view().Model().index(2, 0)).center()));
    ASSERT_NE(menu, nullptr);
    // The menu as one string: command ids in order, "-" for a separator and a submenu's title in
    // brackets. An entry added, lost or moved changes it.
    EXPECT_EQ(shape(menu.get()), "32774,32779,32865,32884,-,[&Update],-,32821,32775,-,32782,32960,32961");
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            continue;
        const uint32_t c = a->data().toUInt();
        // A submenu has no command to look up and is expected to be greyed; the other entries
        // follow the rule for the own protocol's commands.
        const bool greyed = a->menu() || IsOwnProtocolCommand(c);
        EXPECT_EQ(a->isEnabled(), !greyed) << c << " " << a->text().toStdString();
    }
    // A stopped one (the busy image) still has its menu.
    setAnswer("127.45.3.1", answer(sp::PrinterState::Stopped, {"media-jam"}));
    view().SelectRows({0});  // a pass leaves the selected items alone
    reportPass();
    ASSERT_EQ(image(2), IMAGE_BUSY);
    view().SelectRows({2});
    // reset deletes the earlier menu. The row is selected again first, since the selection had
    // been moved away for the pass.
    menu.reset(view().BuildContextMenu(items->visualRect(view().Model().index(2, 0)).center()));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().last()->data().toUInt(), ID_DEVICE_PROPERTIES);
}

TEST_F(StandardPrinters, ThePropertiesWindowShowsIdentitySuppliesCountersAndAlerts) {
    addStandard("127.45.4.1", DeviceKind::Ipp, "Lobby");
    setAnswer("127.45.4.1", answer(sp::PrinterState::Stopped, {"media-jam"}));
    open();
    poll();
    view().SelectRows({1});
    // Taken after the poll, so the check for one more question below counts what opening the
    // window asks.
    const int before = askedOf("127.45.4.1");
    std::vector<int> percents;
    std::vector<std::string> formats, alerts, labels;
    QString title;
    whenModal(QString::number(IDD_DEVICE_PROPERTIES), [&](QWidget* w) {
        auto* dlg = static_cast<gui::CPropertiesDlg*>(w);
        title = dlg->windowTitle();
        // SupplyBar gives null past the last bar, which ends the loop. Values are copied out here
        // because the window is gone once the command returns.
        for (int i = 0; dlg->SupplyBar(i); ++i) {
            percents.push_back(dlg->SupplyBar(i)->value());
            formats.push_back(dlg->SupplyBar(i)->styleSheet().toStdString());
        }
        for (int i = 0; i < dlg->Alerts()->count(); ++i)
            alerts.push_back(dlg->Alerts()->item(i)->text().toStdString());
        for (QLabel* l : dlg->findChildren<QLabel*>())
            labels.push_back(l->text().toStdString());
        dlg->reject();
    });
    frame->ExecuteCommand(ID_DEVICE_PROPERTIES);
    EXPECT_EQ(askedOf("127.45.4.1"), before + 1);  // asked afresh
    EXPECT_EQ(title, "Properties of Lobby");
    EXPECT_EQ(percents, (std::vector<int>{64, 8, 40}));
    ASSERT_EQ(formats.size(), 3u);
    // The bars keep the order of the report's supplies, so index 1 is cyan.
    EXPECT_NE(formats[1].find("#00a0e0"), std::string::npos);  // the cyan bar in cyan
    EXPECT_EQ(alerts, (std::vector<std::string>{"warning: Cyan toner low"}));
    // Labels may come in any order, so each text is searched for. Whole texts are compared: a
    // search for parts would find the colour count 23456 inside 123456.
    auto has = [&](const std::string& t) { return std::find(labels.begin(), labels.end(), t) != labels.end(); };
    for (const char* t : {"ACME LaserJet 500", "ipp", "127.45.4.1", "2.4.1", "123456", "23456", "Not available",
                          "Stopped, media-jam", "urn:uuid:1b2d0c1e-0000-4000-8000-000000000001"})
        EXPECT_TRUE(has(t)) << t;
}

TEST_F(StandardPrinters, ThePropertiesWindowSaysWhyWhenTheDeviceIsSilent) {
    // The name holds markup on purpose: the title has to show it as typed. No answer is prepared,
    // so the printer is silent.
    addStandard("127.45.4.2", DeviceKind::Snmp, "<b>Basement</b>");
    open();
    poll();
    view().SelectRows({1});
    std::vector<std::string> labels;
    QString title;
    whenModal(QString::number(IDD_DEVICE_PROPERTIES), [&](QWidget* w) {
        title = w->windowTitle();
        auto* why = w->findChild<QLabel*>(QString::number(IDC_PROPERTIES_ERROR));
        // If the label is missing the list stays empty and the comparison at the end fails,
        // instead of the test crashing here.
        if (why) {
            labels.push_back(why->text().toStdString());
            EXPECT_EQ(why->textFormat(), Qt::PlainText);
        }
        static_cast<QDialog*>(w)->reject();
    });
    frame->ExecuteCommand(ID_DEVICE_PROPERTIES);
    EXPECT_EQ(title, "Properties of <b>Basement</b>");
    EXPECT_EQ(labels, (std::vector<std::string>{"no answer within the bound"}));
}

namespace {

// Devices of the system's own kind at addresses of their own in 127.45.0.0/16.
std::string rangeBase() {
    // The process id picks the third number, from 100 to 249, so that runs side by side seldom
    // meet: process 1234 gives 1234 % 150 = 34 and so "127.45.134.". The fixed addresses of the
    // other tests, with 1 to 4 and 20 there, stay out of this range.
    return "127.45." + std::to_string(100 + getpid() % 150) + ".";
}

}  // namespace

TEST_F(StandardPrinters, TheRangeSearchListsTheDevicesThatAnswerAndAddsTheChosenOnes) {
    mfpsim::Fleet fleet;
    const std::string base = rangeBase();
    for (int i : {2, 5}) {
        mfpsim::DeviceState st;
        st.address = base + std::to_string(i);
        st.name = "Floor " + std::to_string(i);
        // 50 + i has two digits for both devices, which makes twelve in all: the MACs end in 52
        // and 55.
        st.mac = "0011223344" + std::to_string(50 + i);
        fleet.add(st);
    }
    open();
    poll();
    bool listed = false;
    std::vector<std::string> rows;
    std::string progress;
    whenModal(QString::number(IDD_SEARCH_RANGE), [&](QWidget* w) {
        auto* dlg = static_cast<gui::CSearchRangeDlg*>(w);
        EXPECT_EQ(w->findChild<QSpinBox*>(QString::number(IDC_RANGE_LIMIT))->value(), 64);
        // A /29 spans eight addresses, .0 to .7, so both devices lie inside it and the search
        // stays short.
        w->findChild<QLineEdit*>(QString::number(IDC_RANGE_TEXT))->setText(QString::fromStdString(base + "0/29"));
        // With the IPP and SNMP kinds switched off, just the system's own kind is looked for and
        // the rows can be compared exactly.
        w->findChild<QCheckBox*>(QString::number(IDC_RANGE_KIND_IPP))->setChecked(false);
        w->findChild<QCheckBox*>(QString::number(IDC_RANGE_KIND_SNMP))->setChecked(false);
        w->findChild<QSpinBox*>(QString::number(IDC_RANGE_WAIT))->setValue(2000);
        // This runs after the script has returned, so dlg, a local of the script, is captured by
        // value; the rest refers to locals of the test, which wait for the command to end.
        QObject::connect(dlg, &gui::CSearchRangeDlg::searchFinished, [&, dlg] {
            auto* list = dlg->findChild<QTreeWidget*>(QString::number(IDC_RANGE_LIST));
            for (int i = 0; i < list->topLevelItemCount(); ++i) {
                QTreeWidgetItem* it = list->topLevelItem(i);
                rows.push_back((it->text(0) + " " + it->text(1) + " " + it->text(2)).toStdString());
            }
            progress = dlg->findChild<QProgressBar*>(QString::number(IDC_RANGE_PROGRESS))->text().toStdString();
            listed = true;
            // The second is left out; Add takes the first.
            list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
            dlg->findChild<QPushButton*>(QString::number(IDC_RANGE_ADD))->click();
        });
        dlg->findChild<QPushButton*>(QString::number(IDC_RANGE_SEARCH))->click();
    });
    frame->ExecuteCommand(ID_FILE_SEARCH_RANGE);
    // Without this flag a search that never finished would be seen only as an empty list of rows.
    ASSERT_TRUE(listed);
    EXPECT_EQ(rows, (std::vector<std::string>{"mfp " + base + "2 Floor 2", "mfp " + base + "5 Floor 5"}));
    EXPECT_EQ(progress, "100%");
    // Row 0 and the one device added; 127.45.x.5 was unchecked and must not appear.
    ASSERT_EQ(view().Model().count(), 2);
    EXPECT_EQ(view().Model().item(1).ip.toStdString(), base + "2");
    ASSERT_EQ(doc.Count(), 1u);
    EXPECT_EQ(doc.List()[0]->GetKind(), DeviceKind::Mfp);
}

TEST_F(StandardPrinters, TheRangeSearchRefusesABadRangeAndCancelStopsIt) {
    open();
    poll();
    // Both are atomic because the probes run on other threads than the one that reads begun and
    // sets release.
    std::atomic<int> begun{0};
    std::atomic<bool> release{false};
    bool stopped = false, stillOpen = false;
    // Starts at a value the search cannot give here, so a 0 at the end proves that the handler
    // ran.
    size_t found = 99;
    whenModal(QString::number(IDD_SEARCH_RANGE), [&](QWidget* w) {
        auto* dlg = static_cast<gui::CSearchRangeDlg*>(w);
        auto* range = w->findChild<QLineEdit*>(QString::number(IDC_RANGE_TEXT));
        range->setText("10.0.0.0/8");
        dlg->OnSearch();
        EXPECT_FALSE(dlg->Searching());  // refused, with a message
        // A probe that holds each address until released: Cancel stops the search.
        KindProbe slow{"ipp", [&](const std::string&, int) -> std::optional<FoundPrinter> {
                           // Counts the address, then holds its thread until release is set; it
                           // finds nothing, so the search has no result of its own to show.
                           ++begun;
                           while (!release)
                               std::this_thread::sleep_for(std::chrono::milliseconds(2));
                           return std::nullopt;
                       }};
        dlg->SetProbes({slow});
        // With two addresses at a time, the two held probes use up the limit and no third can
        // start until one is released.
        w->findChild<QSpinBox*>(QString::number(IDC_RANGE_LIMIT))->setValue(2);
        range->setText(QString::fromStdString(rangeBase() + "0/24"));
        QObject::connect(dlg, &gui::CSearchRangeDlg::searchFinished, [&, dlg] {
            stopped = true;
            found = dlg->Found().size();
            stillOpen = dlg->isVisible();
            // Ends the modal window, so that the command below returns.
            static_cast<QDialog*>(dlg)->reject();
        });
        dlg->OnSearch();
        EXPECT_TRUE(dlg->Searching());
        // Cancel is pressed once two addresses are held, which puts it in the middle of the
        // search.
        waitFor([&] { return begun >= 2; });
        dlg->findChild<QPushButton*>(QString::number(IDCANCEL))->click();  // stops the search
        // Set after the click: released earlier, the probes could move on to further addresses
        // before the stop. It has to be set, or the held threads would loop for ever.
        release = true;
    });
    frame->ExecuteCommand(ID_FILE_SEARCH_RANGE);
    ASSERT_FALSE(prompter.messages().empty());
    EXPECT_NE(prompter.messages().back().text.find("not an address range"), std::string::npos);
    EXPECT_TRUE(stopped);
    // During a search Cancel ends the search and leaves the window open; the handler's own reject
    // closes it.
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(found, 0u);
    // The two held addresses and a margin of two, against the 256 of the /24.
    EXPECT_LE(begun.load(), 4);  // no further address was begun
    EXPECT_EQ(view().Model().count(), 1);
}

// Through the real asker: a simulated device of the system's own kind answers SNMP on the
// fleet's port, and another is in the list as a standard SNMP printer.
namespace {
// Derived straight from DesktopTest, so the asker is not replaced by prepared answers.
class StandardPrintersOverSnmp : public DesktopTest {};
}  // namespace

TEST_F(StandardPrintersOverSnmp, TheListShowsWhatTheDevicesAnswer) {
    mfpsim::FleetOptions options;
    // The same port is needed in three places: here for the fleet, in the setting for the system's
    // own device, and in the entry of the standard printer.
    options.snmpPort = 16161;
    mfpsim::Fleet fleet(options);
    const std::string base = "127.45.20.";
    for (int i : {1, 2}) {
        mfpsim::DeviceState st;
        st.address = base + std::to_string(i);
        st.name = "Hall " + std::to_string(i);
        // Life counts of 4201 and 4202, so that a mix-up of the two devices would show in the
        // Pages column.
        st.snmp.lifeCount = 4200 + static_cast<uint32_t>(i);
        // The rate is zero because the counts are compared exactly below.
        st.snmp.pagesPerMinute = 0;
        fleet.add(st);
    }
    settings.writeDword(REG_KEY_FLEET, REG_VALUE_SNMP_PORT, 16161);
    settings.writeDword(REG_KEY_REFRESH, REG_VALUE_DEVICE_TIMEOUT, 3);
    // The first device is listed as one of the system's own and the second as a standard SNMP
    // printer, so both paths are asked for the same kind of data.
    addRecord(base + "1", "Hall 1");
    StandardPrinterEntry e;
    e.ip = base + "2";
    e.kind = DeviceKind::Snmp;
    e.snmp.port = 16161;
    e.snmp.community.clear = SecretText("public");
    e.name = "Hall 2";
    doc.Append(StandardPrinterRecord(e));
    open();
    poll();
    gui::CTessaryView& v = view();
    ASSERT_TRUE(waitFor([&] { return !v.ReportPassRunning(); }));
    QCoreApplication::processEvents();
    auto cell = [&](int row, int column) {
        return v.Model().data(v.Model().index(row, column), Qt::DisplayRole).toString().toStdString();
    };
    ASSERT_EQ(v.Model().count(), 3);
    EXPECT_EQ(image(1), IMAGE_ONLINE);
    EXPECT_EQ(image(2), IMAGE_ONLINE);
    EXPECT_EQ(status(2), "Idle");
    // Row and device numbers match, so row 2 has to show 4200 + 2 = 4202 pages.
    for (int row : {1, 2}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(row, 4), "Yellow 20 %");  // the new device's four toners: yellow is the lowest
        EXPECT_EQ(cell(row, 5), std::to_string(4200 + row));
    }
}
