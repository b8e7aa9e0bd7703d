#include "gui/discovery/SearchDevicesDlg.h"

#include "core/Commands.h"
#include "core/devicelist/TessaryDoc.h"
#include "core/devicelist/ViewRules.h"
#include "core/discovery/AddFoundDevices.h"
#include "gui/app/QtPrompter.h"
#include "gui/app/RunOffThread.h"
#include "gui/devicelist/TessaryView.h"
#include "gui/discovery/NetworkSettingDlg.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace orvane::gui {

namespace {

QString text(uint32_t id) { return fromLocal(strings().text(id)); }

QPushButton* button(uint32_t id, const QString& label, QWidget* parent) {
    auto* b = new QPushButton(label, parent);
    b->setObjectName(QString::number(id));
    // Without this a focused button would become the dialog's default; Enter stays with the one
    // button set as default, Add.
    b->setAutoDefault(false);
    return b;
}

// The columns' widths are those of the system's small dialog font; with a larger font a
// column is as wide as its widest text (so a MAC address is never cut).
struct Column {
    uint32_t heading;
    int width;
    const char* widest;
};
// The order has to match FillList, which passes IP, MAC, gateway and mask in the same sequence.
constexpr std::array<Column, 4> kColumns = {{{IDS_COLUMN_IP_ADDRESS, 95, "255.255.255.255"},
                                             {IDS_COLUMN_MAC_ADDRESS, 110, "DD DD DD DD DD DD"},
                                             {IDS_COLUMN_GATEWAY, 95, "255.255.255.255"},
                                             {IDS_COLUMN_SUBNET_MASK, 95, "255.255.255.255"}}};

}  // namespace

CSearchDevicesDlg::CSearchDevicesDlg(DesktopContext& context, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_model(*context.wirescan, *context.prompter, context.installFolder) {
    setObjectName(QString::number(IDD_SEARCH_DEVICES));
    setWindowTitle(tr("Search All Devices"));
    // The module's calls block for the search time (or the confirmation of a change): they run
    // on a thread of their own, with the wait cursor, while this window keeps painting.
    m_model.setModuleCallRunner([](const std::function<void()>& calls) { RunOffThread(calls); });

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(tr("Network &Adapter:"), this);
    m_adapterBox = new QComboBox(this);
    m_adapterBox->setObjectName(QString::number(IDC_SEARCH_ADAPTER));
    m_adapterBox->setEditable(false);
    m_adapterBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_adapterBox->setMinimumContentsLength(24);
    label->setBuddy(m_adapterBox);
    m_search = button(IDC_SEARCH_SEARCH, tr("&Search"), this);
    top->addWidget(label);
    top->addWidget(m_adapterBox, 1);
    top->addWidget(m_search);
    layout->addLayout(top);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(IDC_SEARCH_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setColumnCount(static_cast<int>(kColumns.size()));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionsMovable(false);
    int listWidth = 0;
    for (int c = 0; c < static_cast<int>(kColumns.size()); ++c) {
        const Column& col = kColumns[static_cast<size_t>(c)];
        const QString heading = text(col.heading);
        m_list->headerItem()->setText(c, heading);
        m_list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
        // The 16 pixels are added to the wider of sample and heading. With a shorter heading, a
        // sample of 90 gives 106, which beats a base width of 95; a sample of 70 gives 86, and the
        // 95 stays.
        const int needed = std::max(m_list->fontMetrics().horizontalAdvance(QString::fromLatin1(col.widest)),
                                    m_list->header()->fontMetrics().horizontalAdvance(heading)) +
                           16;
        const int width = std::max(col.width, needed);
        m_list->header()->resizeSection(c, width);
        listWidth += width;
    }
    m_list->setMinimumWidth(listWidth + 2 * m_list->frameWidth() + 4);
    layout->addWidget(m_list, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto* bottom = new QHBoxLayout;
    m_changeIP = button(IDC_SEARCH_CHANGE_IP, tr("&Change IP..."), this);
    m_add = button(IDOK, tr("Add"), this);
    m_add->setDefault(true);
    m_cancel = button(IDCANCEL, tr("Cancel"), this);
    bottom->addWidget(m_changeIP);
    bottom->addStretch(1);
    bottom->addWidget(m_add);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);

    connect(m_search, &QPushButton::clicked, this, &CSearchDevicesDlg::OnSearch);
    connect(m_changeIP, &QPushButton::clicked, this, &CSearchDevicesDlg::OnChangeIP);
    connect(m_add, &QPushButton::clicked, this, &CSearchDevicesDlg::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CSearchDevicesDlg::reject);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CSearchDevicesDlg::UpdateButtons);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });

    // After a failed open the dialog still appears, but the box stays empty and its index is -1,
    // which OnSearch then passes on.
    if (m_model.open()) {
        for (const AdapterRecord& a : m_model.adapters())
            m_adapterBox->addItem(fromLocal(a.name));
        // Must follow the additions: an index the box does not hold yet would leave it with no
        // choice.
        m_adapterBox->setCurrentIndex(m_model.preselectedAdapter());
    }
    UpdateButtons();
}

QPushButton* CSearchDevicesDlg::Button(uint32_t id) const {
    switch (id) {
    case IDC_SEARCH_SEARCH: return m_search;
    case IDC_SEARCH_CHANGE_IP: return m_changeIP;
    case IDOK: return m_add;
    case IDCANCEL: return m_cancel;
    default: return nullptr;
    }
}

