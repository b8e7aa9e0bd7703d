// Window messages between the program's windows: a message number and its two parameters,
// posted as a Qt event, and PostWhenIdle, which posts one once the program is idle.
#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace orvane::gui {

class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(uint32_t message, intptr_t wParam, intptr_t lParam);
    static QEvent::Type eventType();

    const uint32_t message;
    const intptr_t wParam;
    const intptr_t lParam;
};

// Posts a message to a window (or object); returns at once.
void PostWindowMessage(QObject* target, uint32_t message, intptr_t wParam = 0, intptr_t lParam = 0);

// Posts `message` (wParam 0, lParam 0) to `window` about 100 ms from now, once the events
// waiting then are handled; to the main window when `window` has gone meanwhile or is null;
// nothing when neither exists. Returns whether the post was arranged.
bool PostWhenIdle(QObject* window, uint32_t message);

// Hands work from other threads to the user-interface thread: calls posted through it run
// there, in the order they were posted, as long as the receiver lives. The receiver closes
// the channel before it goes, so a thread that still posts afterwards posts nothing.
class UiChannel {
public:
    explicit UiChannel(QObject* receiver) : m_receiver(receiver) {}
    void post(std::function<void()> call);
    void close();

private:
    std::mutex m_mutex;
    QObject* m_receiver;
};

using UiChannelPtr = std::shared_ptr<UiChannel>;

}  // namespace orvane::gui
