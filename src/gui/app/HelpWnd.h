// The guide's own window: the user guide in a web view, a window of the program beside the
// main window and the device windows (not modal), found again by the next Help > Contents.
// Esc and the close box close it; it closes with the main window.
#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;

namespace orvane::gui {

class CHelpWnd : public QWidget {
    Q_OBJECT
public:
    // The window, opened or raised, showing url.
    static CHelpWnd* Show(const QUrl& url);
    // The window when one is open, else nullptr.
    static CHelpWnd* Instance();
    ~CHelpWnd() override;

    QWebEngineView* Browser() const { return m_browser; }
    QUrl RequestedUrl() const { return m_requested; }

signals:
    void navigationFinished(bool ok);

private:
    CHelpWnd();
    QWebEngineView* m_browser;
    QUrl m_requested;
};

// Where Help > Contents finds the guide: the installation folder's, else the one installed
// beside the program (../share/orvane), else the copy built into the program.
QUrl HelpUrl(const std::string& installFolder);

}  // namespace orvane::gui
