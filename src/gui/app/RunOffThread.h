// A blocking device call made from a command on the user-interface thread: it runs on a
// thread of its own while the window keeps painting and its timers keep running; the user's
// input waits until the call has returned (it is not lost), so a command never runs inside
// another.
#pragma once

#include <QApplication>
#include <QEventLoop>

#include <optional>
#include <thread>
#include <type_traits>

namespace orvane::gui {

template <class F>
auto RunOffThread(F&& work) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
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

}  // namespace orvane::gui
