/*
 * Keeps at most one guide window alive and works out which copy of the guide it should load. Show
 * creates the window or reuses it through the pointer behind instance(); the constructor wires the
 * title, the load signal and Esc. Closing deletes the window and its destructor clears the
 * pointer, so the next Show builds a new one.
 */
#include "gui/app/HelpWnd.h"

#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "gui/app/Icons.h"
#include "gui/app/QtPrompter.h"

#include <QApplication>
#include <QFileInfo>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

namespace orvane::gui {

namespace {

// Returns a reference to the static pointer, so callers both read and assign it through this one
// function.
CHelpWnd*& instance() {
    static CHelpWnd* window = nullptr;
    return window;
}

}  // namespace

CHelpWnd::CHelpWnd() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("helpWindow"));
    // Closing must delete the window, because it is the destructor that clears instance().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(IconByNumber(IDR_MAINFRAME));
    const QString program = fromLocal(MainWindowTitle(strings()));
    setWindowTitle(program);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QWebEngineView(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    layout->addWidget(m_browser);
    // The page's title names the window ("Orvane user guide - Orvane").
    connect(m_browser, &QWebEngineView::titleChanged, this, [this, program](const QString& title) {
        // A page without a title of its own can report its address instead; the program's name is
        // shown then.
        const bool address = title.startsWith(QLatin1String("file:")) || title.startsWith(QLatin1String("qrc:"));
        setWindowTitle(title.isEmpty() || address ? program : title + QStringLiteral(" - ") + program);
    });
    connect(m_browser, &QWebEngineView::loadFinished, this, &CHelpWnd::navigationFinished);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // A reading width beside the main window: half the screen's width (at least 640 pixels) and
    // three quarters of its height.
    const QSize screen =
        QApplication::primaryScreen() ? QApplication::primaryScreen()->availableSize() : QSize(1024, 768);
    // On an available 1920 x 1080 this gives 960 x 810; on 1024 x 768, half the width is 512, so
    // the 640 minimum applies and the height is 576. The outer min keeps the window no wider than
    // a screen narrower than 640.
    resize(std::min(screen.width(), std::max(640, screen.width() / 2)), std::max(400, screen.height() * 3 / 4));
}

CHelpWnd::~CHelpWnd() {
    if (instance() == this)
        instance() = nullptr;
}

CHelpWnd* CHelpWnd::Instance() { return instance(); }

CHelpWnd* CHelpWnd::Show(const QUrl& url) {
    if (!instance())
        instance() = new CHelpWnd;
    CHelpWnd* w = instance();
    // Kept apart from the browser's own URL, which changes as the reader follows links.
    w->m_requested = url;
    w->m_browser->setUrl(url);
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

QUrl HelpUrl(const std::string& installFolder) {
    const QString path = QString::fromStdString(HelpPath(installFolder));
    if (QFileInfo::exists(path))
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    const QString shipped =
        QApplication::applicationDirPath() + QLatin1String("/../share/orvane/") + QLatin1String(HELP_FILE_NAME);
    // The canonical path removes the ".." of the relative folder and resolves symbolic links.
    if (QFileInfo::exists(shipped))
        return QUrl::fromLocalFile(QFileInfo(shipped).canonicalFilePath());
    return QUrl(QStringLiteral("qrc:/help/") + QLatin1String(HELP_FILE_NAME));
}

}  // namespace orvane::gui
