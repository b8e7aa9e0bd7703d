// A blocking device call made from a command on the user-interface thread: it runs on a
// thread of its own while the window keeps painting and its timers keep running; the user's
// input waits until the call has returned (it is not lost), so a command never runs inside
// another.
#pragma once

#include <QApplication>
#include <QEventLoop>

#include <functional>

#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace orvane::gui {

// What a call off the thread waits for, said in a small window of its own once the wait has
// lasted half a second (not modal: the user's input waits anyway); gone when the call returns.
class WaitNote {
public:
    explicit WaitNote(const std::string& text);
    ~WaitNote();
    WaitNote(const WaitNote&) = delete;
    WaitNote& operator=(const WaitNote&) = delete;

private:
    struct Impl;
    Impl* m_impl = nullptr;
};

// The object name of the wait note's window; the delay before it shows.
constexpr const char* WAIT_NOTE_NAME = "waitNote";
constexpr int WAIT_NOTE_DELAY_MS = 500;

// "Waiting for 10.0.0.5 to answer ...", the note of a call to one device.
std::string WaitingForDeviceText(const std::string& ip);

template <class F>
auto RunOffThread(F&& work, const std::string& waitText = std::string()) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    WaitNote note(waitText);
    QEventLoop loop;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto done = [&loop] { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); };
    if constexpr (std::is_void_v<R>) {
        std::thread t([&] {
            work();
            done();
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        t.join();
        QApplication::restoreOverrideCursor();
    } else {
        std::optional<R> result;
        std::thread t([&] {
            result.emplace(work());
            done();
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        t.join();
        QApplication::restoreOverrideCursor();
        return std::move(*result);
    }
}

// A device call the user may walk away from (New Device's check): work runs on a thread that
// nobody joins and hands its result back itself (a queued call). Every call a thread makes
// is bounded, so the thread ends on its own; the program's end does not wait for it.
void StartAbandonableCall(std::function<void()> work);
// The calls started so that have not returned yet.
int AbandonableCallsRunning();

}  // namespace orvane::gui
