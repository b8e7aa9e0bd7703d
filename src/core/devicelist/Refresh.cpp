/*
 * Polls the listed devices from several threads and reports what each one answered. The
 * user-interface side fills the mirror; a pass takes records from it one by one through their
 * atomic poll state, queries each without holding a lock, looks the address up again and hands the
 * outcome to the sink. The sink runs on the asker threads, possibly several at once, so it must be
 * thread-safe. RefreshWorker runs such passes on a detached thread that shares ownership of all it
 * uses.
 */
#include "core/devicelist/Refresh.h"

#include "core/devicelist/DeviceCalls.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <set>

namespace orvane {

// ---- the mirror of the list -------------------------------------------------------------------------

void RefreshItemsMirror::Set(std::vector<RefreshListItem> items) {
    // Declared before the lock and so destroyed after it: the records of the old list are released
    // once the mutex is free again.
    std::vector<RefreshListItem> old;
    std::lock_guard<std::mutex> lock(m_mutex);
    old.swap(m_items);
    m_items = std::move(items);
}

std::vector<RefreshListItem> RefreshItemsMirror::Get() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_items;
}

CorvidPtr RefreshItemsMirror::ClaimNext(const std::function<void(const CorvidPtr&)>& onOffline) const {
    std::vector<CorvidPtr> offline;
    CorvidPtr claimed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const RefreshListItem& item : m_items) {
            if (item.selected || !item.record)
                continue;
            if (item.record->GetOffline()) {
                offline.push_back(item.record);
                continue;
            }
            // Set afresh for each item, because a failed exchange overwrites it with the state it
            // found.
            int32_t waiting = POLL_STATE_WAITING;
            if (item.record->m_nPollState.compare_exchange_strong(waiting, POLL_STATE_CLAIMED)) {
                claimed = item.record;
                break;
            }
        }
    }
    // Outside the lock: the sink may take its time.
    if (onOffline)
        for (const CorvidPtr& r : offline)
            onOffline(r);
    return claimed;
}

CorvidPtr RefreshItemsMirror::FindByIP(const std::string& ip) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const RefreshListItem& item : m_items)
        if (item.record && item.record->GetIPAddress() == ip)
            return item.record;
    return nullptr;
}

// ---- one pass ---------------------------------------------------------------------------------------

namespace {

// The process's "MuteRefreshProc": passes never overlap.
std::mutex& passGate() {
    static std::mutex gate;
    return gate;
}

}  // namespace

bool RunRefreshPass(const RefreshItemsMirror& items, const StatusQuery& query, const RefreshSink& sink,
                    unsigned askers, const std::atomic<bool>* stop) {
    // The other options keep their defaults here, so this form sets no bound on a device's turn.
    RefreshPassOptions options;
    options.askers = askers;
    options.stop = stop;
    return RunRefreshPass(items, query, sink, options);
}

