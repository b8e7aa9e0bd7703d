#include "gui/app/WindowMessage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace orvane::gui {

WindowMessageEvent::WindowMessageEvent(uint32_t msg, intptr_t w, intptr_t l)
    : QEvent(eventType()), message(msg), wParam(w), lParam(l) {}

QEvent::Type WindowMessageEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void PostWindowMessage(QObject* target, uint32_t message, intptr_t wParam, intptr_t lParam) {
    if (target)
        QCoreApplication::postEvent(target, new WindowMessageEvent(message, wParam, lParam));
}

namespace {

QObject* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QMainWindow"))
            return w;
    return nullptr;
}

}  // namespace

bool PostWhenIdle(QObject* window, uint32_t message) {
    QPointer<QObject> target(window);
    // The short pause lets the painting of a window that was just shown go first; the second,
    // zero-length timer fires only after the events that are waiting by then.
    QTimer::singleShot(100, qApp, [target, message] {
        QTimer::singleShot(0, qApp, [target, message] {
            QObject* receiver = target ? target.data() : mainWindow();
            PostWindowMessage(receiver, message);
        });
    });
    return true;
}

void UiChannel::post(std::function<void()> call) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_receiver)
        QMetaObject::invokeMethod(m_receiver, std::move(call), Qt::QueuedConnection);
}

void UiChannel::close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_receiver = nullptr;
}

}  // namespace orvane::gui