// Asking for column 0 gives one index per selected row. Qt promises no order for them, so they are
// sorted: rows picked as 4, then 1, come back as 1, 4.
std::vector<size_t> CSearchDevicesDlg::SelectedRows() const {
    std::vector<size_t> rows;
    for (const QModelIndex& i : m_list->selectionModel()->selectedRows(0))
        rows.push_back(static_cast<size_t>(i.row()));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Returns early during a call because SetBusy then holds the buttons; a selection change must not
// enable them again.
void CSearchDevicesDlg::UpdateButtons() {
    if (m_busy)
        return;
    const SelectionButtons b = ButtonsForSelection(SelectedRows().size());
    m_changeIP->setEnabled(b.changeIP);
    m_add->setEnabled(b.add);
}

// Ending the busy state enables each button passed, whatever the selection is, so callers run
// UpdateButtons afterwards.
void CSearchDevicesDlg::SetBusy(bool busy, std::initializer_list<QPushButton*> buttons) {
    m_busy = busy;
    for (QPushButton* b : buttons)
        b->setEnabled(!busy);
}

// Clearing also drops the selection. Each new item is appended to m_list, which owns it, in the
// order of the model's rows; this keeps row numbers valid as model indexes.
void CSearchDevicesDlg::FillList() {
    m_list->clear();
    for (const FoundRow& r : m_model.rows()) {
        auto* item = new QTreeWidgetItem(m_list, {fromLocal(r.ip), fromLocal(r.mac), fromLocal(r.gateway), fromLocal(r.mask)});
        for (int c = 0; c < static_cast<int>(kColumns.size()); ++c)
            item->setTextAlignment(c, Qt::AlignCenter);
    }
}

// Add and Change IP are not disabled here; m_busy alone makes their handlers return during the
// search. A failed search leaves the old rows showing.
void CSearchDevicesDlg::OnSearch() {
    if (m_busy)
        return;
    SetBusy(true, {m_search, m_cancel});
    if (m_model.search(m_adapterBox->currentIndex()))
        FillList();
    SetBusy(false, {m_search, m_cancel});
    // Disabling the button may have taken the focus away, and a disabled button cannot take it
    // back, so this waits for SetBusy.
    m_search->setFocus();
    // Needed although the selection signal is connected: the refill happened while busy, when
    // UpdateButtons ignores that signal.
    UpdateButtons();
}

void CSearchDevicesDlg::OnChangeIP() {
    const std::vector<size_t> rows = SelectedRows();
    if (m_busy || rows.size() != 1)
        return;
    const size_t row = rows.front();
    CNetworkSettingDlg settingDlg(m_ctx, m_model.networkSettingFor(row), this);
    if (settingDlg.exec() != QDialog::Accepted)
        return;
    SetBusy(true, {m_changeIP, m_search, m_add, m_cancel});
    if (m_model.changeAddress(row, settingDlg.Setting()))
        FillList();
    SetBusy(false, {m_changeIP, m_search, m_add, m_cancel});
    // The selection decides again at once (the changed row has left the list).
    UpdateButtons();
    if (m_changeIP->isEnabled())
        m_changeIP->setFocus();
    else
        m_list->setFocus();
}

void CSearchDevicesDlg::accept() {
    if (m_busy)
        return;
    m_addedAddresses = m_model.addressesToAdd(SelectedRows());
    QDialog::accept();
}

// QDialog's close event also comes through here and is ignored if the window stays visible, so the
// close box cannot end the dialog during a call either.
void CSearchDevicesDlg::reject() {
    if (!m_busy)
        QDialog::reject();
}

// ---- command 32801 --------------------------------------------------------------------------------

namespace {

// The document and the view as the adds reach them.
class ViewDeviceTarget final : public FoundDeviceTarget {
public:
    ViewDeviceTarget(CTessaryDoc& doc, CTessaryView& view) : m_doc(doc), m_view(view) {}
    bool isListed(const std::string& ip) const override { return m_view.FindRecordByIP(ip) != nullptr; }
    // Document and view share one record through the shared pointer. The count is read after the
    // append, so it includes the new device.
    size_t appendDevice(const std::string& name, const std::string& ip, const std::string& mac) override {
        auto record = std::make_shared<CCorvid>(name, ip, mac);
        m_doc.Append(record);
        m_view.InsertDeviceItem(record, IMAGE_ONLINE);
        return m_doc.Count();
    }
    void appendDeviceMenus(const std::string& label, size_t k) override {
        m_view.AppendDeviceMenus(label, static_cast<int>(k));
    }

private:
    CTessaryDoc& m_doc;
    CTessaryView& m_view;
};

}  // namespace

void SearchAllDevices(DesktopContext& context, CTessaryDoc& document, CTessaryView& view, QWidget* parent) {
    std::vector<std::string> addresses;
    {
        CSearchDevicesDlg dlg(context, parent);
        if (dlg.exec() != QDialog::Accepted)
            return;
        addresses = dlg.AddedAddresses();
    }
    const DeviceCalls calls = context.calls;
    // A device that does not answer costs the connect time-out: asked off this thread, the
    // main window keeps painting meanwhile.
    DeviceInfoQuery query = [&calls](const std::string& ip, std::string& name, std::string& mac) {
        return RunOffThread([&] { return calls.getDeviceInfo(ip, mac, name); }, WaitingForDeviceText(ip));
    };
    ViewDeviceTarget target(document, view);
    AddFoundDevices(addresses, target, *context.prompter, query);
    view.UpdateDeviceMenuState();
}

}  // namespace orvane::gui
