#include "core/session/SessionRunner.h"

#include "core/DeviceProblem.h"
#include "core/session/ProductCheck.h"
#include "core/session/SessionFields.h"
#include "devxfer.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace orvane {

namespace {

constexpr uint32_t kTextConnecting = 61554;
constexpr uint32_t kTextSending = 61555;
constexpr uint32_t kTextReceiving = 61556;
constexpr uint32_t kTextCanceling = 61557;
constexpr uint32_t kTextBusy = 61562;
constexpr uint32_t kTextRetry = 61470;
constexpr uint32_t kTextNoSocket = 61471;
constexpr uint32_t kTextCannotConnect = 61588;

// Fills the "%s" of a text with value; a text without one (a language pack's) is shown
// followed by the value, so the address is never lost.
std::string fillText(const std::string& format, const std::string& value) { return FillText(format, {value}); }

// Brings its own leading space, so the text before it needs none: a device named Office gives "
// [Office]: " and then the address.
std::string targetSuffix(const ProgressEvent& e) {
    return e.deviceName.empty() ? " " + e.address : " [" + e.deviceName + "]: " + e.address;
}

}  // namespace

std::string SessionProgressText(const ProgressEvent& event, const StringTable& table) {
    switch (event.stage) {
    case ProgressStage::Connecting: return fillText(table.text(kTextConnecting), targetSuffix(event));
    case ProgressStage::Sending: return fillText(table.text(kTextSending), targetSuffix(event));
    case ProgressStage::Receiving: return fillText(table.text(kTextReceiving), targetSuffix(event));
    case ProgressStage::Busy:
        return event.reason.empty() ? table.text(kTextBusy) : table.text(kTextBusy) + "\n" + event.reason;
    case ProgressStage::Cancelling: return table.text(kTextCanceling) + targetSuffix(event);
    case ProgressStage::Close: break;
    }
    return std::string();
}

SessionRunner::SessionRunner(SessionContext& context, SessionServices services)
    : m_context(context), m_services(std::move(services)) {}

// Marks the session abandoned so that a worker stops retrying, interrupts a blocking call, then
// joins. The lock is dropped before the join, because the worker takes the same mutex to finish
// and would otherwise wait forever.
SessionRunner::~SessionRunner() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_abandoned = true;
        if (m_current)
            m_current->cancelBlockingCall();
    }
    wait();
}

const StringTable& SessionRunner::texts() const { return m_services.strings ? *m_services.strings : strings(); }

bool SessionRunner::abandoned() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_abandoned;
}

