// The session runner: one operation of the management session, run on a worker thread of
// its own, with the product check before it, the retry question while the device cannot be
// reached, progress as it goes and a clean or abrupt close at its end. It needs no event
// loop and shows nothing itself: the desktop's progress window and the command line are
// front ends over it, and RunSession() is its blocking form.
//
// Threading contract (SessionRunner):
//  - Construct it, call start(), cancel() and destroy it on one thread, the front end's own
//    (the desktop's user-interface thread). start() runs the checks on that thread: the
//    product check (CheckDevice, which blocks for devxfer's time-out) and its message
//    through the Prompter, before the worker exists.
//  - The worker posts every progress event through the ProgressSink on the worker thread,
//    and asks the retry question 61470 and shows the socket message 61471 through the
//    Prompter on the worker thread. It never waits for the front end's thread otherwise;
//    a front end with a window queues events to it and answers questions as it likes.
//  - cancel() tells whether the front end's window closes now (SessionCancel): CloseNow when
//    there is no connection (before the worker made its socket, which also gives the session
//    up, or after it destroyed it, as while the busy text is shown); Cancelling when it
//    interrupted a blocking connect, send or receive (it posts Cancelling, on the calling
//    thread and under the runner's lock, so a sink must not call back into the runner; the
//    window stays, and the worker then posts Close after a connect or Busy after a transfer);
//    NoEffect when connected but between calls, as in a pause.
//  - The end is the Close event (the window closes) or the Busy event (the window shows the
//    busy text until the user closes it; cancel() then answers CloseNow). The completion
//    flag is written before Close is posted, and after Close or Busy the worker touches the
//    context no more. Read the context and outcome() after that event, or after wait().
//  - The destructor gives the session up (no more questions; a blocking call is cancelled)
//    and joins the worker, which may take the rest of a pause of up to 3 s. The context,
//    the Prompter, the ProgressSink and the Sleeper must outlive the runner; destroying it
//    while the worker waits for the Prompter's answer waits for that answer.
//  - run() is the blocking form: the same checks and steps on the calling thread, which then
//    gets every Prompter call and every progress event. It needs no event loop and no thread.
#pragma once

#include "core/Services.h"
#include "core/session/SessionContext.h"
#include "core/session/SessionStream.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvane {

// The outside world of a session.
struct SessionServices {
    Prompter* prompter = nullptr;          // required
    ProgressSink* progress = nullptr;      // may be null: no progress
    Sleeper* sleeper = nullptr;            // required: the protocol's pauses
    const StringTable* strings = nullptr;  // null: strings()
    // The product check; empty: CheckDevice (the transfer port's product query).
    std::function<int(const std::string& address)> checkDevice;
    // 0: the transfer library's connect time-out (SetConnectTimeout; 5 s by default), so a
    // switched-off device costs seconds, not the system's minutes.
    int connectTimeoutMs = 0;
    // The reply wait: every reply (its header and records) must arrive whole within it from its
    // request, and every send must be taken within it. 0: the transfer library's reply wait
    // (SetReplyTimeout; 60 s by default), so one setting bounds both ports.
    int transferTimeoutMs = 0;
};

// Why a run did not complete.
enum class SessionFailure {
    None,
    NotStarted,      // empty address, port other than 5548, unknown operation, too many records to send
    NoAnswer,        // the product check found no device (message shown)
    NoSocket,        // no socket could be created (message shown unless quiet)
    NotConnected,    // the connection failed and was not retried
    Cancelled,       // a blocking call was cancelled
    Refused,         // the device answered status 3
    ConnectionLost,  // the connection closed or failed during the exchange
    NoReply,         // connected, then a reply did not arrive whole within the reply wait
    BadReply,        // a reply announced more than its record area holds, or too little
    Abandoned,       // the front end gave the session up before it connected
};

// What cancel() found, and so what the front end's window does.
enum class SessionCancel {
    CloseNow,    // no connection (not yet, or no more): close the window now
    Cancelling,  // a blocking call was interrupted: keep the window; the worker ends it
    NoEffect,    // connected, between calls (for example in a pause): nothing changes
};

// The outcome of a run, for the front ends' messages.
struct SessionOutcome {
    bool completed = false;
    SessionFailure failure = SessionFailure::None;
    std::string message;        // the system's text for the failure (61588, 61471, 61470, 61562 ...)
    bool messageShown = false;  // the Prompter has shown message already
    std::string detail;         // why, in a few words ("the device refused the request"), or empty
    long long replyWaitMs = 0;  // NoReply, and NoAnswer after a product check that timed out: the wait
};

// The text a progress window shows for an event: 61554 to 61556 with the target suffix,
// 61562, 61557 followed by the suffix; empty for Close. The suffix is " [name]: address"
// once the device name is known, else " address".
std::string SessionProgressText(const ProgressEvent& event, const StringTable& table);

class SessionRunner {
public:
    SessionRunner(SessionContext& context, SessionServices services);
    ~SessionRunner();
    SessionRunner(const SessionRunner&) = delete;
    SessionRunner& operator=(const SessionRunner&) = delete;

    // The checks, then the worker. False when the session does not start (outcome() says why).
    bool start();
    // The checks and the worker's steps on the calling thread, to the end: the blocking form.
    // Nothing can cancel it but the destructor of a runner that another thread owns; the
    // Prompter and the ProgressSink are called on the calling thread.
    SessionOutcome run();
    SessionCancel cancel();
    // Blocks until the worker has ended (at once when it never started).
    void wait();
    // Valid once the worker has ended or start() returned false.
    SessionOutcome outcome() const;

private:
    bool check();
    void work();
    bool connectWithRetries(SessionConnection& connection);
    void post(ProgressStage stage);
    void release(std::unique_ptr<SessionConnection>& connection, bool clean);
    void fail(SessionFailure failure, bool shown, std::string detail = {}, long long waitMs = 0);
    bool abandoned() const;
    const StringTable& texts() const;

    SessionContext& m_context;
    SessionServices m_services;

    // The lock around the current connection: the worker holds it while it sets, destroys
    // and clears the connection, and cancel() while it reads it and cancels a call on it, so
    // a cancel never reaches a destroyed socket.
    mutable std::mutex m_mutex;
    SessionConnection* m_current = nullptr;
    std::string m_deviceName;  // copied by the worker from the device information before it posts
    bool m_abandoned = false;
    bool m_ran = false;
    SessionOutcome m_outcome;
    std::thread m_worker;
};

// The blocking form (SessionRunner::run): runs the operation of the context to its end
// (checks, exchange, close) on the calling thread, which also answers the Prompter and takes
// the progress. The completion flag is also in context.completed.
SessionOutcome RunSession(SessionContext& context, const SessionServices& services);

// One operation's exchange on a connected pair of archives: the steps, pauses and progress
// of the operation, every record converted on the way. False when it failed (a refusal, a
// closed or failed connection, a cancel, a reply too long for its area); never throws for
// the connection's sake. `why` (if given) receives the failure and a few words on it.
bool RunSessionOperation(SessionContext& context, SessionArchive& store, SessionArchive& load, Sleeper& sleeper,
                         const std::function<void(ProgressStage)>& post, SessionOutcome* why = nullptr);

}  // namespace orvane
