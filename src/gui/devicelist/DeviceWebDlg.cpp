#include "gui/devicelist/DeviceWebDlg.h"

#include "core/IPAddress.h"
#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "core/devicelist/ViewRules.h"
#include "gui/app/QtPrompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QPointer>
#include <QResizeEvent>
#include <QShortcut>
#include <QTimer>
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

constexpr uint32_t IDS_OPEN_ELSEWHERE = 61820;  // "This page leads to %s, which is not on the device. ..."
constexpr uint32_t IDS_SANDBOX_OFF = 61821;     // "Orvane runs as root, so the web engine's sandbox is off ..."

bool& sandboxOffAsRoot() {
    static bool off = false;
    return off;
}

// The page of a device's window: every navigation (links, forms, scripts, redirects, frames)
// is asked for first.
class DevicePage : public QWebEnginePage {
public:
    DevicePage(CDeviceWebDlg* window) : QWebEnginePage(window), m_window(window) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (m_window->OnDevice(url, isMainFrame))
            return true;
        if (isMainFrame)
            m_window->OfferElsewhere(url);
        return false;
    }

private:
    CDeviceWebDlg* m_window;
};

}  // namespace

void SetWebSandboxOffAsRoot(bool off) { sandboxOffAsRoot() = off; }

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
    m_browser->setPage(new DevicePage(this));
    connect(m_browser->page(), &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // A navigation this window refused ends as stopped or failed: the device's page stays.
        if (!m_refused.isEmpty() && info.url() == m_refused &&
            info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            return;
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
    // A failed window is about to close, so it is passed over and the caller creates a new one.
    for (CDeviceWebDlg* w : registry())
        if (w->windowTitle() == ip && !w->m_failed)
            return w;
    return nullptr;
}

QList<CDeviceWebDlg*> CDeviceWebDlg::All() { return registry(); }

void CDeviceWebDlg::Navigate2(const QUrl& url) {
    m_requested = url;
    m_refused.clear();
    m_browser->setUrl(url);
}

bool CDeviceWebDlg::OnDevice(const QUrl& url, bool mainFrame) const {
    if (!mainFrame && url == QUrl("about:blank"))
        return true;
    const QString scheme = m_requested.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return url.scheme() == scheme && url.host() == m_requested.host() &&
           url.port(defaultPort) == m_requested.port(defaultPort) && url.userInfo().isEmpty();
}

void CDeviceWebDlg::OfferElsewhere(const QUrl& url) {
    m_refused = url;
    // Only web addresses go to a browser; a file, a resource or data of the page goes nowhere.
    if ((url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) || m_asking ||
        !m_ctx.prompter)
        return;
    m_asking = true;
    // Asked after the engine's call has returned: its question is no nested loop inside it.
    QPointer<CDeviceWebDlg> self(this);
    QTimer::singleShot(0, this, [this, self, url] {
        const std::string shown = url.toDisplayString(QUrl::RemoveUserInfo).toStdString();
        const MessageAnswer answer = m_ctx.prompter->message(
            IDS_OPEN_ELSEWHERE, FormatText(strings().text(IDS_OPEN_ELSEWHERE), shown), MessageIcon::Question,
            MessageButtons::YesNo);
        if (!self)
            return;
        m_asking = false;
        if (answer == MessageAnswer::Yes) {
            if (m_ctx.openUrl)
                m_ctx.openUrl(url);
            else
                QDesktopServices::openUrl(url);
        }
    });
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
    // The constructor's resize() comes before the view exists, but Qt delivers the resize event of
    // a hidden widget only when it is shown, when m_browser is set.
    m_browser->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void CDeviceWebDlg::OnNavigateError() {
    if (m_failed)
        return;
    // Set before the message is shown, so a second failure arriving while it is open does not show
    // another.
    m_failed = true;
    // The window can be closed and deleted while the message is open; the pointer is then null and
    // close() is skipped.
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
        if (sandboxOffAsRoot() && context.prompter) {
            sandboxOffAsRoot() = false;  // once a run
            context.prompter->message(IDS_SANDBOX_OFF, strings().text(IDS_SANDBOX_OFF), MessageIcon::Information,
                                      MessageButtons::Ok);
        }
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
