/*
 * Lists the saved backups of one device and writes the selected one back to it. Choosing a device
 * runs Reload, which fills m_backups and the tree in the same order; Selected turns the tree's row
 * back into an entry of m_backups, and OnSelectionChanged sets the detail line and the buttons
 * from it. The rows and m_backups must therefore change together, and a pointer from Selected
 * holds only until the next Reload. OnRestore works on copies of the backup and the context,
 * reports the outcome and reloads the list.
 */
#include "gui/backup/RestoreBackupDlg.h"

#include "core/Commands.h"
#include "gui/app/QtPrompter.h"
#include "gui/app/RunOffThread.h"
#include "gui/session/BookSession.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <atomic>

namespace orvane::gui {

namespace {

// The order must match the header labels set in the constructor. ColumnCount is no column but the
// bound of the loops in Reload.
enum Column { TimeColumn, KindColumn, OperationColumn, HoldsColumn, FileColumn, ColumnCount };

// The desktop's Prompter for one restore, noting whether a failure was already shown (by the
// session windows or the core), so that the outcome does not repeat the reason.
class NotingPrompter : public Prompter {
public:
    explicit NotingPrompter(Prompter& inner) : m_inner(inner) {}
    MessageAnswer message(uint32_t stringId, const std::string& text, MessageIcon icon,
                          MessageButtons buttons) override {
        // Questions and information pass through unmarked, so the confirmation asked at the start
        // of a restore does not count as a failure already shown.
        if (icon == MessageIcon::Error || icon == MessageIcon::Warning)
            m_failureShown = true;
        return m_inner.message(stringId, text, icon, buttons);
    }
    std::optional<std::string> chooseFile(const FileChoice& choice) override { return m_inner.chooseFile(choice); }
    bool failureShown() const { return m_failureShown; }

private:
    Prompter& m_inner;
    std::atomic<bool> m_failureShown{false};  // the copier profile's restore runs off this thread
};

// The save's time in the user's own time zone.
QString localTime(const BackupInfo& b) {
    // timeMs counts milliseconds from the epoch in UTC: 0 reads 1970-01-01 01:00:00 for a user one
    // hour ahead of UTC.
    return QDateTime::fromMSecsSinceEpoch(b.timeMs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The page OnRestore opens after a success. Null means that the kind has no page, as for the
// colour profile, and the caller must test for it.
const char* pageOf(BackupKind kind) {
    switch (kind) {
    case BackupKind::AddressBook: return ADDRESS_BOOK_PAGE;
    case BackupKind::PhoneBook: return PHONE_BOOK_PAGE;
    case BackupKind::Profiles: return PROFILES_PAGE;
    case BackupKind::ColourProfile: return nullptr;
    }
    return nullptr;
}

// The separator depends on whether anything has been written yet, not on the index: "a", "b" gives
// two lines, while an empty first string followed by "a" gives just "a". An empty vector gives an
// empty string.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "" : "\n") + l;
    return out;
}

}  // namespace

const char* BackupKindTitle(BackupKind kind) {
    switch (kind) {
    case BackupKind::AddressBook: return "Address book";
    case BackupKind::PhoneBook: return "Phone book";
    case BackupKind::Profiles: return "Scan-to profiles";
    case BackupKind::ColourProfile: return "Copier colour profile";
    }
    return "";
}

const char* BackupKindPhrase(BackupKind kind) {
    switch (kind) {
    case BackupKind::AddressBook: return "the address book";
    case BackupKind::PhoneBook: return "the phone book";
    case BackupKind::Profiles: return "the scan-to profiles";
    case BackupKind::ColourProfile: return "the copier colour profile";
    }
    return "";
}

// Looks the code up in a fixed table. Imports of different books share a title, because the list's
// Kind column already tells them apart.
std::string BackupOperationTitle(const std::string& operation) {
    static const std::pair<const char*, const char*> titles[] = {
        {backup_op::ADDRESS_BOOK_IMPORT, "Import from a file"},
        {backup_op::ADDRESS_BOOK_COPY, "Import from another device"},
        {backup_op::LDAP_IMPORT, "Import from LDAP"},
        {backup_op::MAIL_IMPORT, "Import from the mail client"},
        {backup_op::PHONE_BOOK_IMPORT, "Import from a file"},
        {backup_op::PHONE_BOOK_COPY, "Import from another device"},
        {backup_op::PROFILES_IMPORT, "Import from a file"},
        {backup_op::PROFILES_COPY, "Import from another device"},
        {backup_op::COLOUR_UPLOAD, "Colour profile update"},
        {backup_op::RESTORE, "Restore"},
    };
    for (const auto& [op, title] : titles)
        if (operation == op)
            return title;
    // A code without a title is shown as it stands, so a row never has an empty operation unless
    // the backup itself names none.
    return operation;
}

std::string BackupDetailText(const BackupInfo& backup) {
    // For an unreadable backup the summary holds the reason, not the contents, so it is worded as
    // one here.
    if (!backup.readable)
        return "This backup cannot be restored: " + backup.summary + ".";
    // A summary of "12 entries" is added after the time as ": 12 entries"; the colour profile's
    // line goes without its summary.
    std::string holds = backup.kind == BackupKind::ColourProfile ? std::string() : ": " + backup.summary;
    return std::string("Restores ") + BackupKindPhrase(backup.kind) + " as saved on " + toLocal(localTime(backup)) +
           holds + ". What the device holds now is saved as a backup first.";
}

// Builds the window in an order that matters: the device box is filled before its signal is
// connected, and Reload runs last, when the list, the detail line and the buttons it touches
// exist. The context is kept by reference and must outlive the dialog.
CRestoreBackupDlg::CRestoreBackupDlg(DesktopContext& context, std::vector<RestoreDevice> devices,
                                     const std::string& deviceIP, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_devices(std::move(devices)) {
    setObjectName(QString::number(IDD_RESTORE_BACKUP));
    setWindowTitle(QStringLiteral("Restore from Backup"));

    auto* layout = new QVBoxLayout(this);
    auto* deviceRow = new QHBoxLayout;
    auto* deviceLabel = new QLabel(QStringLiteral("&Device:"), this);
    m_device = new QComboBox(this);
    m_device->setObjectName(QString::number(IDC_RESTORE_DEVICE));
    deviceLabel->setBuddy(m_device);
    // Stays 0, the first device, when deviceIP is empty or matches none. The loop does not stop at
    // a match, so of two entries with the same address the later is preselected.
    int preselected = 0;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const RestoreDevice& d = m_devices[i];
        // Items are added in the order of m_devices, so the box's index is also the index DeviceIP
        // uses there. A device without a name is shown by its address alone.
        m_device->addItem(fromLocal(d.name.empty() ? d.ip : d.name + " (" + d.ip + ")"), fromLocal(d.ip));
        if (d.ip == deviceIP)
            preselected = static_cast<int>(i);
    }
    m_device->setCurrentIndex(m_devices.empty() ? -1 : preselected);
    deviceRow->addWidget(deviceLabel);
    deviceRow->addWidget(m_device, 1);
    layout->addLayout(deviceRow);

    layout->addWidget(new QLabel(QStringLiteral("Backups of the device, newest first:"), this));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QString::number(IDC_RESTORE_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Kind"), QStringLiteral("Operation"),
                             QStringLiteral("Holds"), QStringLiteral("File Name")});
    m_list->setMinimumSize(880, 220);
    layout->addWidget(m_list, 1);

