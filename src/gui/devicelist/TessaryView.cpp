/*
 * Shows one device list as large icons or as details, runs the commands aimed at its selection and
 * keeps the rows current. Row 0 is the New Device item, which has no record; devices start at row
 * 1. The document holds the same records in its own order, so adding or deleting a device touches
 * the document, the model and the import submenus. Device calls run on other threads: the view
 * either waits in RunOffThread or lets a detached thread post results through m_channel.
 * OnInitialUpdate comes first, then the startup poll fills the list and starts the refresh timer.
 */
#include "gui/devicelist/TessaryView.h"

#include "core/DeviceProblem.h"
#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "core/app/MenuModel.h"
#include "core/devicelist/DeviceCheck.h"
#include "core/printers/PrinterDisplay.h"
#include "gui/app/BookCommands.h"
#include "gui/app/MainFrame.h"
#include "gui/app/QtPrompter.h"
#include "gui/app/RunOffThread.h"
#include "gui/app/StartupWnd.h"
#include "gui/backup/RestoreBackupDlg.h"
#include "gui/colour/ColorAdjustToolDlg.h"
#include "gui/devicelist/DeviceWebDlg.h"
#include "gui/devicelist/NewDeviceDlg.h"
#include "gui/devicelist/PropertiesDlg.h"
#include "gui/devicelist/RefreshDlg.h"
#include "gui/discovery/SearchDevicesDlg.h"
#include "gui/discovery/SearchRangeDlg.h"
#include "gui/firmware/FirmwareUpdateDlg.h"
#include "gui/ldap/DirectoryCommands.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <thread>

namespace orvane::gui {

namespace {

// These numbers are the order in which the constructor adds the two views to the stack; change
// both together.
constexpr int kIconStackPage = 0;
constexpr int kDetailsStackPage = 1;

QString text(uint32_t id) { return fromLocal(strings().text(id)); }

// For the columns after the saved ones, whose widths are not kept in the settings.
constexpr int kReportColumnWidth = 100;
// The system's own devices answer SNMP at once on a LAN where they answer it at all: one that
// is silent holds its asker no longer than this, and rests for nine passes before it is
// asked again.
constexpr int kOwnReportBoundMs = 2000;
constexpr int kOwnReportRestPasses = 9;  // asked again every tenth pass, as the watch and the exporter do
constexpr unsigned kReportAskers = 16;

// A missing record counts as not standard, so the New Device row can be passed in without a test.
bool isStandard(const CorvidPtr& record) { return record && record->GetKind() != DeviceKind::Mfp; }

// The context may carry its own asker, which then replaces AskPrinter for all report queries of
// this view.
stdprint::QueryResult askReport(const PrinterAsker& asker, const CCorvid& device, const PrinterReportOptions& options) {
    return asker ? asker(device, options) : AskPrinter(device, options);
}

}  // namespace

// Both views are built here but stay empty: headers, column widths, menus and the New Device row
// are set up in OnInitialUpdate.
CTessaryView::CTessaryView(DesktopContext& context, CTessaryDoc& document, CMainFrame* frame)
    : QWidget(frame), m_ctx(context), m_doc(document), m_frame(frame) {
    setObjectName(QStringLiteral("59648"));  // the frame's first pane
    m_model = new DeviceListModel(this);

    m_iconView = new QListView;
    m_iconView->setObjectName(QStringLiteral("largeIcons"));
    m_iconView->setViewMode(QListView::IconMode);
    m_iconView->setMovement(QListView::Static);
    m_iconView->setResizeMode(QListView::Adjust);
    m_iconView->setWrapping(true);
    m_iconView->setWordWrap(true);
    m_iconView->setIconSize(QSize(32, 32));
    m_iconView->setGridSize(QSize(120, 78));
    m_iconView->setSpacing(4);
    m_iconView->setTextElideMode(Qt::ElideRight);
    m_iconView->setModel(m_model);
    m_iconView->setModelColumn(0);

    m_detailsView = new QTreeView;
    m_detailsView->setObjectName(QStringLiteral("details"));
    m_detailsView->setRootIsDecorated(false);
    m_detailsView->setItemsExpandable(false);
    m_detailsView->setUniformRowHeights(true);
    m_detailsView->setAllColumnsShowFocus(true);
    m_detailsView->setIconSize(QSize(16, 16));
    m_detailsView->setSortingEnabled(false);
    m_detailsView->setModel(m_model);
    // Both views share one selection, so switching the presentation keeps it. This must come after
    // setModel, which gives the view a new selection model of its own.
    m_detailsView->setSelectionModel(m_iconView->selectionModel());
    m_detailsView->header()->setSectionsClickable(true);
    // A stretched last column would take a width nobody chose.
    m_detailsView->header()->setStretchLastSection(false);
    m_detailsView->header()->setSectionsMovable(false);

    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(m_iconView), static_cast<QAbstractItemView*>(m_detailsView)}) {
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Whole rows have to be selected: selectedRows(), on which the selection methods here
        // rest, counts a row only when all its columns are selected.
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        // Without tracking, move events arrive only while a button is held, and the hint for the
        // item under the pointer would not follow it.
        v->setMouseTracking(true);
        v->viewport()->setMouseTracking(true);
        // Both the view and its viewport are filtered: key presses reach the view, mouse events
        // its viewport.
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        connect(v, &QWidget::customContextMenuRequested, this, &CTessaryView::OnRightClick);
    }

    m_stack = new QStackedWidget(this);
    m_stack->addWidget(m_iconView);
    m_stack->addWidget(m_detailsView);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);

    // One connection serves both views, as the selection model is shared.
    connect(m_iconView->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CTessaryView::OnItemChanged);
    connect(m_detailsView->header(), &QHeaderView::sectionClicked, this, &CTessaryView::OnColumnClick);

    m_refreshTimer.setObjectName(QString::number(ID_TIMER_REFRESH));
    m_refreshTimer.setSingleShot(false);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CTessaryView::OnRefreshTimer);

    m_directories = new CDirectoryCommands(m_ctx, *this, m_frame);

    m_mirror = std::make_shared<RefreshItemsMirror>();
    m_channel = std::make_shared<UiChannel>(this);
    // The callback holds its own reference to the channel, and posts the outcome instead of
    // applying it, because it is called for the worker and not for the window.
    UiChannelPtr channel = m_channel;
    m_worker = std::make_unique<RefreshWorker>(m_mirror, m_ctx.calls.getRemoteStatus,
                                               [this, channel](const RefreshOutcome& o) {
                                                   channel->post([this, o] { ApplyRefreshOutcome(o); });
                                               });
}

CTessaryView::~CTessaryView() {
    // The posted functions use this view, and detached threads can outlast it since nothing joins
    // them. Closing the channel therefore comes first, before the wait for the worker.
    m_channel->close();
    m_worker->Stop();
}

// ---- the first update --------------------------------------------------------------------------------

