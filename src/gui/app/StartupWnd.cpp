#include "gui/app/StartupWnd.h"

#include "core/app/AppTexts.h"
#include "core/Commands.h"
#include "gui/app/Icons.h"
#include "gui/app/QtPrompter.h"
#include "gui/app/WindowMessage.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>

namespace orvane::gui {

namespace {

bool g_enabled = true;
CStartupWnd* g_window = nullptr;
// Becomes null by itself when the view is destroyed; PostWhenIdle then falls back to the main
// window.
QPointer<QWidget> g_pollReceiver;

// Installed on the application while the window exists.
class InputFilter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return CStartupWnd::PreTranslateStartupInput(event); }
};

// Created at first use and never deleted, so its address stays valid for each install and remove.
InputFilter& inputFilter() {
    static InputFilter* filter = new InputFilter;
    return *filter;
}

}  // namespace

void CStartupWnd::EnableStartupWnd(bool enable) { g_enabled = enable; }
bool CStartupWnd::IsEnabled() { return g_enabled; }
CStartupWnd* CStartupWnd::Instance() { return g_window; }

// A call while the window is up changes nothing. The view must not be null, as its top-level
// window becomes the parent. The final repaint draws at once, without waiting for the event loop.
void CStartupWnd::ShowStartupWnd(QWidget* view) {
    if (!g_enabled || g_window)
        return;
    g_pollReceiver = view;
    g_window = new CStartupWnd(view->window());
    g_window->show();
    g_window->raise();
    g_window->repaint();
}

// A small picture of the program: its icon and name, so that a key or click that goes to it
// is seen to go somewhere.
CStartupWnd::CStartupWnd(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("startupWindow"));
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(300, 120);
    if (parent) {
        const QRect p = parent->geometry();
        // For a parent of 1000 by 800 at the origin the centre is (499, 399), which puts this
        // window of 300 by 120 at (349, 339).
        move(p.center() - QPoint(width() / 2, height() / 2));
    }
    // The timer is a member as well as a child: it is destroyed before the QWidget base deletes
    // its children and takes itself off their list, so it is not deleted twice.
    m_timer.setParent(this);
    m_timer.setObjectName(QString::number(ID_TIMER_STARTUP));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, [] { HideStartupWnd(); });
    m_timer.start(STARTUP_WINDOW_MS);
    qApp->installEventFilter(&inputFilter());
}

CStartupWnd::~CStartupWnd() {
    qApp->removeEventFilter(&inputFilter());
    // HideStartupWnd has already cleared the pointer; this covers a window destroyed along with
    // its parent while still showing.
    if (g_window == this)
        g_window = nullptr;
}

void CStartupWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x2b, 0x57, 0x97));
    p.setPen(QColor(255, 255, 255, 90));
    // The outline is drawn one pixel beyond the rectangle's width and height, so without the
    // adjustment its right and bottom edges would fall outside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    IconByNumber(IDR_MAINFRAME).paint(&p, QRect(20, 28, 64, 64));
    QFont f = font();
    f.setPointSize(f.pointSize() + 10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRect(100, 28, width() - 110, 40), Qt::AlignLeft | Qt::AlignVCenter, fromLocal(MainWindowTitle(strings())));
    f.setPointSize(font().pointSize());
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(100, 66, width() - 110, 24), Qt::AlignLeft | Qt::AlignVCenter, tr("Starting..."));
}

bool CStartupWnd::PreTranslateStartupInput(QEvent* event) {
    if (!g_window)
        return false;
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // A key of a shortcut: taken here so that the shortcut does not fire; the key press
        // that follows dismisses the window.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
        // Hiding clears g_window, so the release that follows is delivered normally.
        HideStartupWnd();
        return true;
    default: return false;
    }
}

void CStartupWnd::HideStartupWnd() {
    CStartupWnd* w = g_window;
    if (!w)
        return;
    // Cleared before anything else, so that a second call made during the steps below returns
    // early and the poll is posted once.
    g_window = nullptr;
    QWidget* parent = w->parentWidget();
    w->hide();
    // The call may come from the window's own timer, which must not be destroyed while it is still
    // emitting its signal.
    w->deleteLater();
    qApp->removeEventFilter(&inputFilter());
    if (parent)
        parent->repaint();
    PostWhenIdle(g_pollReceiver.data(), WM_STARTUP_POLL);
}

}  // namespace orvane::gui