    m_detail = new QLabel(this);
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setObjectName(QString::number(IDC_RESTORE_DETAIL));
    m_detail->setWordWrap(true);
    // Room for two lines from the start, so that going from a short hint to a wrapped detail text
    // does not resize the list above.
    m_detail->setMinimumHeight(m_detail->fontMetrics().lineSpacing() * 2);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_detail);

    auto* buttons = new QHBoxLayout;
    m_restore = new QPushButton(QStringLiteral("&Restore"), this);
    m_restore->setObjectName(QString::number(IDC_RESTORE_RESTORE));
    m_openFolder = new QPushButton(QStringLiteral("Open &Folder"), this);
    m_openFolder->setObjectName(QString::number(IDC_RESTORE_OPEN_FOLDER));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QString::number(IDCANCEL));
    buttons->addWidget(m_restore);
    buttons->addWidget(m_openFolder);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Without this a button becomes the default when it takes the focus. Close stays the default,
    // so Enter does not readily start a restore.
    m_restore->setAutoDefault(false);
    m_openFolder->setAutoDefault(false);
    close->setDefault(true);

    // Connected only now: adding the first item to an empty box already changes its index, and
    // Reload would then have used m_list before it was created.
    connect(m_device, &QComboBox::currentIndexChanged, this, [this] { Reload(); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CRestoreBackupDlg::OnSelectionChanged);
    connect(m_restore, &QPushButton::clicked, this, &CRestoreBackupDlg::OnRestore);
    connect(m_openFolder, &QPushButton::clicked, this, &CRestoreBackupDlg::OnOpenFolder);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    Reload();
}