void SessionRunner::fail(SessionFailure failure, bool shown, std::string detail, long long waitMs) {
    std::string message;
    const std::string& address = m_context.deviceAddress;
    switch (failure) {
    case SessionFailure::None: break;
    case SessionFailure::NotStarted: message = "The session was not started"; break;
    case SessionFailure::NoAnswer:
        // A product check that connected and then heard nothing says so, not "cannot connect".
        message = waitMs > 0 ? DeviceProblemText(address, {DeviceProblem::StoppedAnswering, waitMs}, texts())
                             : address + ": " + texts().text(kTextCannotConnect);
        break;
    case SessionFailure::NoReply:
        message = DeviceProblemText(address, {DeviceProblem::StoppedAnswering, waitMs}, texts());
        break;
    case SessionFailure::NoSocket: message = texts().text(kTextNoSocket); break;
    case SessionFailure::NotConnected: message = texts().text(kTextRetry); break;
    case SessionFailure::Abandoned: break;  // the front end gave up: there is nobody to tell
    case SessionFailure::Cancelled:
    case SessionFailure::Refused:
    case SessionFailure::ConnectionLost:
    case SessionFailure::BadReply: message = texts().text(kTextBusy); break;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outcome.completed = false;
    m_outcome.failure = failure;
    m_outcome.message = std::move(message);
    m_outcome.messageShown = shown;
    m_outcome.detail = std::move(detail);
    m_outcome.replyWaitMs = waitMs;
}

bool SessionRunner::check() {
    if (m_worker.joinable() || m_ran)
        return false;  // one run per runner
    m_ran = true;
    m_context.completed = 0;
    const std::string& address = m_context.deviceAddress;
    if (!m_services.prompter || !m_services.sleeper) {
        fail(SessionFailure::NotStarted, false, "no prompter or sleeper");
        return false;
    }
    if (address.empty() || m_context.port != SESSION_PORT || !IsSessionOperation(m_context.operation)) {
        fail(SessionFailure::NotStarted, false,
             address.empty() ? "no device address"
             : m_context.port != SESSION_PORT ? "port " + std::to_string(m_context.port) + " is not the session port"
                                              : "no operation " + std::to_string(m_context.operation));
        return false;
    }
    SetLastDeviceCallOutcome({});
    int result = m_services.checkDevice ? m_services.checkDevice(address) : CheckDevice(address);
    if (result == CHECK_DEVICE_NO_ANSWER) {
        const DeviceCallOutcome why = LastDeviceCallOutcome();
        const long long waitMs = why.problem == DeviceProblem::StoppedAnswering ? std::max(why.waitMs, 1LL) : 0;
        fail(SessionFailure::NoAnswer, true, {}, waitMs);
        // Shown also for a quiet session: nothing else would tell why nothing happened.
        m_services.prompter->message(waitMs ? IDS_STOPPED_ANSWERING : kTextCannotConnect, outcome().message,
                                     MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outcome = SessionOutcome();
    return true;
}

bool SessionRunner::start() {
    if (!check())
        return false;
    // If no thread can be created, the runner is spent all the same, and a new attempt needs a new
    // one.
    try {
        m_worker = std::thread(&SessionRunner::work, this);
    } catch (const std::system_error& e) {
        fail(SessionFailure::NotStarted, false, std::string("no worker thread: ") + e.what());
        return false;
    }
    return true;
}

// Does the work on the calling thread and returns the outcome even when the checks fail. cancel()
// can still be called from another thread.
SessionOutcome SessionRunner::run() {
    if (check())
        work();
    return outcome();
}

SessionCancel SessionRunner::cancel() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_current) {
        // Before the socket exists or after it is gone: the window closes, and a worker that
        // has not connected yet gives the session up instead of going on behind it.
        m_abandoned = true;
        return SessionCancel::CloseNow;
    }
    // A connection exists, but the worker is between blocking calls, for example in a pause or
    // waiting for the user's answer, so there is nothing to interrupt.
    if (!m_current->blockingCallInProgress())
        return SessionCancel::NoEffect;
    // The event goes out before the interruption, so it precedes whatever the worker posts in
    // response. It is posted with m_mutex held, so the receiver must not call back into the runner
    // from inside post().
    if (m_services.progress) {
        ProgressEvent e;
        e.stage = ProgressStage::Cancelling;
        e.address = m_context.deviceAddress;
        // Uses the copied name, since the worker may be writing the device information at this
        // moment.
        e.deviceName = m_deviceName;
        m_services.progress->post(e);
    }
    return m_current->cancelBlockingCall() ? SessionCancel::Cancelling : SessionCancel::NoEffect;
}

void SessionRunner::wait() {
    if (m_worker.joinable())
        m_worker.join();
}

SessionOutcome SessionRunner::outcome() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    SessionOutcome o = m_outcome;
    // The flag comes from the context, where work() sets it under this lock after a session has
    // ended well.
    o.completed = m_context.completed == 1;
    return o;
}

void SessionRunner::post(ProgressStage stage) {
    // The name is copied here, on the worker, which alone writes the device information.
    std::string name = DecodeDeviceInfo(m_context.deviceInfo).name;
    std::string reason;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_deviceName = name;
        if (stage == ProgressStage::Busy && m_outcome.failure == SessionFailure::NoReply)
            reason = m_outcome.message;
    }
    if (!m_services.progress)
        return;
    ProgressEvent e;
    e.stage = stage;
    e.address = m_context.deviceAddress;
    e.deviceName = std::move(name);
    e.reason = std::move(reason);
    m_services.progress->post(e);
}