void CTessaryView::OnInitialUpdate() {
    // Administrator mode is on from the start; OnLogoff and OnLogon switch it.
    m_bAdminMode = 1;
    CStartupWnd::ShowStartupWnd(this);

    // LoadListSettings
    const ListViewSettings s = ReadListViewSettings(*m_ctx.settings);
    // The order fixes the column numbers used for sorting: 0 is the name, 2 the address, 3 the
    // MAC.
    m_model->setHeaders({text(61451), text(61531), text(61450), text(61449), text(IDS_COLUMN_SUPPLIES),
                         text(IDS_COLUMN_PAGES)});
    // Kept besides being applied, because OnDestroyView writes these back if the details are not
    // on show at the end.
    m_nColumnWidth = s.columnWidths;
    for (int c = 0; c < DeviceListModel::kSavedColumns; ++c)
        m_detailsView->header()->resizeSection(c, s.columnWidths[static_cast<size_t>(c)]);
    for (int c = DeviceListModel::kSavedColumns; c < DeviceListModel::kColumns; ++c)
        m_detailsView->header()->resizeSection(c, kReportColumnWidth);
    SetAskers(s.refreshAskers);
    SetDeviceTimeout(ReadDeviceTimeoutMs(*m_ctx.settings));
    // The two presentations there are; any other value of the setting shows large icons.
    SetPresentation(s.style == VIEW_STYLE_DETAILS ? VIEW_STYLE_DETAILS : VIEW_STYLE_LARGE_ICONS);

    // The order address book, profiles, phone book is the index order that DeviceMenu and
    // AppendDeviceMenus rely on. An entry may be null, and the users of the array test for it.
    m_mfpMenus = {m_frame->MenuAt(AddressImportMfpPath()), m_frame->MenuAt(ProfilesImportMfpPath()),
                  m_frame->MenuAt(PhoneImportMfpPath())};
    if (m_doc.Count() > 0) {
        // Menu numbers count from 1 in document order.
        int k = 1;
        for (const CorvidPtr& r : m_doc.List())
            AppendDeviceMenus(r->GetIPAddress(), k++);
        // The placeholder still comes first because the devices were appended behind it. Deleting
        // an action also takes it out of its menu. With an empty document the placeholder stays.
        for (QMenu* menu : m_mfpMenus)
            if (menu && !menu->actions().isEmpty())
                delete menu->actions().first();
    }

    m_ldapMenu = m_frame->MenuAt(LdapSubmenuPath());
    m_directories->BuildLdapMenu(m_ldapMenu);

    // The New Device item is the one row put in here. The stored devices appear later, when
    // ApplyStartupResult inserts them.
    DeviceItem newDevice;
    newDevice.image = IMAGE_NEW_DEVICE;
    newDevice.label = text(IDS_NEW_DEVICE_ITEM);
    m_model->insertAt(0, newDevice);
    SelectRows({0});
    // SelectRows changes the selection alone; keyboard movement starts from the current index, so
    // that is set too.
    m_iconView->setCurrentIndex(m_model->index(0, 0));
    UpdateMirror();
    UpdateCommandUI();
}

void CTessaryView::OnDestroyView() {
    // In large icons the widths come from m_nColumnWidth, filled at load and again on the switch
    // to icons; in details the header itself is read.
    std::array<int, 4> widths = m_nViewStyle == VIEW_STYLE_LARGE_ICONS ? m_nColumnWidth : ColumnWidths();
    WriteListViewSettings(*m_ctx.settings, m_nViewStyle, widths, m_nRefreshInterval);
    m_refreshTimer.stop();
    // The destructor stops the worker as well, so Stop has to stand a second call.
    m_worker->Stop();
}

// The array has four places, so kSavedColumns must not grow beyond four without it and the
// settings' format.
std::array<int, 4> CTessaryView::ColumnWidths() const {
    std::array<int, 4> w{};
    for (int c = 0; c < DeviceListModel::kSavedColumns; ++c)
        w[static_cast<size_t>(c)] = m_detailsView->header()->sectionSize(c);
    return w;
}

// Zero askers would ask nobody, so 0 becomes 1. The worker and the view's own threads use the same
// number.
void CTessaryView::SetAskers(unsigned askers) {
    m_askers = askers < 1 ? 1 : askers;
    m_worker->SetAskers(m_askers);
}

// A negative time becomes 0, and ReportOptions turns 0 into the default time-out.
void CTessaryView::SetDeviceTimeout(int milliseconds) {
    m_deviceTimeoutMs = milliseconds > 0 ? milliseconds : 0;
    m_worker->SetDeviceTimeout(m_deviceTimeoutMs);
}

// ---- items --------------------------------------------------------------------------------------------

int CTessaryView::InsertDeviceItem(const CorvidPtr& record, int image) {
    // Adds the row only; the caller has to append the record to the document itself. The label
    // depends on the current presentation. The mirror is renewed at once so that the next status
    // pass knows the new row.
    DeviceItem item;
    item.record = record;
    item.image = image;
    item.ip = fromLocal(record->GetIPAddress());
    item.mac = fromLocal(record->GetMACAddress());
    item.label = fromLocal(ItemLabel(m_nViewStyle, record->GetDeviceName(), record->GetIPAddress()));
    int row = m_model->append(std::move(item));
    UpdateMirror();
    return row;
}

// Compares the addresses as text, starting behind the New Device row, and gives -1 when none
// matches.
int CTessaryView::FindItemByIP(const std::string& ip) const {
    for (int r = 1; r < m_model->count(); ++r) {
        const CorvidPtr& rec = m_model->item(r).record;
        if (rec && rec->GetIPAddress() == ip)
            return r;
    }
    return -1;
}

CorvidPtr CTessaryView::FindRecordByIP(const std::string& ip) const { return m_doc.FindRecordByIP(ip); }

QItemSelectionModel* CTessaryView::SelectionModel() const { return m_iconView->selectionModel(); }

std::vector<int> CTessaryView::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& i : SelectionModel()->selectedRows(0))
        rows.push_back(i.row());
    // The selection model lists rows in the order of selection. Callers take front() as the
    // topmost one: row 4 clicked before row 2 must still give 2, 4.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the selection. Rows outside the list are ignored, and an empty vector clears the
