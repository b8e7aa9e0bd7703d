/*
 * Shows the mail client's contacts in a list and returns the indexes of those the user picks. Pick
 * is the entry point: it runs the dialog and copies Picked() into the caller's array. Each list
 * item carries its contact's index, the search box only hides items, and the list's own selection
 * is the single record of what is picked, from which the count and the OK button are refreshed.
 */
#include "gui/mailimport/MailPickerDlg.h"

#include "core/Commands.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvane::gui {

namespace {
// The contacts' texts are UTF-8 (vCard and Thunderbird books keep them so).
QString utf8(const char* text) { return text ? QString::fromUtf8(text) : QString(); }
}  // namespace

CMailPickerDlg::CMailPickerDlg(const MAILBOOK_Contact* contacts, int count, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("mailPicker"));
    setWindowTitle(QStringLiteral("Select Names"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("&Search:"), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("mailPickerSearch"));
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(QStringLiteral("Name or e-mail address"));
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("mailPickerList"));
    m_list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("E-mail Address"), QStringLiteral("Address Book")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSortingEnabled(false);
    for (int i = 0; i < count; ++i) {
        auto* item = new QTreeWidgetItem({utf8(contacts[i].name), utf8(contacts[i].email), utf8(contacts[i].book)});
        // The index into contacts travels with the item, and Picked returns it, so the result does
        // not depend on the item's place in the list.
        item->setData(0, Qt::UserRole, i);
        m_list->addTopLevelItem(item);
    }
    m_list->header()->resizeSection(0, 200);
    m_list->header()->resizeSection(1, 220);
    layout->addWidget(m_list);

    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    m_count->setObjectName(QStringLiteral("mailPickerCount"));
    layout->addWidget(m_count);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The list handles Ctrl+A itself and sees the key before the dialog would, so it has to be
    // caught by a filter on the list.
    m_list->installEventFilter(this);
    connect(m_search, &QLineEdit::textChanged, this, &CMailPickerDlg::Filter);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CMailPickerDlg::UpdateCount);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // A double click with Ctrl held can leave the entry unselected; selecting it again makes
        // sure it is among the picks.
        item->setSelected(true);
        accept();
    });
    // No selection signal has come yet, so this sets the first count and disables OK.
    UpdateCount();
    resize(600, 420);
    m_search->setFocus();
}

// Hiding does not deselect: an entry picked before the search was narrowed is still counted and
// still returned. The address book column is not searched. Spaces around the text are ignored, so
// " ann " finds "Joanne", and blank text shows everything.
void CMailPickerDlg::Filter(const QString& text) {
    const QString t = text.trimmed();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        const bool shown = t.isEmpty() || item->text(0).contains(t, Qt::CaseInsensitive) ||
                           item->text(1).contains(t, Qt::CaseInsensitive);
        item->setHidden(!shown);
    }
}

void CMailPickerDlg::SelectShown() {
    // Cleared first, so that picks the search now hides are dropped and exactly the shown entries
    // remain.
    m_list->clearSelection();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (!m_list->topLevelItem(i)->isHidden())
            m_list->topLevelItem(i)->setSelected(true);
}

// Ctrl+A picks the entries the search shows, not those it hides.
bool CMailPickerDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
        SelectShown();
        // Returning true keeps the key from the list, whose own select-all would otherwise run
        // too.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CMailPickerDlg::UpdateCount() {
    const int n = static_cast<int>(Picked().size());
    m_count->setText(n == 1 ? QStringLiteral("1 entry picked") : QStringLiteral("%1 entries picked").arg(n));
    m_ok->setEnabled(n > 0);
}

std::vector<int> CMailPickerDlg::Picked() const {
    std::vector<int> out;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->isSelected())
            out.push_back(m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return out;
}

int CMailPickerDlg::Pick(void* context, uintptr_t, const MAILBOOK_Contact* contacts, int count, int* picks,
                         int capacity) {
    // The context was given to MAILBOOK_SetPicker as a QWidget*, and must be, since a void* can
    // only be cast back to the type it came from.
    CMailPickerDlg dlg(contacts, count, static_cast<QWidget*>(context));
    if (dlg.exec() != QDialog::Accepted)
        return -1;
    // Picks beyond capacity are dropped, and n counts those written: five picks with a capacity of
    // three return 3.
    int n = 0;
    for (int index : dlg.Picked())
        if (n < capacity)
            picks[n++] = index;
    return n;
}

}  // namespace orvane::gui
