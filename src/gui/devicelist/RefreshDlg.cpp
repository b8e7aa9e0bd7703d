/*
 * Asks for the refresh interval in seconds and closes with OK only when the number lies between
 * kMinimum and kMaximum. The edit field limits what can be typed, and accept() does the final
 * check, so the caller reads the interval after exec() has returned Accepted.
 */
#include "gui/devicelist/RefreshDlg.h"

#include "core/Commands.h"
#include "gui/app/QtPrompter.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cstdio>

namespace orvane::gui {

CRefreshDlg::CRefreshDlg(DesktopContext& context, unsigned interval, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_nInterval(interval) {
    setObjectName(QString::number(IDD_REFRESH));
    setWindowTitle(tr("Refresh Device"));
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Refresh Device"), this);
    auto* grid = new QGridLayout(group);
    auto* note = new QLabel(tr("The MFP device status will be updated based on the following configuration."), group);
    note->setWordWrap(true);
    grid->addWidget(note, 0, 0, 1, 3);
    grid->addWidget(new QLabel(tr("Time Interval:"), group), 1, 0);
    m_edit = new QLineEdit(QString::number(interval), group);
    m_edit->setObjectName(QString::number(IDC_REFRESH_INTERVAL));
    // Four digits at most, so the text cannot exceed 9999 and the conversion in accept() cannot
    // overflow.
    m_edit->setMaxLength(4);
    m_edit->setAlignment(Qt::AlignRight);
    // The pattern lets digits through but also matches an empty field, which is why accept() still
    // tests the conversion.
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    grid->addWidget(m_edit, 1, 1);
    grid->addWidget(new QLabel(tr("seconds"), group), 1, 2);
    outer->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
    connect(buttons, &QDialogButtonBox::accepted, this, &CRefreshDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRefreshDlg::reject);
    outer->addWidget(buttons);
    m_edit->selectAll();
}

void CRefreshDlg::accept() {
    bool ok = false;
    const unsigned value = m_edit->text().toUInt(&ok);
    // An empty field fails the conversion and is treated like a number out of range; "0060"
    // converts to 60.
    if (!ok || value < kMinimum || value > kMaximum) {
        char text[128];
        // The string table's text is the format for the two limits; a longer result is cut to fit
        // the buffer.
        std::snprintf(text, sizeof text, strings().text(IDS_RANGE_CHECK).c_str(), kMinimum, kMaximum);
        m_ctx.prompter->message(IDS_RANGE_CHECK, text, MessageIcon::Warning, MessageButtons::Ok);
        // Selecting the text lets the next keystroke replace the rejected number.
        m_edit->setFocus();
        m_edit->selectAll();
        // Without the base class's accept() the dialog stays open and m_nInterval keeps its old
        // value.
        return;
    }
    m_nInterval = value;
    QDialog::accept();
}

}  // namespace orvane::gui
