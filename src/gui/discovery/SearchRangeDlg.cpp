#include "gui/discovery/SearchRangeDlg.h"

#include "core/Services.h"
#include "core/Commands.h"
#include "core/devicelist/StandardPrinters.h"
#include "core/printers/IdentifyPrinter.h"
#include "core/printers/PrinterDisplay.h"
#include "core/printers/PrinterReports.h"
#include "gui/app/QtPrompter.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <thread>

namespace orvane::gui {

namespace {

QString text(uint32_t id) {
    return fromLocal(strings().text(id));
}

// Each "%s" of format in turn.
std::string fill(std::string format, const std::vector<std::string>& args) {
    size_t at = 0;
    for (const std::string& a : args) {
        at = format.find("%s", at);
        if (at == std::string::npos)
            break;
        format.replace(at, 2, a);
        at += a.size();
    }
    return format;
}

constexpr int kDefaultWaitMs = 3000;
constexpr int kMaxWaitMs = 60000;

}  // namespace

CSearchRangeDlg::CSearchRangeDlg(DesktopContext& context, QWidget* parent) : QDialog(parent), m_ctx(context) {
    setObjectName(QString::number(IDD_SEARCH_RANGE));
    setWindowTitle(text(IDS_RANGE_TITLE));
    m_channel = std::make_shared<UiChannel>(this);

    m_range = new QLineEdit;
    m_range->setObjectName(QString::number(IDC_RANGE_TEXT));
    m_range->setPlaceholderText(QStringLiteral("192.168.1.0/24"));
    m_kindMfp = new QCheckBox(QStringLiteral("MFP"));
    m_kindIpp = new QCheckBox(QStringLiteral("IPP"));
    m_kindSnmp = new QCheckBox(QStringLiteral("SNMP"));
    m_kindMfp->setObjectName(QString::number(IDC_RANGE_KIND_MFP));
    m_kindIpp->setObjectName(QString::number(IDC_RANGE_KIND_IPP));
    m_kindSnmp->setObjectName(QString::number(IDC_RANGE_KIND_SNMP));
    for (QCheckBox* c : {m_kindMfp, m_kindIpp, m_kindSnmp}) {
        c->setChecked(true);
        connect(c, &QCheckBox::toggled, this, &CSearchRangeDlg::UpdateButtons);
    }
    auto* kinds = new QHBoxLayout;
    kinds->addWidget(m_kindMfp);
    kinds->addWidget(m_kindIpp);
    kinds->addWidget(m_kindSnmp);
    kinds->addStretch();
    m_limit = new QSpinBox;
    m_limit->setObjectName(QString::number(IDC_RANGE_LIMIT));
    m_limit->setRange(1, 256);
    m_limit->setValue(64);
    m_wait = new QSpinBox;
    m_wait->setObjectName(QString::number(IDC_RANGE_WAIT));
    m_wait->setRange(100, kMaxWaitMs);
    m_wait->setSingleStep(500);
    m_wait->setValue(kDefaultWaitMs);

    auto* form = new QFormLayout;
    form->addRow(text(IDS_RANGE_ADDRESSES), m_range);
    form->addRow(text(IDS_RANGE_KINDS), kinds);
    form->addRow(text(IDS_RANGE_LIMIT), m_limit);
    form->addRow(text(IDS_RANGE_WAIT), m_wait);

    m_search = new QPushButton(text(IDS_RANGE_SEARCH));
    m_search->setObjectName(QString::number(IDC_RANGE_SEARCH));
    m_search->setDefault(true);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QString::number(IDC_RANGE_PROGRESS));
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    m_progressText = new QLabel;
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(m_search);
    searchRow->addWidget(m_progress, 1);

    m_list = new QTreeWidget;
    m_list->setObjectName(QString::number(IDC_RANGE_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(5);
    m_list->setHeaderLabels({text(IDS_PROPERTY_KIND), text(61450), text(61451), text(IDS_PROPERTY_MODEL), text(61449)});
    m_list->header()->resizeSection(0, 60);
    m_list->header()->resizeSection(1, 110);
    m_list->header()->resizeSection(2, 150);
    m_list->header()->resizeSection(3, 180);
    m_list->setMinimumSize(640, 220);

    m_add = new QPushButton(text(IDS_RANGE_ADD));
    m_add->setObjectName(QString::number(IDC_RANGE_ADD));
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(m_add, QDialogButtonBox::AcceptRole);
    // Cancel stops a search that runs (what was found stays listed), else closes the window.
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QString::number(IDCANCEL));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(searchRow);
    layout->addWidget(m_progressText);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);

    connect(m_search, &QPushButton::clicked, this, &CSearchRangeDlg::OnSearch);
    connect(m_add, &QPushButton::clicked, this, &CSearchRangeDlg::OnAdd);
    connect(m_cancel, &QPushButton::clicked, this, &CSearchRangeDlg::reject);
    connect(m_list, &QTreeWidget::itemChanged, this, &CSearchRangeDlg::UpdateButtons);
    UpdateButtons();
}

CSearchRangeDlg::~CSearchRangeDlg() {
    // A search still running asks nothing more; the addresses in flight end within their bound.
    if (m_stop)
        m_stop->store(true);
    m_channel->close();
}

