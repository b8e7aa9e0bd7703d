/*
 * Builds the About box on a four-row grid: version, warning, licence text and the OK button, with
 * the icon at the left of the first two. The texts come from the string resources and are
 * converted for Qt by fromLocal. The dialog is the parent of its widgets and deletes them with
 * itself.
 */
#include "gui/app/AboutDlg.h"

#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "gui/app/Icons.h"
#include "gui/app/QtPrompter.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orvane::gui {

std::string GetProductVersionText() { return ORVANE_VERSION; }

CAboutDlg::CAboutDlg(const std::string& productVersion, QWidget* parent) : QDialog(parent) {
    // Object names carry the resource numbers, by which the dialog and its parts can be found.
    setObjectName(QString::number(IDD_ABOUTBOX));
    setWindowTitle(tr("About Orvane"));
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(IconByNumber(IDR_MAINFRAME).pixmap(48, 48));
    // Spans rows 0 and 1; the licence and the buttons below span both columns instead.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    auto* version = new QLabel(fromLocal(AboutVersionLine(strings(), productVersion)), this);
    version->setObjectName(QString::number(IDC_ABOUT_VERSION));
    // A copy is changed and set back, since font() gives no access to the label's own.
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    grid->addWidget(version, 0, 1);
    auto* warning = new QLabel(fromLocal(strings().text(IDS_ABOUT_WARNING)), this);
    warning->setObjectName(QString::number(IDC_ABOUT_WARNING));
    warning->setWordWrap(true);
    grid->addWidget(warning, 1, 1);
    auto* licence = new QPlainTextEdit(fromLocal(AboutLicenceText(strings())), this);
    licence->setObjectName(QString::number(IDC_ABOUT_LICENCE));
    // Still lets the text be scrolled, selected and copied.
    licence->setReadOnly(true);
    licence->setMinimumSize(420, 200);
    grid->addWidget(licence, 2, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, 3, 0, 1, 2);
}

}  // namespace orvane::gui