// Draining can block, so it happens before the lock is taken. Destroying the connection and
// clearing m_current share one lock, so cancel() cannot reach a connection that is gone.
void SessionRunner::release(std::unique_ptr<SessionConnection>& connection, bool clean) {
    if (clean)
        connection->shutdownAndDrain();
    std::lock_guard<std::mutex> lock(m_mutex);
    connection.reset();
    m_current = nullptr;
}

// Tries until a connect succeeds, the user declines or the session is given up. Each return of
// false follows a call to fail(), so the caller has just to clean up.
bool SessionRunner::connectWithRetries(SessionConnection& connection) {
    int timeoutMs = m_services.connectTimeoutMs > 0 ? m_services.connectTimeoutMs : GetConnectTimeout();
    const uint16_t port = static_cast<uint16_t>(m_context.port);
    for (;;) {
        SocketResult r = connection.connect(m_context.deviceAddress, port, timeoutMs);
        if (r == SocketResult::Ok)
            return true;
        if (r == SocketResult::Interrupted) {
            fail(SessionFailure::Cancelled, false, "the connect was cancelled");
            return false;
        }
        // A quiet session makes one attempt and does not ask.
        if (m_context.quiet) {
            fail(SessionFailure::NotConnected, false);
            return false;
        }
        if (abandoned()) {
            fail(SessionFailure::Abandoned, false);
            return false;
        }
        MessageAnswer answer = m_services.prompter->message(kTextRetry, texts().text(kTextRetry),
                                                            MessageIcon::Question, MessageButtons::YesNo);
        if (answer != MessageAnswer::Yes) {
            fail(SessionFailure::NotConnected, false);
            return false;
        }
        // Asked again because the session may have been abandoned while the question was on
        // screen, and a Yes must not revive it.
        if (abandoned()) {
            fail(SessionFailure::Abandoned, false);
            return false;
        }
        // A retry is a fresh connect to the same address and port, on a fresh socket.
        if (!connection.create()) {
            fail(SessionFailure::NoSocket, false);
            return false;
        }
    }
}

void SessionRunner::work() {
    m_context.completed = 0;
    auto connection = std::make_unique<SessionConnection>();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_abandoned) {
            m_outcome.failure = SessionFailure::Abandoned;
            return;
        }
        m_current = connection.get();
    }
    if (!connection->create()) {
        // The message comes before the connection is cleared, so that a cancel while it is
        // shown does not close the window underneath it.
        bool shown = !m_context.quiet && !abandoned();
        if (shown)
            m_services.prompter->message(kTextNoSocket, texts().text(kTextNoSocket), MessageIcon::Error,
                                         MessageButtons::Ok);
        fail(SessionFailure::NoSocket, shown);
        release(connection, false);
        post(ProgressStage::Close);
        return;
    }
    connection->setTransferTimeoutMs(m_services.transferTimeoutMs > 0 ? m_services.transferTimeoutMs
                                                                      : GetReplyTimeout());

    post(ProgressStage::Connecting);
    if (!connectWithRetries(*connection)) {
        release(connection, false);
        post(ProgressStage::Close);
        return;
    }

    SessionArchive store(*connection, SessionArchive::Mode::Store);
    SessionArchive load(*connection, SessionArchive::Mode::Load);
    SessionOutcome why;
    bool ok = RunSessionOperation(
        m_context, store, load, *m_services.sleeper, [this](ProgressStage s) { post(s); }, &why);
    load.abort();
    store.abort();
    if (!ok) {
        fail(why.failure, false, why.detail, why.replyWaitMs);
        release(connection, false);
        post(ProgressStage::Busy);
        return;
    }
    release(connection, true);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_context.completed = 1;
    }
    post(ProgressStage::Close);
}

// Blocks until the session ends. The context is used in place and carries the results back.
SessionOutcome RunSession(SessionContext& context, const SessionServices& services) {
    return SessionRunner(context, services).run();
}

}  // namespace orvane