void CSearchRangeDlg::UpdateButtons() {
    bool checked = false;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        checked = checked || m_list->topLevelItem(i)->checkState(0) == Qt::Checked;
    m_add->setEnabled(!m_searching && checked);
    m_search->setEnabled(!m_searching && (m_kindMfp->isChecked() || m_kindIpp->isChecked() || m_kindSnmp->isChecked()));
    m_range->setEnabled(!m_searching);
}

void CSearchRangeDlg::OnSearch() {
    if (m_searching)
        return;
    AddressRange range;
    std::string why;
    if (!ParseAddressRange(toLocal(m_range->text().trimmed()), range, &why)) {
        m_ctx.prompter->message(0, why, MessageIcon::Warning, MessageButtons::Ok);
        m_range->setFocus();
        return;
    }
    std::vector<KindProbe> probes = m_testProbes;
    if (probes.empty()) {
        std::vector<std::string> kinds;
        if (m_kindMfp->isChecked())
            kinds.push_back("mfp");
        if (m_kindIpp->isChecked())
            kinds.push_back("ipp");
        if (m_kindSnmp->isChecked())
            kinds.push_back("snmp");
        probes = ProbesOfKinds(kinds, ReadSnmpCommunity(*m_ctx.settings), ReadSnmpPort(*m_ctx.settings));
    }
    m_list->clear();
    m_found.clear();
    m_searching = true;
    m_progress->setRange(0, static_cast<int>(range.size()));
    m_progress->setValue(0);
    ShowProgress(0, range.size());
    UpdateButtons();

    m_stop = std::make_shared<std::atomic<bool>>(false);
    RangeScanOptions options;
    options.limit = static_cast<unsigned>(m_limit->value());
    options.perAddressMs = m_wait->value();
    UiChannelPtr channel = m_channel;
    std::shared_ptr<std::atomic<bool>> stop = m_stop;
    std::thread([this, range, probes, options, channel, stop]() mutable {
        options.stop = stop.get();
        options.progress = [this, channel](uint64_t done, uint64_t total) {
            channel->post([this, done, total] { ShowProgress(done, total); });
        };
        std::vector<FoundPrinter> found = ScanAddressRange(range, probes, options);
        channel->post([this, found, total = range.size()] { SearchEnded(found, total); });
    }).detach();
}

void CSearchRangeDlg::ShowProgress(uint64_t done, uint64_t total) {
    if (!m_searching)
        return;
    m_progress->setValue(static_cast<int>(done));
    m_progressText->setText(
        fromLocal(fill(strings().text(IDS_RANGE_PROGRESS),
                       {std::to_string(done), std::to_string(total), std::to_string(m_found.size())})));
}

void CSearchRangeDlg::SearchEnded(const std::vector<FoundPrinter>& found, uint64_t total) {
    m_searching = false;
    m_found = found;
    const uint64_t done = m_stop && m_stop->load() ? static_cast<uint64_t>(m_progress->value()) : total;
    m_progress->setValue(static_cast<int>(done));
    m_progressText->setText(
        fromLocal(fill(strings().text(IDS_RANGE_PROGRESS),
                       {std::to_string(done), std::to_string(total), std::to_string(found.size())})));
    QSignalBlocker quiet(m_list);
    for (const FoundPrinter& f : found) {
        auto* item = new QTreeWidgetItem(m_list);
        // The printers' own texts as they are: a tree item shows plain text.
        item->setText(0, fromLocal(f.kind));
        item->setText(1, fromLocal(f.ip));
        item->setText(2, fromLocal(f.name));
        item->setText(3, fromLocal(f.model));
        item->setText(4, fromLocal(f.mac));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    UpdateButtons();
    emit searchFinished();
}

void CSearchRangeDlg::OnCancelSearch() {
    if (m_stop)
        m_stop->store(true);
}

void CSearchRangeDlg::reject() {
    // Cancel while searching stops the search and keeps the window with what was found so far.
    if (m_searching) {
        OnCancelSearch();
        return;
    }
    QDialog::reject();
}

void CSearchRangeDlg::OnAdd() {
    if (m_searching)
        return;
    m_chosen.clear();
    for (int i = 0; i < m_list->topLevelItemCount() && static_cast<size_t>(i) < m_found.size(); ++i) {
        if (m_list->topLevelItem(i)->checkState(0) != Qt::Checked)
            continue;
        const FoundPrinter& f = m_found[static_cast<size_t>(i)];
        const std::optional<DeviceKind> kind = ParseDeviceKind(f.kind);
        if (!kind)
            continue;
        if (*kind == DeviceKind::Mfp) {
            m_chosen.push_back(std::make_shared<CCorvid>(f.name, f.ip, f.mac));
            continue;
        }
        // A standard printer is kept with the access it answered to.
        StandardPrinterEntry e;
        e.ip = f.ip;
        e.kind = *kind;
        e.name = !f.name.empty() ? f.name : !f.model.empty() ? f.model : f.ip;
        e.model = f.model;
        e.mac = f.mac;
        if (*kind == DeviceKind::Ipp) {
            e.uri = f.uri.rfind("ipp", 0) == 0 ? f.uri : DefaultIppUri(f.ip);
        } else {
            e.snmp.version = "2c";
            e.snmp.port = ReadSnmpPort(*m_ctx.settings);
            e.snmp.community.clear = SecretText(ReadSnmpCommunity(*m_ctx.settings));
        }
        m_chosen.push_back(StandardPrinterRecord(e));
    }
    accept();
}

}  // namespace orvane::gui