std::string CRestoreBackupDlg::DeviceIP() const {
    const int i = m_device->currentIndex();
    // An index of -1, which an empty box has, gives an empty address; callers take that as "no
    // device".
    return i < 0 || static_cast<size_t>(i) >= m_devices.size() ? std::string() : m_devices[static_cast<size_t>(i)].ip;
}

// The selected backup's folder; without a selection the first of the device's folders (its
// MAC's, its address's) that exists.
std::string CRestoreBackupDlg::DeviceFolder() const {
    if (const BackupInfo* b = Selected())
        return QFileInfo(QString::fromStdString(b->path)).absolutePath().toStdString();
    const std::string ip = DeviceIP();
    // The context may come without a backup store; an empty result then keeps Open Folder
    // disabled.
    if (!m_ctx.backups || ip.empty())
        return {};
    for (const std::string& name : m_ctx.backups->deviceFolderNames(ip)) {
        const std::string folder = m_ctx.backups->root() + "/" + name;
        if (QFileInfo(QString::fromStdString(folder)).isDir())
            return folder;
    }
    return {};
}

void CRestoreBackupDlg::Reload() {
    const std::string ip = DeviceIP();
    // Without a store or a device the list is emptied rather than left showing the previous
    // device's backups.
    m_backups = m_ctx.backups && !ip.empty() ? m_ctx.backups->list(ip) : std::vector<BackupInfo>{};
    {
        // Clearing the tree can emit itemSelectionChanged while m_backups is already the new list
        // and the rows are still the old ones. The signal is held back and OnSelectionChanged
        // called once at the end instead.
        QSignalBlocker block(m_list);
        m_list->clear();
        for (const BackupInfo& b : m_backups) {
            // The constructor appends the item to the tree, which owns it. Row n is thus
            // m_backups[n]; sorting the tree would break that and make Selected return the wrong
            // backup.
            auto* item = new QTreeWidgetItem(m_list);
            item->setText(TimeColumn, localTime(b));
            item->setText(KindColumn, QString::fromLatin1(BackupKindTitle(b.kind)));
            item->setText(OperationColumn, fromLocal(BackupOperationTitle(b.operation)));
            item->setText(HoldsColumn, fromLocal(b.summary));
            item->setText(FileColumn, fromLocal(b.fileName));
            item->setToolTip(FileColumn, PlainToolTip(fromLocal(b.path)));
            // Greyed but still selectable, so that the detail line can give the reason;
            // OnSelectionChanged keeps Restore disabled for it.
            if (!b.readable)
                for (int c = 0; c < ColumnCount; ++c)
                    item->setForeground(c, palette().brush(QPalette::Disabled, QPalette::Text));
        }
        // The last column is left out because a tree's header stretches its last section to the
        // remaining width.
        for (int c = 0; c < ColumnCount - 1; ++c)
            m_list->resizeColumnToContents(c);
    }
    OnSelectionChanged();
}

