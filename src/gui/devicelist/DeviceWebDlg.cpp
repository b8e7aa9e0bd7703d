#include "gui/devicelist/DeviceWebDlg.h"

#include "core/IPAddress.h"
#include "core/app/Commands.h"
#include "core/devicelist/ViewRules.h"
#include "gui/app/QtPrompter.h"

#include <QApplication>
#include <QPointer>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace orvane::gui {

namespace {

// The windows of this program, in the order they were opened. A window found by title
// among these only: another program's window with the same title is never taken.
QList<CDeviceWebDlg*>& registry() {
    static QList<CDeviceWebDlg*> windows;
    return windows;
}

}  // namespace

CDeviceWebDlg::CDeviceWebDlg(DesktopContext& context, const QString& ip) : QDialog(nullptr), m_ctx(context) {
    setObjectName(QString::number(IDD_DEVICE_WEB));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    setWindowTitle(ip);
    // 520 x 265 dialog units in the 8-point dialog font.
    resize(QSize(fontMetrics().averageCharWidth() * 520 / 4, fontMetrics().height() * 265 / 8));
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QString::number(IDC_DEVICE_WEB_BROWSER));
    connect(m_browser->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            emit navigationFinished(true);
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            emit navigationFinished(false);
            OnNavigateError();
        }
    });
    // Esc closes the window as its close box does, also while the page has the keyboard (the
    // page would keep the key to itself).
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("escape"));
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &CDeviceWebDlg::reject);
    registry().append(this);
}

CDeviceWebDlg::~CDeviceWebDlg() { registry().removeAll(this); }

CDeviceWebDlg* CDeviceWebDlg::Find(const QString& ip) {
    for (CDeviceWebDlg* w : registry())
        if (w->windowTitle() == ip && !w->m_failed)
            return w;
    return nullptr;
}

QList<CDeviceWebDlg*> CDeviceWebDlg::All() { return registry(); }

void CDeviceWebDlg::Navigate2(const QUrl& url) {
    m_requested = url;
    m_browser->setUrl(url);
}

void CDeviceWebDlg::accept() {}

void CDeviceWebDlg::reject() {
    // Every way out is the close box's: the window goes, and a later page opens a fresh one.
    if (m_inClose)
        QDialog::reject();
    else
        close();
}

void CDeviceWebDlg::closeEvent(QCloseEvent* event) {
    m_inClose = true;
    QDialog::closeEvent(event);
    m_inClose = false;
}

void CDeviceWebDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    m_browser->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void CDeviceWebDlg::OnNavigateError() {
    if (m_failed)
        return;
    m_failed = true;
    QPointer<CDeviceWebDlg> self(this);
    m_ctx.prompter->message(IDS_CANNOT_CONNECT, strings().text(IDS_CANNOT_CONNECT), MessageIcon::None, MessageButtons::Ok);
    if (self)
        close();
}

CDeviceWebDlg* OpenDeviceWebPage(DesktopContext& context, const std::string& ip, const std::string& path) {
    // The browser reads "127.060.0.1" with an octal part, as another device's address: an entry
    // of a list written elsewhere that is no strict address opens no page.
    if (!IsIPText(ip)) {
        if (context.prompter)
            context.prompter->message(0, NotAnIPText(ip), MessageIcon::Information, MessageButtons::Ok);
        return nullptr;
    }
    const QString title = fromLocal(ip);
    CDeviceWebDlg* window = CDeviceWebDlg::Find(title);
    if (!window) {
        window = new CDeviceWebDlg(context, title);
        window->show();
    } else {
        window->showNormal();
        window->raise();
        window->activateWindow();
    }
    const std::string address = DeviceWebAddress(ip, path, ReadWebPagePort(*context.settings));
    window->Navigate2(QUrl::fromUserInput(fromLocal(address)));
    return window;
}

}  // namespace orvane::gui
