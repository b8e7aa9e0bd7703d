// The periodic status refresh. A pass asks every unselected, on-line device of the list for
// its status once. Several askers may work side by side: each search runs from item 1
// upward and claims the first waiting record by moving its pass state from 0 to 1 (an atomic
// exchange, so no two askers ever claim the same record); a device that does not answer holds
// its asker for the connect time-out (at most its turn's bound) while the others go on. The
// pass never touches a widget: it hands each outcome to a sink, which the desktop program
// turns into a queued call to the user-interface thread.
#pragma once

#include "core/devicelist/Corvid.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// One item of the list as the askers see it (items from 1 on; New Device is not in here).
struct RefreshListItem {
    CorvidPtr record;  // null for an item without a record
    bool selected = false;
};

// The items of the list control, in item order, for other threads. The user-interface
// thread sets it after every change of the items or of the selection.
class RefreshItemsMirror {
public:
    void Set(std::vector<RefreshListItem> items);
    std::vector<RefreshListItem> Get() const;

    // The search of one step: the first item (in item order) that is not selected, has a
    // record that is on-line and waiting; that record is claimed (0 -> 1). Off-line records
    // passed on the way are handed to onOffline. Null when no item is left to poll.
    CorvidPtr ClaimNext(const std::function<void(const CorvidPtr&)>& onOffline) const;
    // Whether an item still shows this address (the first item with it), with its record.
    CorvidPtr FindByIP(const std::string& ip) const;

private:
    mutable std::mutex m_mutex;
    std::vector<RefreshListItem> m_items;
};

struct RefreshOutcome {
    enum Kind {
        Answered,     // image 1; the status word's text (status AND 0xF7) when the table has it
        NoAnswer,     // image 3, empty status text
        ClearStatus,  // an off-line record: its status text becomes empty
    };
    Kind kind = Answered;
    CorvidPtr record;
    std::string ip;
    int status = 0;
};

using StatusQuery = std::function<bool(const std::string& ip, int& status)>;
using RefreshSink = std::function<void(const RefreshOutcome&)>;

struct RefreshPassOptions {
    // Askers side by side; 1 asks the devices one after the other, as the list shows them.
    unsigned askers = 8;
    // With several askers, one that has waited this long for its device counts as held (a
    // switched-off device costs the whole connect time-out), and another asker takes its place
    // while devices are left to claim, so that `askers` keep going; never more than maxAskers
    // in all. 0: no replacement.
    int heldAfterMs = 250;
    unsigned maxAskers = 64;
    const std::atomic<bool>* stop = nullptr;  // raised: the askers claim nothing more
    // The bound of each device's whole turn (the query), through DeviceTurnDeadline: the asker
    // comes back by then and the device counts as not answering for this pass. 0: none. An
    // asker also counts as held after a fortieth of it when that is sooner than heldAfterMs.
    int deviceTimeoutMs = 0;
};

// One pass, on the calling thread and its askers; returns when the pass has ended (every
// claimed record back at 0). False, at once and touching nothing, when another pass of the
// process still runs.
bool RunRefreshPass(const RefreshItemsMirror& items, const StatusQuery& query, const RefreshSink& sink,
                    const RefreshPassOptions& options);
bool RunRefreshPass(const RefreshItemsMirror& items, const StatusQuery& query, const RefreshSink& sink,
                    unsigned askers, const std::atomic<bool>* stop = nullptr);

// Runs passes on a worker thread of their own, one at a time. The worker and everything it
// uses are shared with it, so it may outlive its owner (a pass that waits for a silent device
// is not waited for at exit).
class RefreshWorker {
public:
    RefreshWorker(std::shared_ptr<RefreshItemsMirror> items, StatusQuery query, RefreshSink sink);
    ~RefreshWorker();  // raises the stop flag; a pass still running ends on its own

    void SetAskers(unsigned askers);
    // The bound of each device's turn in the passes to come (RefreshPassOptions::deviceTimeoutMs).
    void SetDeviceTimeout(int milliseconds);
    // Starts a pass (StartRefreshWorker); false when the previous one still runs.
    bool Start();
    bool Running() const;
    // Lets the running pass claim nothing more.
    void Stop();
    // Waits until no pass runs; false when timeoutMs passed first.
    bool WaitIdle(int timeoutMs) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace orvane
