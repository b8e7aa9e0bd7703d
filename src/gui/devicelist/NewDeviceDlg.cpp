/*
 * Asks for an IP address and accepts it only once a device there has answered. accept() first
 * rejects incomplete and already listed addresses, then starts the device call on another thread
 * and waits for it in a nested event loop. m_busy marks that wait: during it a second accept()
 * does nothing, and reject() only ends the loop and leaves the closing to accept(). After a failed
 * check the dialog stays open for another try.
 */
#include "gui/devicelist/NewDeviceDlg.h"

#include "core/DeviceProblem.h"
#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "core/devicelist/ViewRules.h"
#include "gui/app/Icons.h"
#include "gui/app/QtPrompter.h"
#include "gui/app/RunOffThread.h"
#include "gui/devicelist/IpAddressEdit.h"
#include "gui/devicelist/TessaryView.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orvane::gui {

CNewDeviceDlg::CNewDeviceDlg(DesktopContext& context, CTessaryView& ownerView, QWidget* parent)
    : QDialog(parent), m_ctx(context), m_pOwnerView(ownerView) {
    setObjectName(QString::number(IDD_NEW_DEVICE));
    setWindowTitle(tr("New Device"));
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("128"));
    icon->setPixmap(IconByNumber(IDR_MAINFRAME).pixmap(32, 32));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(new QLabel(tr("Please Enter an IP Address:"), this), 0, 1, 1, 2);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 1, 1, 1, 2);
    auto* label = new QLabel(tr("IP Address:"), this);
    grid->addWidget(label, 2, 1);
    m_address = new IpAddressEdit(this);
    m_address->setObjectName(QString::number(IDC_NEW_DEVICE_IP));
    label->setBuddy(m_address);
    grid->addWidget(m_address, 2, 2);
    // The MAC box of the resource: hidden and disabled; it carries the entered address.
    auto* macLabel = new QLabel(tr("&MAC Address:"), this);
    macLabel->hide();
    m_hiddenAddress = new QLineEdit(this);
    m_hiddenAddress->setObjectName(QString::number(IDC_NEW_DEVICE_MAC));
    m_hiddenAddress->setMaxLength(17);
    m_hiddenAddress->setEnabled(false);
    m_hiddenAddress->hide();
    // What the dialog waits for while the device is asked; the line keeps its place.
    m_waitText = new QLabel(this);
    m_waitText->setObjectName(QStringLiteral("waitText"));
    m_waitText->setTextFormat(Qt::PlainText);
    m_waitText->setMinimumWidth(fontMetrics().averageCharWidth() * 48);
    grid->addWidget(m_waitText, 3, 1, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewDeviceDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CNewDeviceDlg::reject);
    grid->addWidget(buttons, 4, 0, 1, 3);
    // The control passes the focus on to its first field.
    m_address->setFocus();
}

void CNewDeviceDlg::accept() {
    // The nested loop below still delivers events, so OK can arrive again while a check runs.
    if (m_busy)
        return;
    // Must come before the address is read, because AddressText() would turn a blank field into 0.
    if (m_address->FilledFields() < 4) {
        m_ctx.prompter->message(IDS_INCOMPLETE_IP, strings().text(IDS_INCOMPLETE_IP), MessageIcon::None, MessageButtons::Ok);
        return;
    }
    m_strAddress = m_address->AddressText();
    m_hiddenAddress->setText(fromLocal(m_strAddress));
    if (m_pOwnerView.FindRecordByIP(m_strAddress)) {
        m_ctx.prompter->message(IDS_DUPLICATE_IP, strings().text(IDS_DUPLICATE_IP), MessageIcon::None, MessageButtons::Ok);
        return;
    }
    // The device is asked off this thread: an address where nothing answers costs the
    // connect time-out, a device that takes the connection and says nothing the reply's wait.
    // The dialog keeps painting and says what it waits for; Cancel abandons the check (the
    // call ends on its own within its bounds, and its answer goes nowhere).
    struct Check {
        std::string mac, name;
        DeviceCallOutcome why;
        bool answered = false;
        QEventLoop* loop = nullptr;  // read and cleared on this thread only
    };
    // Shared between this function and the call, so the answer still has a place to go when the
    // call outlasts the wait or the dialog.
    auto check = std::make_shared<Check>();
    m_busy = true;
    m_abandoned = false;
    m_address->setEnabled(false);
    m_ok->setEnabled(false);
    m_waitText->setText(fromLocal(FormatText(strings().text(IDS_ASKING_NEW_DEVICE), m_strAddress)));
    // Paired with the restore after the loop; both outcomes of the wait pass through it.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    QEventLoop loop;
    check->loop = &loop;
    m_checkLoop = &loop;
    // Copies for the other thread: the call captures neither the dialog nor its context, and
    // either may be gone when it ends.
    const DeviceCalls calls = m_ctx.calls;
    const std::string ip = m_strAddress;
    StartAbandonableCall([check, calls, ip] {
        std::string mac, name;
        const bool got = calls.getDeviceInfo(ip, mac, name);
        // Read on the calling thread directly after the call, before another call can follow it
        // there.
        const DeviceCallOutcome why = LastDeviceCallOutcome();
        // Posted to the application object's thread, so the fields of check are written and read
        // on one thread and need no lock. Even an immediate answer waits until the loop below
        // handles events, so quit() cannot come before exec().
        QMetaObject::invokeMethod(qApp, [check, got, mac, name, why] {
            check->answered = got;
            check->mac = mac;
            check->name = name;
            check->why = why;
            if (check->loop)
                check->loop->quit();
        });
    });
    loop.exec();
    // The loop lives on this stack. An answer that arrives after a cancel finds null here and only
    // fills check, which nobody reads any more.
    check->loop = nullptr;
    m_checkLoop = nullptr;
    QApplication::restoreOverrideCursor();
    m_waitText->clear();
    m_address->setEnabled(true);
    m_ok->setEnabled(true);
    m_busy = false;
    // Tested before the answer, so Cancel wins even if the device replied at the same moment.
    if (m_abandoned) {
        QDialog::reject();
        return;
    }
    const bool answered = check->answered;
    const DeviceCallOutcome why = check->why;
    const std::string mac = check->mac, name = check->name;
    // The address field is enabled again by now, so the user can correct it or press OK once more.
    if (!answered) {
        // A device that took the connection and then stopped answering is named as such.
        m_ctx.prompter->message(IDS_CONNECT_FAILED,
                                CannotConnectUnless(strings().text(IDS_CONNECT_FAILED), ip, why, strings()),
                                MessageIcon::None, MessageButtons::Ok);
        return;
    }
    // Set only on success, unlike m_strAddress, which also holds the address of a failed try.
    m_strMAC = mac;
    m_strName = name;
    m_nImage = IMAGE_ONLINE;
    QDialog::accept();
}

// While a check runs the dialog must not close yet, as accept() is still on the stack. The flag is
// set before the loop is told to quit, and accept() sees it when exec() returns.
void CNewDeviceDlg::reject() {
    if (!m_busy) {
        QDialog::reject();
        return;
    }
    m_abandoned = true;
    if (m_checkLoop)
        m_checkLoop->quit();
}

// Complete only after the dialog was accepted; before that the MAC, name and image do not belong
// to the entered address.
NewDeviceData CNewDeviceDlg::GetDeviceData() const { return {m_strName, m_strAddress, m_strMAC, m_nImage}; }

}  // namespace orvane::gui
