// One thread that lives in a network namespace and runs the calls handed to it, one at a
// time, each waited for. For a library that keeps its state per thread (the Wirescan module
// keeps the prepared adapter and the found records), so that every call a test makes through
// it lands on the same thread, inside the namespace, whichever thread makes it.
#pragma once

#include "NetnsPair.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

namespace testsupport {

class NetnsThread {
public:
    explicit NetnsThread(const std::string& ns) {
        m_thread = std::thread([this, ns] {
            std::exception_ptr failure;
            try {
                NetnsPair::enter(ns);
            } catch (...) {
                failure = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failure = failure;
                m_ready = true;
            }
            m_wake.notify_all();
            loop();
        });
        // Nothing is handed over before the thread is in the namespace (or has failed to be).
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_ready; });
    }
    ~NetnsThread() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    NetnsThread(const NetnsThread&) = delete;
    NetnsThread& operator=(const NetnsThread&) = delete;

    // Runs fn on the thread and returns its result; throws when the thread could not enter
    // the namespace.
    template <class F>
    auto run(F&& fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        std::mutex doneMutex;
        std::condition_variable doneWake;
        bool done = false;
        std::exception_ptr failure;
        std::conditional_t<std::is_void_v<R>, int, R> result{};
        post([&] {
            try {
                if constexpr (std::is_void_v<R>)
                    fn();
                else
                    result = fn();
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(doneMutex);
            done = true;
            doneWake.notify_all();
        });
        std::unique_lock<std::mutex> lock(doneMutex);
        doneWake.wait(lock, [&] { return done; });
        if (failure)
            std::rethrow_exception(failure);
        if constexpr (!std::is_void_v<R>)
            return result;
    }

private:
    void post(std::function<void()> task) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_failure)
                std::rethrow_exception(m_failure);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_all();
    }
    void loop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            std::function<void()> task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::exception_ptr m_failure;
    bool m_ready = false;
    bool m_stop = false;
    std::thread m_thread;
};

}  // namespace testsupport