// selection.
void CTessaryView::SelectRows(const std::vector<int>& rows) {
    QItemSelection selection;
    for (int r : rows)
        if (r >= 0 && r < m_model->count())
            selection.select(m_model->index(r, 0), m_model->index(r, DeviceListModel::kColumns - 1));
    SelectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The New Device row counts too, so it and one device together are a multiple selection.
bool CTessaryView::IsMultiSelection() const { return SelectionModel()->selectedRows(0).size() > 1; }

SelectionState CTessaryView::Selection() const {
    SelectionState s;
    std::vector<int> rows = SelectedRows();
    s.selectedCount = static_cast<int>(rows.size());
    s.firstSelected = rows.empty() ? -1 : rows.front();
    // Row 0 has no record to ask, and -1 means nothing is selected; both skip the offline test.
    if (s.firstSelected > 0) {
        const CorvidPtr& rec = m_model->item(s.firstSelected).record;
        s.firstIsOffline = rec && rec->GetOffline() != 0;
    }
    return s;
}

// The devices among the selected rows, from top to bottom. The result holds shared pointers, so
// callers can go on using the records after the rows have moved or gone.
std::vector<CorvidPtr> CTessaryView::SelectedDeviceRecords() const {
    std::vector<CorvidPtr> out;
    for (int r : SelectedRows())
        if (r > 0 && m_model->item(r).record)
            out.push_back(m_model->item(r).record);
    return out;
}

// Gives the status worker a fresh copy of the rows with their selection marks, since the worker is
// handed the mirror and not the model. It has to run after a change of rows, order or selection,
// or the next pass works from the old list.
void CTessaryView::UpdateMirror() {
    std::vector<RefreshListItem> items;
    items.reserve(static_cast<size_t>(m_model->count()));
    QItemSelectionModel* sel = SelectionModel();
    // Standard printers have no status word: the report pass asks them beside the status pass.
    for (int r = 1; r < m_model->count(); ++r)
        if (!isStandard(m_model->item(r).record))
            items.push_back({m_model->item(r).record, sel->isRowSelected(r, QModelIndex())});
    m_mirror->Set(std::move(items));
}

// ItemLabel depends on the presentation, so a new m_nViewStyle needs all labels set again. A row
// without a record is the New Device item.
void CTessaryView::Relabel() {
    for (int r = 0; r < m_model->count(); ++r) {
        const DeviceItem& it = m_model->item(r);
        m_model->setLabel(r, it.record ? fromLocal(ItemLabel(m_nViewStyle, it.record->GetDeviceName(), it.record->GetIPAddress()))
                                       : text(IDS_NEW_DEVICE_ITEM));
    }
}

void CTessaryView::UpdateCommandUI() {
    if (m_frame)
        m_frame->UpdateCommandUI();
}

// ---- the dynamic submenus -----------------------------------------------------------------------------------

QMenu* CTessaryView::DeviceMenu(DeviceImport kind) const {
    // The indexes follow the order in which OnInitialUpdate fills m_mfpMenus.
    switch (kind) {
    case DeviceImport::AddressBook: return m_mfpMenus[0];
    case DeviceImport::Profiles: return m_mfpMenus[1];
    case DeviceImport::PhoneBook: return m_mfpMenus[2];
    }
    return nullptr;
}

// Adds one entry for the device to each import submenu. k is the device's place in the document,
// counted from 1, and the command number is derived from it, so a wrong k would import from
// another device.
void CTessaryView::AppendDeviceMenus(const std::string& label, int k) {
    const DeviceImport kinds[] = {DeviceImport::AddressBook, DeviceImport::Profiles, DeviceImport::PhoneBook};
    for (size_t i = 0; i < 3; ++i) {
        const uint32_t command = DeviceImportCommand(kinds[i], k);
        // Command 0 means there is no number for this k; the device then gets no entry in that
        // menu.
        if (!m_mfpMenus[i] || command == 0)
            continue;
        QAction* a = m_mfpMenus[i]->addAction(fromLocal(label));
        a->setData(command);
        a->setObjectName(QString::number(command));
        connect(a, &QAction::triggered, this, [this, command] { m_frame->ExecuteCommand(command); });
    }
}

// Deleting a device moves the later ones up: when the first of three goes, the second must become
// k = 1. So all entries are made anew instead of removing one.
void CTessaryView::RebuildDeviceMenus() {
    // actions() returns a copy of the list, so deleting the actions does not disturb the loop over
    // them.
    for (QMenu* menu : m_mfpMenus)
        if (menu)
            qDeleteAll(menu->actions());
    int k = 1;
    for (const CorvidPtr& r : m_doc.List())
        AppendDeviceMenus(r->GetIPAddress(), k++);
    UpdateDeviceMenuState();
}

// Greys the import sources that do not fit the first selected row. It depends on the selection and
// on the document, so it runs after either changes.
void CTessaryView::UpdateDeviceMenuState() {
    std::vector<int> rows = SelectedRows();
    const QString ip = rows.empty() ? QString() : m_model->item(rows.front()).ip;
    const bool intoStandard = !rows.empty() && IsStandardRow(rows.front());
    const std::vector<CorvidPtr>& list = m_doc.List();
    for (QMenu* menu : m_mfpMenus) {
        if (!menu)
            continue;
        for (QAction* a : menu->actions()) {
            if (a->data().toUInt() == ID_IMPORT_MFP_EMPTY)  // the placeholder stays greyed
                continue;
            // A book is read from and written to the system's own devices only.
            const DynamicCommand d = DecodeDynamicCommand(a->data().toUInt());
            // The decoded position is tested against the list before it is used as an index; one
            // that is out of range counts as not standard.
            const size_t position = static_cast<size_t>(d.position);
            const bool fromStandard = d.position >= 0 && position < list.size() && isStandard(list[position]);
            a->setEnabled((a->text() != ip || ip.isEmpty()) && !intoStandard && !fromStandard);
        }
    }
}

// ---- commands ----------------------------------------------------------------------------------------------

bool CTessaryView::IsCommandEnabled(uint32_t command) const {
    // Looks at the first selected row, the one the page and book commands act on. A standard
    // printer there turns these commands off before the general rule is asked.
    if (IsOwnProtocolCommand(command)) {
        const std::vector<int> rows = SelectedRows();
        if (!rows.empty() && IsStandardRow(rows.front()))
            return false;
    }
    return IsEnabled(RuleOfCommand(command), AdminMode(), Selection());
}

// Takes row numbers outside the list, such as the -1 of HitTest, and answers false for them.
bool CTessaryView::IsStandardRow(int row) const {
    return row > 0 && row < m_model->count() && isStandard(m_model->item(row).record);
}

// Book commands are tried first, then the directory commands, then the switch. The result false
// means that this view does not know the command.
bool CTessaryView::OnCommand(uint32_t command) {
    if (IsBookCommand(command)) {
        const std::vector<int> rows = SelectedRows();
        // With nothing selected, or just the New Device row, the address passed on is empty.
        RunBookCommand(command, m_ctx, rows.empty() ? std::string() : toLocal(m_model->item(rows.front()).ip),
                       m_fileImportCounters);
        return true;
    }
    if (m_directories->OnCommand(command))
        return true;
    switch (command) {
    case ID_FILE_NEW_DEVICE: OnNewDevice(); return true;
    case ID_FILE_DELETE: OnDelete(); return true;
    case ID_FILE_ONLINE: OnOnline(); return true;
    case ID_FILE_OFFLINE: OnOffline(); return true;
    case ID_ADMIN_LOGOFF: OnLogoff(); return true;
    case ID_ADMIN_LOGON: OnLogon(); return true;
    case ID_FILE_REFRESH_FREQUENCY: OnRefreshFrequency(); return true;
    case ID_REFRESH: RefreshItems(SelectedRows()); return true;
    // Takes the rows behind New Device; RefreshItems itself drops the offline ones.
    case ID_REFRESH_ALL: {
        std::vector<int> rows;
        for (int r = 1; r < m_model->count(); ++r)
            rows.push_back(r);
        RefreshItems(rows);
        return true;
    }
    case ID_SELECT_ALL: OnSelectAll(); return true;
    case ID_VIEW_LARGEICON:
        // The widths are read before the details disappear, because OnDestroyView saves this copy
        // while icons are shown.
        m_nColumnWidth = ColumnWidths();
        SetPresentation(VIEW_STYLE_LARGE_ICONS);
        return true;
    case ID_VIEW_DETAILS: SetPresentation(VIEW_STYLE_DETAILS); return true;
    case ID_TOOLS_MENU:
    case ID_TOOLS_ADDRESS_BOOK:
    case ID_TOOLS_FOLDER:
    case ID_TOOLS_PHONE_BOOK:
    case ID_TOOLS_ADDITIONAL_SETTINGS:
    case ID_TOOLS_PIN: OpenPage(command); return true;
    case ID_FILE_SEARCH_ALL:
        SearchAllDevices(m_ctx, m_doc, *this, window());
        UpdateCommandUI();
        return true;
    case ID_TOOLS_UPDATE_FIRMWARE: OnUpdateFirmware(); return true;
    case ID_TOOLS_COLOUR_PROFILE: OnColorAdjustTool(); return true;
    case ID_TOOLS_RESTORE_BACKUP: OnRestoreBackup(); return true;
    case ID_DEVICE_PROPERTIES: OnProperties(); return true;
    case ID_FILE_SEARCH_RANGE: OnSearchRange(); return true;
    default: return false;
    }
}

// The style is stored before Relabel, which reads it to choose the label text.
void CTessaryView::SetPresentation(int style) {
    m_nViewStyle = style;
    m_stack->setCurrentIndex(style == VIEW_STYLE_LARGE_ICONS ? kIconStackPage : kDetailsStackPage);
    Relabel();
    UpdateCommandUI();
}

// The range starts at row 1, so New Device is not added. The Select flag without a clear keeps
// what was selected before, and with no devices nothing changes.
void CTessaryView::OnSelectAll() {
    QItemSelection selection;
    if (m_model->count() > 1)
        selection.select(m_model->index(1, 0), m_model->index(m_model->count() - 1, DeviceListModel::kColumns - 1));
    SelectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Sorts the device rows by the clicked column; a direction of 0 means the column is not sortable
// and the order stays.
void CTessaryView::OnColumnClick(int column) {
    const int direction = ToggleSortDirection(m_sort, column);
    if (direction == 0)
        return;
    std::vector<std::string> keys;
    for (int r = 1; r < m_model->count(); ++r) {
        const CorvidPtr& rec = m_model->item(r).record;
        if (!rec)
            keys.emplace_back();
        else if (column == 0)
            keys.push_back(rec->GetDeviceName());
        else if (column == 2)
            keys.push_back(PadIPForSort(rec->GetIPAddress()));
        else
            keys.push_back(rec->GetMACAddress());
    }
    std::vector<int> rows;
    // The sort numbers the keys from 0 and the device rows start at 1: the order 1, 0 becomes the
    // rows 2, 1.
    for (size_t i : SortOrder(keys, direction))
        rows.push_back(static_cast<int>(i) + 1);
    // Only the model is reordered. From here on a row number says nothing about the place in the
    // document; the record is the link between them.
    m_model->reorder(rows);
    UpdateMirror();
}

// The import menus depend on the first selected row, the mirror carries the selection marks, and
// the command rules look at the selection, so all three are renewed.
void CTessaryView::OnItemChanged() {
    UpdateDeviceMenuState();
    UpdateMirror();
    UpdateCommandUI();
}

void CTessaryView::OnNewDevice() {
    CNewDeviceDlg dlg(m_ctx, *this, window());
    if (dlg.exec() != QDialog::Accepted)
        return;
    NewDeviceData added = dlg.GetDeviceData();
    auto record = std::make_shared<CCorvid>(added.name, added.ip, added.mac);
    // Appended before the menus are extended, because the new count is the device's menu number:
    // with two devices already listed, the third gets k = 3.
    m_doc.Append(record);
    InsertDeviceItem(record, added.image);
    AppendDeviceMenus(added.ip, static_cast<int>(m_doc.Count()));
    UpdateDeviceMenuState();
    UpdateCommandUI();
}

void CTessaryView::OnDelete() {
    const bool many = IsMultiSelection();
    const uint32_t question = many ? IDS_DELETE_MANY : IDS_DELETE_ONE;
    // The devices that go, named under the question ("Front desk (10.0.0.5), 10.0.0.7").
    std::string names;
    // The names are collected before the question; a device without a name is shown by its address
    // alone.
    for (const CorvidPtr& record : SelectedDeviceRecords()) {
        const std::string name = record->GetDeviceName(), ip = record->GetIPAddress();
        names += (names.empty() ? "" : ", ") + (name.empty() ? ip : name + " (" + ip + ")");
    }
    const std::string text = strings().text(question) + (names.empty() ? "" : "\n" + names);
    if (m_ctx.prompter->message(question, text, MessageIcon::Question, MessageButtons::YesNo) != MessageAnswer::Yes)
        return;
    for (;;) {
        // Each removal shifts the rows below it, so the selection is read again every time: with
        // rows 2 and 3 selected, removing 2 turns 3 into 2. The loop ends when no selected row is
        // above 0, so New Device is never removed.
        std::vector<int> rows = SelectedRows();
        auto device = std::find_if(rows.begin(), rows.end(), [](int r) { return r > 0; });
        if (device == rows.end())
            break;
        CorvidPtr record = m_model->item(*device).record;
        m_model->remove(*device);
        // The rest counts are keyed by the record's address in memory. Left behind, the entry
        // could be taken for that of a later record created at the same place.
        m_reportRest.erase(record.get());
        if (record)
            m_doc.Remove(record.get());  // a pass that still holds it keeps it alive until it lets go
    }
    m_iconView->doItemsLayout();
    // The menu numbers are document positions and have shifted with the removal.
    RebuildDeviceMenus();
    UpdateMirror();
    UpdateCommandUI();
}

// Clears the offline mark of the selected devices and asks them again, waiting for the answers.
// Standard printers are asked for their report, the system's own devices through BringOnline, each
// group in its own round.
void CTessaryView::OnOnline() {
    std::vector<CorvidPtr> records, standard;
    for (const CorvidPtr& rec : SelectedDeviceRecords())
        (isStandard(rec) ? standard : records).push_back(rec);
    if (!standard.empty()) {
        // Cleared before the answers are applied, since ApplyReport ignores records that are
        // offline.
        for (const CorvidPtr& rec : standard)
            rec->SetOffline(0);
        const PrinterReportOptions options = ReportOptions(m_deviceTimeoutMs);
        const PrinterAsker asker = m_ctx.askPrinter;
        std::vector<stdprint::QueryResult> asked = RunOffThread(
            [&] {
                // The vector is sized beforehand and each task writes just its own place i, so the
                // tasks need no lock among themselves.
                std::vector<stdprint::QueryResult> out(standard.size());
                RunSideBySide(standard.size(), m_askers,
                              [&](size_t i) { out[i] = askReport(asker, *standard[i], options); });
                return out;
            },
            standard.size() == 1 ? WaitingForDeviceText(standard[0]->GetIPAddress())
                                 : strings().text(IDS_WAITING_FOR_DEVICES));
        for (size_t i = 0; i < standard.size(); ++i)
            ApplyReport(standard[i], asked[i]);
    }
    for (const CorvidPtr& rec : records) {
        rec->SetOffline(0);
        // Shown as not connected until the device has answered.
        m_model->setImage(m_model->rowOf(rec.get()), IMAGE_CANNOT_CONNECT);
    }
    const DeviceCalls calls = m_ctx.calls;
    const unsigned askers = m_askers;
    std::vector<OnlineResult> results = RunOffThread(
        [&] {
            std::vector<OnlineResult> out(records.size());
            RunSideBySide(records.size(), askers,
                          [&](size_t i) { out[i] = BringOnline(records[i]->GetIPAddress(), calls); });
            return out;
        },
        records.size() == 1 ? WaitingForDeviceText(records[0]->GetIPAddress())
                            : strings().text(IDS_WAITING_FOR_DEVICES));
    for (size_t i = 0; i < records.size(); ++i) {
        // Looked up after the wait, not before: a record that is no longer listed gives -1 and is
        // passed over.
        int row = m_model->rowOf(records[i].get());
        if (row < 0)
            continue;
        // A silent device keeps the name and MAC known from earlier; just its image changes.
        if (results[i].answered) {
            records[i]->SetDeviceName(results[i].name);
            records[i]->SetMACAddress(results[i].mac);
            m_model->setLabel(row, fromLocal(ItemLabel(m_nViewStyle, results[i].name, records[i]->GetIPAddress())));
            m_model->setMac(row, fromLocal(results[i].mac));
        }
        m_model->setImage(row, results[i].image);
    }
    UpdateCommandUI();
}

void CTessaryView::OnOffline() {
    for (const CorvidPtr& rec : SelectedDeviceRecords()) {
        // The mark is set first. Answers still under way are then dropped by ApplyReport,
        // ApplyExplicitRefresh and ApplyRefreshOutcome, which all test it.
        rec->SetOffline(1);
        int row = m_model->rowOf(rec.get());
        m_model->setStatus(row, QString());
        // Supplies and counters of a device that is no longer asked would go stale, so they are
        // cleared with the status.
        m_model->setReport(row, std::nullopt);
        m_model->setImage(row, IMAGE_OFFLINE);
    }
    UpdateCommandUI();
}

// Stops the timed refresh and clears the status texts; the images and the reports stay as they
// are.
void CTessaryView::OnLogoff() {
    m_bAdminMode = 0;
    m_refreshTimer.stop();
    for (int r = 0; r < m_model->count(); ++r)
        m_model->setStatus(r, QString());
    UpdateCommandUI();
}

// Administrator mode on again; the refresh resumes where Logoff stopped it.
void CTessaryView::OnLogon() {
    m_bAdminMode = 1;
    // Before the startup poll is done there is no refresh to resume; ApplyStartupResult starts the
    // timer itself at its end.
    if (m_startupDone)
        StartRefreshTimer();
    UpdateCommandUI();
}

void CTessaryView::OnRefreshFrequency() {
    // No timed pass begins while the dialog is open. After Cancel the timer starts again with the
    // old interval, counted in full from the closing.
    m_refreshTimer.stop();
    CRefreshDlg dlg(m_ctx, m_nRefreshInterval, window());
    if (dlg.exec() == QDialog::Accepted)
        m_nRefreshInterval = dlg.Interval();
    StartRefreshTimer();
}

// The first selected item's address (its column 2); none for the New Device item.
void CTessaryView::OnUpdateFirmware() {
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    gui::OnUpdateFirmware(m_ctx, toLocal(m_model->item(rows.front()).ip), window());
}

// The device only when exactly one item is selected and it is a device.
void CTessaryView::OnColorAdjustTool() {
    std::vector<std::string> addresses;
    // Row 0 is included with its empty address, so that the selected row numbers index this vector
    // directly.
    for (int r = 0; r < m_model->count(); ++r)
        addresses.push_back(toLocal(m_model->item(r).ip));
    gui::OnColorAdjustTool(m_ctx, colour::ColourToolDeviceIP(SelectedRows(), addresses), window());
}

// The window over the list's devices; the one device selected (as for the colour tool) is
// preselected.
void CTessaryView::OnRestoreBackup() {
    std::vector<std::string> addresses;
    for (int r = 0; r < m_model->count(); ++r)
        addresses.push_back(toLocal(m_model->item(r).ip));
    std::vector<RestoreDevice> devices;
    // The choices come in document order, unlike the addresses above, which follow the rows.
    for (const CorvidPtr& record : m_doc.List())
        devices.push_back({record->GetDeviceName(), record->GetIPAddress()});
    gui::OnRestoreBackup(m_ctx, std::move(devices), colour::ColourToolDeviceIP(SelectedRows(), addresses), window());
}

// The selected device's identity, supplies, counters and alerts, asked off this thread.
void CTessaryView::OnProperties() {
    const std::vector<int> rows = SelectedRows();
    // When New Device is the topmost selected row there is nothing to show, even if devices are
    // selected below it.
    if (rows.empty() || rows.front() <= 0 || !m_model->item(rows.front()).record)
        return;
    // A shared pointer of its own keeps the record alive through the wait and the dialog, whatever
    // happens to the row.
    const CorvidPtr record = m_model->item(rows.front()).record;
    const PrinterReportOptions options = ReportOptions(m_deviceTimeoutMs);
    const PrinterAsker asker = m_ctx.askPrinter;
    const std::string waitText = FormatText(strings().text(IDS_ASKING_REPORT), record->GetIPAddress());
    const stdprint::QueryResult asked = RunOffThread([&] { return askReport(asker, *record, options); }, waitText);
    // An offline device is asked and shown in the dialog as well, but its row keeps the offline
    // look.
    if (!record->GetOffline())
        ApplyReport(record, asked);
    CPropertiesDlg dlg(*record, asked, window());
    dlg.exec();
}

void CTessaryView::OnSearchRange() {
    CSearchRangeDlg dlg(m_ctx, window());
    if (dlg.exec() != QDialog::Accepted)
        return;
    std::vector<std::string> listed;
    for (const CorvidPtr& record : dlg.ChosenRecords()) {
        // Each record is added before the next is tested, so an address chosen twice is also
        // caught here. The listed ones are reported in one message after the loop.
        if (m_doc.FindRecordByIP(record->GetIPAddress())) {
            listed.push_back(record->GetIPAddress());
            continue;
        }
        m_doc.Append(record);
        // A standard printer starts as not connected; the report pass below sets its real image.
        InsertDeviceItem(record, isStandard(record) ? IMAGE_CANNOT_CONNECT : IMAGE_ONLINE);
        AppendDeviceMenus(record->GetIPAddress(), static_cast<int>(m_doc.Count()));
    }
    UpdateDeviceMenuState();
    UpdateMirror();
    UpdateCommandUI();
    if (!listed.empty()) {
        std::string ips;
        for (const std::string& ip : listed)
            ips += (ips.empty() ? "" : ", ") + ip;
        m_ctx.prompter->message(IDS_RANGE_ALREADY_LISTED, FormatText(strings().text(IDS_RANGE_ALREADY_LISTED), ips),
                                MessageIcon::Information, MessageButtons::Ok);
    }
    // The new ones' state, supplies and counters at once rather than at the next pass.
    std::vector<CorvidPtr> added;
    for (const CorvidPtr& record : dlg.ChosenRecords())
        if (m_model->rowOf(record.get()) > 0)
            added.push_back(record);
    if (!added.empty())
        StartReportPass(added);
}

void CTessaryView::OpenPage(uint32_t command) {
    std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const DeviceItem& item = m_model->item(rows.front());
    // Menu and the managers take the address from the item's column, the other two from its
    // record; both hold the same text.
    std::string ip;
    if (command == ID_TOOLS_ADDITIONAL_SETTINGS || command == ID_TOOLS_PIN)
        ip = item.record ? item.record->GetIPAddress() : std::string();
    else
        ip = toLocal(item.ip);
    // The New Device row has no address and so no page to open.
    if (ip.empty())
        return;
    OpenDeviceWebPage(m_ctx, ip, WebPageOfCommand(command));
}

// ---- mouse and keys -------------------------------------------------------------------------------------------

QAbstractItemView* CTessaryView::CurrentItemView() const {
    return m_nViewStyle == VIEW_STYLE_LARGE_ICONS ? static_cast<QAbstractItemView*>(m_iconView)
                                                  : static_cast<QAbstractItemView*>(m_detailsView);
}

// The position is in viewport coordinates; -1 stands for the empty background.
int CTessaryView::HitTest(const QPoint& pos) const {
    QModelIndex index = CurrentItemView()->indexAt(pos);
    return index.isValid() ? index.row() : -1;
}

// Gives a point inside the item for keyboard use, where no mouse position exists. Callers run hit
// tests on it, so it must fall on the item itself.
QPoint CTessaryView::ItemPoint(int row) const {
    QAbstractItemView* v = CurrentItemView();
    QRect r = v->visualRect(m_model->index(row, 0));
    if (v == m_iconView) {
        // The icon sits centred above the label.
        QSize icon = m_iconView->iconSize();
        // An item 120 wide at x = 0, y = 0 has its centre at 59, so the icon's rectangle starts at
        // 43, 2; six tenths of 32 is 19, which gives the point 62, 21.
        r = QRect(r.center().x() - icon.width() / 2, r.top() + 2, icon.width(), icon.height());
    }
    return r.topLeft() + QPoint(static_cast<int>(r.width() * 0.6), static_cast<int>(r.height() * 0.6));
}

// Sends the item's image and not its row, with -1 for no item.
void CTessaryView::ShowHint(int item) {
    const intptr_t image = item < 0 ? -1 : m_model->item(item).image;
    PostWindowMessage(m_frame, WM_SHOW_DEVICE_HINT, 0, image);
}

void CTessaryView::OnMouseMove(const QPoint& pos) {
    int hot = HitTest(pos);
    // Moves within one item stop here, so a hint is posted once per item entered and not for each
    // mouse event.
    if (hot == m_nHotItem)
        return;
    m_nHotItem = hot;
    ShowHint(hot);
}

// Opens what was clicked: the New Device dialog, a standard printer's properties, or a device's
// menu page after a check that it answers. Enter in OnKeyDown comes through here as well.
void CTessaryView::OnLButtonDblClk(const QPoint& pos) {
    if (!AdminMode()) {
        m_ctx.prompter->message(IDS_NEED_ADMINISTRATOR, strings().text(IDS_NEED_ADMINISTRATOR), MessageIcon::None,
                                MessageButtons::Ok);
        return;
    }
    const int hit = HitTest(pos);
    if (hit == 0) {
        OnCommand(ID_FILE_NEW_DEVICE);
        return;
    }
    if (hit < 0)
        return;
    // A standard printer has no menu page of the system's own: its properties instead.
    if (IsStandardRow(hit)) {
        OnProperties();
        return;
    }
    // Works on the selection, which the click has set; the loop runs over a copy, so the commands
    // inside may change the rows.
    for (const CorvidPtr& rec : SelectedDeviceRecords()) {
        rec->SetOffline(0);
        const DeviceCalls calls = m_ctx.calls;
        const std::string ip = rec->GetIPAddress();
        DeviceCallOutcome why;  // taken on the thread that asked
        // The call waits for the thread, so ip and why can be captured by reference.
        int check = RunOffThread(
            [&] {
                const int r = calls.checkDevice(ip);
                why = LastDeviceCallOutcome();
                return r;
            },
            WaitingForDeviceText(ip));
        // The command sets the offline mark that was cleared above again, and also clears the
        // status and report; the message follows when the list is already right.
        if (check == CHECK_DEVICE_NO_ANSWER) {
            OnCommand(ID_FILE_OFFLINE);
            m_ctx.prompter->message(IDS_CANNOT_CONNECT,
                                    CannotConnectUnless(strings().text(IDS_CANNOT_CONNECT), ip, why, strings()),
                                    MessageIcon::None, MessageButtons::Ok);
        } else {
            OnCommand(ID_FILE_ONLINE);
            OnCommand(ID_TOOLS_MENU);
        }
    }
}

void CTessaryView::OnKeyDown(int key) {
    std::vector<int> rows = SelectedRows();
    const int first = rows.empty() ? -1 : rows.front();
    const QPoint point = first >= 0 ? ItemPoint(first) : QPoint();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter needs exactly one selected item; the Menu key below has no such limit.
        if (rows.size() > 1 || first < 0)
            return;
        const int image = m_model->item(first).image;
        if (image == IMAGE_NEW_DEVICE)
            OnCommand(ID_FILE_NEW_DEVICE);
        else if (image >= 1 && image <= 4)
            OnLButtonDblClk(point);
    } else if (key == Qt::Key_Menu) {
        // The pointer is moved to the item so that it sits where the menu opens.
        QCursor::setPos(CurrentItemView()->viewport()->mapToGlobal(point));
        OnRightClick(point);
    }
}

// Turns a menu description into a QMenu and calls itself for submenus. Each submenu is a child of
// the menu above it, so deleting the outermost one frees them all.
QMenu* CTessaryView::BuildMenu(const MenuEntry& popup, QWidget* parent) {
    auto* menu = new QMenu(fromLocal(popup.text), parent);
    menu->setObjectName(fromLocal(popup.text));
    for (const MenuEntry& e : popup.items) {
        if (e.kind == MenuEntry::Separator) {
            menu->addSeparator();
        } else if (e.kind == MenuEntry::Popup) {
            QMenu* sub = BuildMenu(e, menu);
            sub->setEnabled(!e.greyed);
            menu->addMenu(sub)->setEnabled(!e.greyed);
        } else {
            QAction* a = menu->addAction(fromLocal(e.text));
            const uint32_t command = e.command;
            a->setData(command);
            a->setObjectName(QString::number(command));
            a->setEnabled(!e.greyed);
            connect(a, &QAction::triggered, this, [this, command] { m_frame->ExecuteCommand(command, true); });
        }
    }
    return menu;
}

QMenu* CTessaryView::BuildContextMenu(const QPoint& pos) {
    // A fresh copy for each call, so the greying below does not carry over to the next menu.
    MenuEntry menus = ContextMenus();
    ApplyMenuTexts(menus, m_ctx.menuTexts, "202:");
    if (!AdminMode())
        GreyAllEntries(menus);
    const int hit = HitTest(pos);
    MenuEntry* popup = nullptr;
    // The place clicked decides first: on the background the selection does not matter. On an
    // item, several selected rows give the common menu and one gives the menu fitted to its image.
    if (hit < 0) {
        popup = &menus.items[POPUP_BACKGROUND];
    } else if (IsMultiSelection()) {
        popup = &menus.items[POPUP_OTHERS];
    } else {
        popup = &menus.items[POPUP_ICON];
        const bool standard = IsStandardRow(hit);
        int image = m_model->item(hit).image;
        // A stopped standard printer shows the busy image, but no session of ours holds it.
        if (standard && image == IMAGE_BUSY)
            image = IMAGE_ONLINE;
        // An image without a menu ends in nullptr, and OnRightClick then shows nothing.
        if (!AdjustIconPopup(*popup, image))
            return nullptr;
        if (standard)
            for (MenuEntry& e : popup->items) {
                if (e.kind == MenuEntry::Command && IsOwnProtocolCommand(e.command))
                    e.greyed = true;
                if (e.kind == MenuEntry::Popup)  // Update > Firmware...
                    e.greyed = true;
            }
    }
    return BuildMenu(*popup, this);
}

void CTessaryView::OnRightClick(const QPoint& pos) {
    QMenu* menu = BuildContextMenu(pos);
    if (!menu)
        return;
    // popup() returns while the menu is still open, so it cannot be deleted here. As a child of
    // the view it would otherwise stay until the view is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(CurrentItemView()->viewport()->mapToGlobal(pos));
}

bool CTessaryView::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* v = CurrentItemView();
    // Events of the view that is not on show are passed through untouched.
    const bool onViewport = watched == v->viewport();
    switch (event->type()) {
    case QEvent::MouseMove:
        if (onViewport)
            OnMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        break;
    case QEvent::Leave:
        if (onViewport && m_nHotItem != -1) {
            // Forgetting the item makes the hint appear again when the pointer comes back to the
            // same one.
            m_nHotItem = -1;
            ShowHint(-1);
        }
        break;
    case QEvent::MouseButtonDblClick: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (onViewport && me->button() == Qt::LeftButton) {
            OnLButtonDblClk(me->position().toPoint());
            // The double click is used up here, so the view does not also treat it as an
            // activation.
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Just these three keys are taken; the arrows and the rest go on to the view.
        if (watched == v && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter || ke->key() == Qt::Key_Menu)) {
            OnKeyDown(ke->key());
            return true;
        }
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool CTessaryView::event(QEvent* event) {
    if (event->type() == WindowMessageEvent::eventType()) {
        // Window messages are posted to the view as events. All of them count as handled, but the
        // startup poll is the one acted on.
        if (static_cast<WindowMessageEvent*>(event)->message == WM_STARTUP_POLL)
            OnStartupPoll();
        return true;
    }
    return QWidget::event(event);
}

// ---- the status refresh ------------------------------------------------------------------------------------

// The interval is used as the settings give it; like the platform's timers, a period is never
// shorter than 10 ms, so a zero in the settings does not start pass after pass.
void CTessaryView::StartRefreshTimer() {
    // The product is formed in 64 bits and limited before the cast: 60 gives 60000 ms, 0 gives 10
    // ms, and 5000000 seconds would exceed an int and become INT32_MAX.
    m_refreshTimer.start(static_cast<int>(std::clamp<uint64_t>(m_nRefreshInterval * 1000ull, 10, INT32_MAX)));
}

void CTessaryView::OnRefreshTimer() {
    // Stopped and started again so that the next interval counts from the start of these passes.
    // They go on by themselves, since both calls return without waiting for the devices.
    m_refreshTimer.stop();
    m_worker->Start();
    StartReportPass(PassRecords());
    StartRefreshTimer();
}

// The devices a timed report pass covers: neither offline nor selected. Of rows 1 to 3 with 2
// selected and 3 offline, just row 1 is left.
std::vector<CorvidPtr> CTessaryView::PassRecords() const {
    std::vector<CorvidPtr> out;
    QItemSelectionModel* sel = SelectionModel();
    for (int r = 1; r < m_model->count(); ++r) {
        const CorvidPtr& rec = m_model->item(r).record;
        if (rec && !rec->GetOffline() && !sel->isRowSelected(r, QModelIndex()))
            out.push_back(rec);
    }
    return out;
}

PrinterReportOptions CTessaryView::ReportOptions(int boundMs) const {
    PrinterReportOptions o;
    // A bound of 0 or less stands for the default, which is given in seconds and needed here in
    // milliseconds.
    o.boundMs = boundMs > 0 ? boundMs : static_cast<int>(DEFAULT_DEVICE_TIMEOUT * 1000);
    o.parallel = kReportAskers;
    // The settings are read for each request, on the calling thread before any asking starts, so a
    // change takes effect with the next one.
    o.mfpCommunity = ReadSnmpCommunity(*m_ctx.settings);
    o.mfpPort = ReadSnmpPort(*m_ctx.settings);
    return o;
}

bool CTessaryView::StartReportPass(const std::vector<CorvidPtr>& all) {
    // One pass at a time. A call during a running pass is dropped, not queued, and leaves the rest
    // counts alone.
    if (m_reportRunning)
        return false;
    std::vector<CorvidPtr> records;
    for (const CorvidPtr& rec : all) {
        auto rest = m_reportRest.find(rec.get());
        if (rest != m_reportRest.end() && rest->second > 0) {
            // A silent device starts at 9 and loses one in each pass that would include it; at 0
            // it is asked again.
            --rest->second;
            continue;
        }
        records.push_back(rec);
    }
    // Set here and cleared by the last post of the thread. An empty record list still starts the
    // thread, so the flag is cleared in that case too.
    m_reportRunning = true;
    const PrinterReportOptions standardOptions = ReportOptions(m_deviceTimeoutMs);
    PrinterReportOptions ownOptions = standardOptions;
    // The shorter bound wins: a time-out of 5000 ms becomes 2000 for these devices, while 1500
    // stays 1500.
    ownOptions.boundMs = std::min(standardOptions.boundMs, kOwnReportBoundMs);
    const PrinterAsker asker = m_ctx.askPrinter;
    UiChannelPtr channel = m_channel;
    // Each device within its own bound, side by side with the status pass and off this thread.
    std::thread([this, records, standardOptions, ownOptions, asker, channel] {
        RunSideBySide(records.size(), kReportAskers, [&](size_t i) {
            const CorvidPtr& rec = records[i];
            stdprint::QueryResult asked = askReport(asker, *rec, isStandard(rec) ? standardOptions : ownOptions);
            // Posted as soon as the device has answered, so a slow one does not hold up the
            // others. The captured record pointer keeps it alive until then.
            channel->post([this, rec, asked] { ApplyReport(rec, asked); });
        });
        channel->post([this] {
            m_reportRunning = false;
            emit reportPassFinished();
        });
    }).detach();
    return true;
}

// Brings one answer into the device's row. A device that was deleted or put offline while it was
// being asked is left as it is.
void CTessaryView::ApplyReport(const CorvidPtr& record, const stdprint::QueryResult& asked) {
    const int row = m_model->rowOf(record.get());
    if (row < 0 || record->GetOffline())
        return;
    // A device that fell silent part way still has a report to show; other failures clear the
    // figures.
    const bool got = asked.ok() || asked.error == stdprint::QueryError::StoppedAnswering;
    // For a standard printer the answer also decides image and status. The system's own devices
    // get those from the status pass, so here the answer only ends or begins their rest.
    if (isStandard(record)) {
        const PrinterListState s = StandardPrinterListState(asked, strings());
        m_model->setImage(row, s.image);
        m_model->setStatus(row, fromLocal(s.statusText));
    } else if (asked.ok()) {
        m_reportRest.erase(record.get());
    } else {
        m_reportRest[record.get()] = kOwnReportRestPasses;
    }
    m_model->setReport(row, got ? std::optional<stdprint::PrinterReport>(asked.report) : std::nullopt);
}

void CTessaryView::OnStartupPoll() {
    // The poll runs once, however often its message arrives.
    if (m_startupRunning || m_startupDone)
        return;
    m_startupRunning = true;
    m_refreshTimer.stop();
    // The indexes below refer to this copy, so a device added or deleted during the poll does not
    // shift them.
    m_startupRecords = m_doc.List();
    m_startupResults.assign(m_startupRecords.size(), std::nullopt);
    m_startupReports.assign(m_startupRecords.size(), std::nullopt);
    m_startupNext = 0;
    // The thread works on its own copy, because the member is cleared on the window's side at the
    // end.
    const std::vector<CorvidPtr> records = m_startupRecords;
    const DeviceCalls calls = m_ctx.calls;
    const unsigned askers = m_askers;
    const int turnMs = m_deviceTimeoutMs;
    const PrinterReportOptions options = ReportOptions(turnMs);
    const PrinterAsker asker = m_ctx.askPrinter;
    UiChannelPtr channel = m_channel;
    // Each device costs a product check and a session (a standard printer: its report), within
    // its turn's bound; asked side by side off this thread, the items still appear one by one
    // in list order.
    std::thread([this, records, calls, askers, turnMs, options, asker, channel] {
        RunSideBySide(records.size(), askers, [&](size_t i) {
            if (isStandard(records[i])) {
                StartupPollResult r;
                std::optional<stdprint::QueryResult> asked;
                // A standard printer marked offline is not asked; it gets the offline image and no
                // report.
                if (records[i]->GetOffline() == 0) {
                    asked = askReport(asker, *records[i], options);
                    r.image = StandardPrinterListState(*asked, strings()).image;
                } else {
                    r.image = IMAGE_OFFLINE;
                }
                channel->post([this, i, rec = records[i], r, asked] {
                    // Stored before the result is applied, since ApplyStartupResult picks the
                    // report up when it inserts the row.
                    if (i < m_startupReports.size())
                        m_startupReports[i] = asked;
                    ApplyStartupResult(i, rec, r);
                });
                return;
            }
            // Set up before the calls it bounds and gone at the end of this device's turn.
            DeviceTurnDeadline turn(turnMs);
            StartupPollResult r = PollAtStartup(records[i]->GetIPAddress(), records[i]->GetOffline() != 0, calls, strings());
            channel->post([this, i, rec = records[i], r] { ApplyStartupResult(i, rec, r); });
        });
        // SIZE_MAX is the end mark. It is no valid index, so it stores nothing and triggers the
        // closing steps.
        channel->post([this] { ApplyStartupResult(SIZE_MAX, nullptr, {}); });
    }).detach();
}

void CTessaryView::ApplyStartupResult(size_t index, const CorvidPtr&, const StartupPollResult& result) {
    if (index < m_startupResults.size())
        m_startupResults[index] = result;
    // Answers arrive in any order but the rows appear in list order. If 2 answers first it waits;
    // after 0 one row is inserted, and after 1 both 1 and 2 follow.
    while (m_startupNext < m_startupResults.size() && m_startupResults[m_startupNext]) {
        const CorvidPtr& rec = m_startupRecords[m_startupNext];
        const StartupPollResult& r = *m_startupResults[m_startupNext];
        // A device deleted meanwhile, or already in the list, gets no row, but the counter moves
        // on so that it does not block those behind it.
        if (m_doc.Contains(rec.get()) && m_model->rowOf(rec.get()) < 0) {
            if (r.answered) {
                rec->SetDeviceName(r.name);
                rec->SetMACAddress(r.mac);
            }
            // The row has to exist before the report is applied, as ApplyReport looks it up and
            // does nothing without one.
            InsertDeviceItem(rec, r.image);
            if (m_startupReports[m_startupNext])
                ApplyReport(rec, *m_startupReports[m_startupNext]);
        }
        ++m_startupNext;
    }
    // The steps below run once, at the end mark.
    if (index != SIZE_MAX)
        return;
    m_startupRecords.clear();
    m_startupResults.clear();
    m_startupReports.clear();
    // The supplies and counters of the system's own devices, where they answer SNMP.
    std::vector<CorvidPtr> own;
    for (const CorvidPtr& rec : PassRecords())
        if (!isStandard(rec))
            own.push_back(rec);
    if (!own.empty())
        StartReportPass(own);
    m_startupRunning = false;
    // Set before the timer starts; from now on OnLogon may restart the refresh and a further poll
    // message is ignored.
    m_startupDone = true;
    m_nRefreshInterval = ReadRefreshInterval(*m_ctx.settings);
    StartRefreshTimer();
    UpdateCommandUI();
    emit startupPollFinished();
}

// Brings one outcome of the status pass into the list. Clearing goes by the record, an answer or a
// failure by the address.
void CTessaryView::ApplyRefreshOutcome(const RefreshOutcome& o) {
    if (o.kind == RefreshOutcome::ClearStatus) {
        int row = m_model->rowOf(o.record.get());
        if (row > 0)
            m_model->setStatus(row, QString());
    } else {
        int row = FindItemByIP(o.ip);
        // A device put offline since it was asked keeps its offline look.
        if (row > 0 && !m_model->item(row).record->GetOffline()) {
            if (o.kind == RefreshOutcome::Answered) {
                m_model->setImage(row, IMAGE_ONLINE);
                // A status without a text of its own leaves the previous text standing.
                if (std::optional<std::string> status = StatusStateText(o.status, strings()))
                    m_model->setStatus(row, fromLocal(*status));
            } else {
                m_model->setImage(row, IMAGE_CANNOT_CONNECT);
                m_model->setStatus(row, QString());
            }
        }
    }
    // Emitted for each outcome, even one that found no row.
    emit refreshOutcomeApplied();
}

// Refreshes the given rows at once and holds the timer until the answers are in. Row 0, rows
// outside the list and offline devices are dropped; with none left the job still runs, and
// restarts the timer at its end.
void CTessaryView::RefreshItems(const std::vector<int>& rows) {
    m_refreshTimer.stop();
    std::vector<CorvidPtr> records;
    for (int r : rows)
        if (r > 0 && r < m_model->count() && m_model->item(r).record && !m_model->item(r).record->GetOffline())
            records.push_back(m_model->item(r).record);
    // Jobs can overlap: with two running, the first to end lowers the count to 1 and leaves the
    // timer off, the second reaches 0 and starts it.
    ++m_explicitJobs;
    const DeviceCalls calls = m_ctx.calls;
    const unsigned askers = m_askers;
    const int turnMs = m_deviceTimeoutMs;
    UiChannelPtr channel = m_channel;
    // Off this thread: a device that does not answer costs its connect time-out there (at most
    // its turn's bound), not a frozen window.
    const PrinterReportOptions options = ReportOptions(turnMs);
    const PrinterAsker asker = m_ctx.askPrinter;
    std::thread([this, records, calls, askers, turnMs, options, asker, channel] {
        RunSideBySide(records.size(), askers, [&](size_t i) {
            const CorvidPtr& rec = records[i];
            if (!isStandard(rec)) {
                // Limits the calls of this one device, and ends with its turn.
                DeviceTurnDeadline turn(turnMs);
                ExplicitRefreshResult r = RefreshDeviceNow(rec->GetIPAddress(), calls, strings());
                channel->post([this, rec, r] { ApplyExplicitRefresh(rec, r); });
                return;
            }
            stdprint::QueryResult asked = askReport(asker, *rec, options);
            channel->post([this, rec, asked] { ApplyReport(rec, asked); });
        });
        channel->post([this, records] {
            // The supplies and counters of the system's own devices follow in a report pass.
            std::vector<CorvidPtr> own;
            for (const CorvidPtr& rec : records)
                if (!isStandard(rec))
                    own.push_back(rec);
            // If a report pass is already running this one is refused, and the figures wait for a
            // later pass.
            if (!own.empty())
                StartReportPass(own);
            if (--m_explicitJobs == 0) {
                StartRefreshTimer();
                emit explicitRefreshFinished();
            }
        });
    }).detach();
}

// Name and MAC change only if the device answered, image and status in either case. Rows deleted
// or put offline since the request are left alone.
void CTessaryView::ApplyExplicitRefresh(const CorvidPtr& record, const ExplicitRefreshResult& r) {
    int row = m_model->rowOf(record.get());
    if (row < 0 || record->GetOffline())
        return;
    if (r.answered) {
        record->SetDeviceName(r.name);
        record->SetMACAddress(r.mac);
        m_model->setLabel(row, fromLocal(ItemLabel(m_nViewStyle, r.name, record->GetIPAddress())));
        m_model->setMac(row, fromLocal(r.mac));
    }
    m_model->setImage(row, r.image);
    m_model->setStatus(row, fromLocal(r.statusText));
}

}  // namespace orvane::gui
