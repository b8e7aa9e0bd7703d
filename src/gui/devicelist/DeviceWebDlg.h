// The device web window (dialog 317): one per device, titled with its IP address, showing
// the device's own pages in a web view (control 1667). A page that cannot be loaded shows
// message 61588 and closes the window. The window stays on the device: a navigation to another
// origin (scheme, address, port) is refused, and one of the main page to another web address
// is offered to the user's browser (61820); file:, qrc:, data: and other schemes are refused.
#pragma once

#include "gui/app/DesktopContext.h"

#include <QDialog>
#include <QString>
#include <QUrl>

class QWebEngineView;

namespace orvane::gui {

class CDeviceWebDlg : public QDialog {
    Q_OBJECT
public:
    CDeviceWebDlg(DesktopContext& context, const QString& ip);
    ~CDeviceWebDlg() override;

    // This program's own window for a device (by its title), or nullptr.
    static CDeviceWebDlg* Find(const QString& ip);
    // Every open window of this program.
    static QList<CDeviceWebDlg*> All();

    void Navigate2(const QUrl& url);
    QWebEngineView* Browser() const { return m_browser; }
    QUrl RequestedUrl() const { return m_requested; }

    void accept() override;  // Enter does nothing
    void reject() override;  // Esc and Cancel close the window, as its close box does

    // Whether the window's pages may go to url: the device's own origin (that of the last
    // Navigate2); about:blank in frames.
    bool OnDevice(const QUrl& url, bool mainFrame) const;
    // A navigation that was refused: offers an http or https address of the main page to the
    // user's browser (61820; DesktopContext::openUrl), at most one question at a time.
    void OfferElsewhere(const QUrl& url);

signals:
    // Every navigation's end: whether the page arrived.
    void navigationFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnNavigateError();

    DesktopContext& m_ctx;
    QWebEngineView* m_browser;
    QUrl m_requested;
    QUrl m_refused;  // the navigation last refused: its end is no failure of the device's page
    bool m_failed = false;
    bool m_inClose = false;
    bool m_asking = false;
};

// The web engine's sandbox was turned off because the program runs as root: the first device
// web window of the run says so (61821). Set by main() before the first window.
void SetWebSandboxOffAsRoot(bool off);

// Opens (or reuses) the device's window and navigates it to ip + path; the address gets the
// default web scheme, and the port of the web-page setting when one is given. An address text
// that is no strict IPv4 address (a list written elsewhere) opens nothing: a message, null.
CDeviceWebDlg* OpenDeviceWebPage(DesktopContext& context, const std::string& ip, const std::string& path);

}  // namespace orvane::gui