bool RunRefreshPass(const RefreshItemsMirror& items, const StatusQuery& query, const RefreshSink& sink,
                    const RefreshPassOptions& options) {
    // Held until the function returns, so the next pass cannot start before the poll states are
    // back at 0.
    std::unique_lock<std::mutex> gate(passGate(), std::try_to_lock);
    if (!gate.owns_lock())
        return false;

    using Clock = std::chrono::steady_clock;
    struct Asker {
        std::thread thread;
        std::atomic<int64_t> askingSince{0};  // steady-clock milliseconds; 0 while not asking
        std::atomic<bool> done{false};
    };
    // The added 1 keeps a reading from being 0, which askingSince uses for "not asking".
    auto nowMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count() + 1;
    };

    std::mutex bookMutex;
    std::condition_variable changed;
    // Holds shared pointers, so a record that leaves the list during the pass stays alive until
    // its state is set back.
    std::vector<CorvidPtr> claimed;    // every record this pass claimed, set back to 0 at the end
    std::set<const CCorvid*> cleared;  // off-line records whose text this pass already cleared
    std::atomic<bool> exhausted{false};  // a search found nothing left to claim
    auto onOffline = [&](const CorvidPtr& r) {
        {
            // Every search starts again at item 1 and meets the same off-line records, often from
            // several askers. The set lets the first one through to the sink, which is called
            // after the lock is released.
            std::lock_guard<std::mutex> lock(bookMutex);
            if (!cleared.insert(r.get()).second)
                return;
        }
        RefreshOutcome o;
        o.kind = RefreshOutcome::ClearStatus;
        o.record = r;
        o.ip = r->GetIPAddress();
        sink(o);
    };
    auto ask = [&](Asker& me) {
        // The stop flag is read between devices; a query already under way runs to its own end.
        while (!(options.stop && options.stop->load())) {
            CorvidPtr record = items.ClaimNext(onOffline);
            if (!record) {
                exhausted = true;
                break;
            }
            {
                std::lock_guard<std::mutex> lock(bookMutex);
                claimed.push_back(record);
            }
            const std::string ip = record->GetIPAddress();
            int status = 0;
            me.askingSince = nowMs();
            bool answered = false;
            {
                // The inner block ends the turn before the list lookup and the sink, so their time
                // does not count against the device.
                DeviceTurnDeadline turn(options.deviceTimeoutMs);
                answered = query(ip, status);
                // An answer that came only after the bound is not this pass's.
                answered = answered && !turn.Expired();
            }
            me.askingSince = 0;
            // The list may have changed meanwhile: a device that left it or went off-line keeps
            // its claim until the end of the pass and shows nothing.
            CorvidPtr again = items.FindByIP(ip);
            if (again && !again->GetOffline()) {
                RefreshOutcome o;
                o.kind = answered ? RefreshOutcome::Answered : RefreshOutcome::NoAnswer;
                o.record = again;
                o.ip = ip;
                o.status = status;
                sink(o);
                record->m_nPollState = POLL_STATE_DONE;
            }
        }
        // The waiting loop checks done and begins its wait under this mutex. Setting done under it
        // too means the notification cannot fall between that check and the wait.
        std::lock_guard<std::mutex> lock(bookMutex);
        me.done = true;
        changed.notify_all();
    };

    const unsigned wanted = options.askers < 1 ? 1 : options.askers;
    // A single asker works on the calling thread, with no watcher, so a held asker is not
    // replaced.
    if (wanted == 1) {
        Asker only;
        ask(only);
    } else {
        std::list<Asker> pool;  // a list: a running asker keeps a reference to its entry
        auto spawn = [&] {
            pool.emplace_back();
            Asker& a = pool.back();
            a.thread = std::thread([&ask, &a] { ask(a); });
        };
        for (unsigned i = 0; i < wanted; ++i)
            spawn();
        // An asker counts as held after a fortieth of the turn's bound when that is sooner, so
        // with a short bound the slow devices' claims do not add up to more than the bound.
        int held = options.heldAfterMs;
        // With a bound of 4000 ms and heldAfterMs 250, held becomes 4000 / 40 = 100; with a bound
        // of 100 ms the floor of 5 applies. Both tests keep a 0 meaning "no replacement".
        if (held > 0 && options.deviceTimeoutMs > 0)
            held = std::min(held, std::max(5, options.deviceTimeoutMs / 40));
        for (;;) {
            std::unique_lock<std::mutex> lock(bookMutex);
            const bool allDone = std::all_of(pool.begin(), pool.end(), [](const Asker& a) { return a.done.load(); });
            if (allDone)
                break;
            // Looks about four times per held period, so 250 gives a tick of 62 ms. An early
            // wake-up does no harm, as the loop works everything out again.
            changed.wait_for(lock, std::chrono::milliseconds(held > 0 ? std::max(5, held / 4) : 1000));
            // Once a search has found nothing to claim, a new asker would have no work; the loop
            // then just waits for the running ones.
            if (held <= 0 || exhausted || (options.stop && options.stop->load()))
                continue;
            const int64_t now = nowMs();
            unsigned going = 0;
            // Askers between two queries count as going. With 8 wanted and 3 of them held, going
            // is 5 and three more are started. Held and finished askers stay in the pool and count
            // toward maxAskers.
            for (const Asker& a : pool) {
                const int64_t since = a.askingSince.load();
                if (!a.done && (since == 0 || now - since < held))
                    ++going;
            }
            // The mutex is released so that askers can go on with their bookkeeping while a thread
            // starts. The pool itself needs no lock, since only this thread adds to it or walks
            // it.
            while (going < wanted && pool.size() < options.maxAskers) {
                lock.unlock();
                spawn();
                lock.lock();
                ++going;
            }
        }
        // The threads refer to locals of this function, so all must be joined before it returns.
        for (Asker& a : pool)
            a.thread.join();
    }

    // The claimed records come first because some may have left the list; the second loop resets
    // whatever the list holds now.
    for (const CorvidPtr& r : claimed)
        r->m_nPollState = POLL_STATE_WAITING;
    for (const RefreshListItem& item : items.Get())
        if (item.record)
            item.record->m_nPollState = POLL_STATE_WAITING;
    return true;
}

// ---- the worker ----------------------------------------------------------------------------------------

struct RefreshWorker::Shared {
    // What the owner and the detached thread have in common. The items, query and sink are set
    // before a thread exists and are not replaced afterwards; running is guarded by the mutex, and
    // the atomics may change during a pass.
    std::shared_ptr<RefreshItemsMirror> items;
    StatusQuery query;
    RefreshSink sink;
    std::atomic<unsigned> askers{8};
    std::atomic<int> deviceTimeoutMs{0};
    std::atomic<bool> stop{false};
    mutable std::mutex mutex;
    mutable std::condition_variable idle;
    bool running = false;
};

RefreshWorker::RefreshWorker(std::shared_ptr<RefreshItemsMirror> items, StatusQuery query, RefreshSink sink)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->items = std::move(items);
    m_shared->query = std::move(query);
    m_shared->sink = std::move(sink);
}

RefreshWorker::~RefreshWorker() { Stop(); }

void RefreshWorker::SetAskers(unsigned askers) { m_shared->askers = askers < 1 ? 1 : askers; }

void RefreshWorker::SetDeviceTimeout(int milliseconds) { m_shared->deviceTimeoutMs = std::max(milliseconds, 0); }

bool RefreshWorker::Start() {
    std::shared_ptr<Shared> shared = m_shared;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        if (shared->running)
            return false;
        // Set before the thread exists, under the lock, so two callers cannot both start one.
        // Clearing stop here means an earlier Stop() does not affect this pass.
        shared->running = true;
        shared->stop = false;
    }
    std::thread([shared] {
        RefreshPassOptions options;
        // Copied once per pass, so SetAskers and SetDeviceTimeout take effect from the next pass
        // on.
        options.askers = shared->askers;
        options.stop = &shared->stop;
        options.deviceTimeoutMs = shared->deviceTimeoutMs;
        RunRefreshPass(*shared->items, shared->query, shared->sink, options);
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->running = false;
        shared->idle.notify_all();
    }).detach();
    return true;
}

bool RefreshWorker::Running() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->running;
}

// Returns without waiting; WaitIdle tells when the pass has really ended.
void RefreshWorker::Stop() { m_shared->stop = true; }

bool RefreshWorker::WaitIdle(int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    // Returns true at once when nothing runs; the predicate also filters out spurious wake-ups.
    return m_shared->idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_shared->running; });
}

}  // namespace orvane
