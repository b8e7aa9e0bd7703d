/*
 * Drives an import window from loading to writing. A posted message loads the source once the
 * window shows; each change of selection then asks the subclass for its plan and sets the OK
 * button; OK passes the same rows to the subclass's Write and closes the window. The writing flag
 * is the guard they share: while it is set, OK, Cancel and loading do nothing.
 */
#include "gui/addressbook/BookImportDlg.h"

#include "core/app/BookResources.h"
#include "gui/app/WindowMessage.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane::gui {

CBookImportDlg::CBookImportDlg(uint32_t dialogId, const QString& title, uint32_t labelId, const QString& labelText,
                               uint32_t nameId, const QString& name, CBookRowList* list, QWidget* parent)
    : QDialog(parent), m_list(list) {
    setObjectName(QString::number(dialogId));
    setWindowTitle(title);
    setSizeGripEnabled(true);
    auto* outer = new QVBoxLayout(this);
    auto* line = new QGridLayout;
    m_label = new QLabel(labelText, this);
    m_label->setTextFormat(Qt::PlainText);
    if (labelId)
        m_label->setObjectName(QString::number(labelId));
    m_name = new QLabel(name, this);
    m_name->setTextFormat(Qt::PlainText);  // a device's or a file's name
    m_name->setObjectName(QString::number(nameId));
    m_name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(m_label, 0, 0);
    line->addWidget(m_name, 0, 1);
    line->setColumnStretch(1, 1);
    outer->addLayout(line);
    m_list->setParent(this);
    outer->addWidget(m_list, 1);
    m_plan = new CWritePlanText(this);
    outer->addWidget(m_plan);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QString::number(IDOK));
    m_cancel = buttons->button(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QString::number(IDCANCEL));
    connect(buttons, &QDialogButtonBox::accepted, this, &CBookImportDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBookImportDlg::reject);
    outer->addWidget(buttons);
    // No row is selected at the start, so OK waits for the first selection.
    m_ok->setEnabled(false);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CBookImportDlg::OnSelectionChanged);
}

// With selection off, no selection signal comes to enable OK, so OnSelectionChanged has to be
// called once the rows are in.
void CBookImportDlg::SetWholeSource() {
    m_wholeSource = true;
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Nothing to pick in the list: the keyboard goes to the buttons, and no row looks chosen.
    m_list->setFocusPolicy(Qt::NoFocus);
}

std::vector<size_t> CBookImportDlg::RowsToWrite() const {
    if (!m_wholeSource)
        return m_list->SelectedRows();
    // Positions 0 to count - 1, the same form SelectedRows gives.
    std::vector<size_t> rows(static_cast<size_t>(m_list->topLevelItemCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = i;
    return rows;
}

void CBookImportDlg::OnSelectionChanged() {
    const std::vector<size_t> selected = RowsToWrite();
    // A selection change during a write must not bring OK back.
    m_ok->setEnabled(!selected.empty() && !m_writing);
    m_plan->SetLines(selected.empty() ? std::vector<std::string>{} : DescribeWrite(selected));
}

// Write can run an event loop of its own, so the flag is set before it and turns away a second OK.
// Write returns nothing: the window closes as accepted whatever came of it, which is why the
// buttons are not enabled again.
void CBookImportDlg::accept() {
    const std::vector<size_t> selected = RowsToWrite();
    if (m_writing || selected.empty())
        return;
    // The write takes session windows and pauses: nothing of this window is used meanwhile.
    m_writing = true;
    m_ok->setEnabled(false);
    m_cancel->setEnabled(false);
    m_list->setEnabled(false);
    Write(selected);
    m_writing = false;
    QDialog::accept();
}

// Esc and the close box come here too; during a write they are ignored, so the window stays until
// Write returns.
void CBookImportDlg::reject() {
    if (!m_writing)
        QDialog::reject();
}

// Posted rather than called, so it can be asked for before exec() and is handled while the window
// is up.
void CBookImportDlg::LoadWhenIdle() { PostWhenIdle(this, WM_LOAD_BOOK_SOURCE); }

bool CBookImportDlg::event(QEvent* event) {
    if (event->type() == WindowMessageEvent::eventType()) {
        // A window that has closed meanwhile loads nothing.
        if (static_cast<WindowMessageEvent*>(event)->message == WM_LOAD_BOOK_SOURCE && isVisible() && !m_writing) {
            // LoadSource may close the window through reject(); the signal follows even then.
            LoadSource();
            emit sourceLoaded();
        }
        // Messages with other numbers end here too, without effect.
        return true;
    }
    return QDialog::event(event);
}

}  // namespace orvane::gui