// Returns a pointer into m_backups, or null without a selection. Reload replaces the vector, so
// the pointer must not be kept across it.
const BackupInfo* CRestoreBackupDlg::Selected() const {
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() != 1)
        return nullptr;
    const int row = m_list->indexOfTopLevelItem(selected.front());
    return row < 0 || static_cast<size_t>(row) >= m_backups.size() ? nullptr : &m_backups[static_cast<size_t>(row)];
}

void CRestoreBackupDlg::OnSelectionChanged() {
    const BackupInfo* b = Selected();
    if (b)
        m_detail->setText(fromLocal(BackupDetailText(*b)));
    else if (m_backups.empty())
        m_detail->setText(DeviceIP().empty() ? QStringLiteral("There is no device in the list.")
                                             : QStringLiteral("No backup of this device has been saved yet."));
    else
        m_detail->setText(QStringLiteral("Select the backup to restore."));
    m_restore->setEnabled(b && b->readable);
    // Does not depend on a selection: with none, DeviceFolder falls back to a folder of the
    // device, so the button can work even when no backup is listed.
    m_openFolder->setEnabled(static_cast<bool>(m_ctx.openUrl) && !DeviceFolder().empty());
}

void CRestoreBackupDlg::OnRestore() {
    const BackupInfo* selected = Selected();
    const std::string ip = DeviceIP();
    if (!selected || !selected->readable || ip.empty() || !m_ctx.backups)
        return;
    // Copied because the Reload below replaces m_backups, which would leave the pointer dangling
    // while the backup's kind is still needed.
    const BackupInfo backup = *selected;

    // The run's messages, the session windows' among them, come through the noting Prompter.
    NotingPrompter noting(*m_ctx.prompter);
    // Only this copy gets the noting Prompter; m_ctx keeps its own. The order of declaration
    // matters too: books is destroyed before the context it was built from, and that before the
    // Prompter it points to.
    DesktopContext restoreContext = m_ctx;
    restoreContext.prompter = &noting;
    DesktopBookServices books(restoreContext);
    const BookServices& services = books.services();

    // Any answer but Yes leaves before RestoreBackup is called.
    if (services.show(IDS_RESTORE_CONFIRM, MessageIcon::Question, MessageButtons::YesNo,
                      {BackupKindPhrase(backup.kind), ip, toLocal(localTime(backup))}) != MessageAnswer::Yes)
        return;

    // The books' sessions run behind their windows on this thread; the copier profile's
    // transfers block, so they run off it as the colour tool's do.
    RestoreResult result = backup.kind == BackupKind::ColourProfile
                               ? RunOffThread([&] { return RestoreBackup(ip, backup, services); },
                                              WaitingForDeviceText(ip))
                               : RestoreBackup(ip, backup, services);
    // A success is always reported. A failure gets a message here only if no warning or error was
    // shown during the run; otherwise the user would read the same reason twice.
    if (result.ok)
        services.show(IDS_RESTORE_DONE, MessageIcon::Information, MessageButtons::Ok, {ip, joinLines(result.lines)});
    else if (!noting.failureShown())
        services.show(IDS_RESTORE_FAILED, MessageIcon::Error, MessageButtons::Ok, {ip, result.message});

    // Also after a failure, since the run may have saved a backup of the device's present state
    // before it failed.
    Reload();
    if (result.ok)
        if (const char* page = pageOf(backup.kind))
            OpenBookPage(m_ctx, ip, page);
}

void CRestoreBackupDlg::OnOpenFolder() {
    const std::string folder = DeviceFolder();
    // Asked again at the click, as the folder may have gone since the button was enabled.
    if (!folder.empty() && m_ctx.openUrl)
        m_ctx.openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

// Blocks until the window is closed; the dialog lives on the stack, so nothing of it remains
// afterwards.
void OnRestoreBackup(DesktopContext& context, std::vector<RestoreDevice> devices, const std::string& deviceIP,
                     QWidget* parent) {
    CRestoreBackupDlg dlg(context, std::move(devices), deviceIP, parent);
    dlg.exec();
}

}  // namespace orvane::gui
