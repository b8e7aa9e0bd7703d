#include "transport.h"

#include "devxfer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>

namespace devxfer {

namespace {
using Clock = std::chrono::steady_clock;

thread_local int t_lastError = 0;
thread_local Outcome t_outcome = Outcome::Done;
thread_local long long t_outcomeWaitMs = 0;
thread_local bool t_hasDeadline = false;
thread_local Clock::time_point t_deadline{};

std::atomic<int> g_waitUnitMs{1000};
constexpr int kDefaultConnectTimeoutMs = 5000;
std::atomic<int> g_connectTimeoutMs{kDefaultConnectTimeoutMs};
std::atomic<int> g_replyWaitMs{0};  // 0: the protocol's 60 seconds
// No wait of the protocol comes near this; it keeps the clock arithmetic far from overflow.
constexpr long long kLongestWaitMs = 1000LL * 3600 * 24 * 365;

long long msBetween(Clock::time_point from, Clock::time_point to) {
    auto d = std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
    return d <= 0 ? 0 : (d + 999) / 1000;  // a part of a millisecond still to wait is waited
}

int pollFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;  // a signal is not a reply; the connect's wait restarts, which can only lengthen it
        if (r <= 0)
            return r;
        return p.revents;
    }
}
}  // namespace

int lastError() { return t_lastError; }
void setError(int code) { t_lastError = code; }

void setWaitUnitForTesting(int millisecondsPerSecond) {
    g_waitUnitMs = millisecondsPerSecond > 0 ? millisecondsPerSecond : 1000;
}
int waitUnitMs() { return g_waitUnitMs; }

int connectTimeoutMs() { return g_connectTimeoutMs; }
void setConnectTimeoutMs(int milliseconds) {
    // Zero or a negative value restores 5000 ms; poll would take a negative time-out as an endless
    // wait.
    g_connectTimeoutMs = milliseconds > 0 ? milliseconds : kDefaultConnectTimeoutMs;
}

int replyWaitMs() {
    int set = g_replyWaitMs;
    if (set > 0)
        return set;
    long long ms = static_cast<long long>(kReplyWaitSeconds) * waitUnitMs();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}
void setReplyWaitMs(int milliseconds) { g_replyWaitMs = milliseconds > 0 ? milliseconds : 0; }

long long stageWaitMs(int protocolSeconds) {
    const long long own = static_cast<long long>(std::max(protocolSeconds, 0)) * waitUnitMs();
    const int set = g_replyWaitMs;
    if (set <= 0)
        return own;
    if (protocolSeconds == kReplyWaitSeconds)
        return set;
    return protocolSeconds > kReplyWaitSeconds ? std::max<long long>(own, set) : std::min<long long>(own, set);
}

void setCallDeadline(int millisecondsFromNow) {
    t_hasDeadline = millisecondsFromNow > 0;
    if (t_hasDeadline)
        t_deadline = Clock::now() + std::chrono::milliseconds(millisecondsFromNow);
}

long long callDeadlineLeftMs() { return t_hasDeadline ? msBetween(Clock::now(), t_deadline) : -1; }

void setOutcome(Outcome outcome, long long waitMs) {
    t_outcome = outcome;
    t_outcomeWaitMs = outcome == Outcome::NoReply ? waitMs : 0;
}
Outcome lastOutcome() { return t_outcome; }
long long lastOutcomeWaitMs() { return t_outcomeWaitMs; }

bool Connection::open(const char* ip, int port) {
    close();
    m_staged = false;
    setOutcome(Outcome::Done);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Unparseable text gives the all-ones address, whose connect fails below.
    addr.sin_addr.s_addr = inet_addr(ip ? ip : "");

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setError(XFER_ERR_SOCKET);
        setOutcome(Outcome::NotConnected);
        return false;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // The connect has its own time-out, and no more than the thread's deadline leaves.
    long long wait = connectTimeoutMs();
    const long long left = callDeadlineLeftMs();
    if (left >= 0)
        wait = std::min(wait, left);
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        int ev = pollFor(fd, POLLOUT, static_cast<int>(wait));
        if (ev > 0) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    if (!ok) {
        ::close(fd);
        setError(XFER_ERR_SOCKET);
        setOutcome(Outcome::NotConnected);
        return false;
    }
    // Receives block after a poll has said that something came; sends never block (each
    // send waits in a poll bounded by the stage).
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    return true;
}

void Connection::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void Connection::startStage(int protocolSeconds) { startStageMs(stageWaitMs(protocolSeconds)); }

void Connection::startStageMs(long long milliseconds) {
    m_staged = true;
    m_stageStart = Clock::now();
    m_stageEnd = m_stageStart + std::chrono::milliseconds(std::clamp<long long>(milliseconds, 0, kLongestWaitMs));
}

Connection::Clock::time_point Connection::waitEnd(int seconds, long long& waitMs) const {
    const Clock::time_point now = Clock::now();
    Clock::time_point end = Clock::time_point::max();
    if (seconds >= 0)
        end = now + std::chrono::milliseconds(std::min(stageWaitMs(seconds), kLongestWaitMs));
    if (m_staged)
        end = std::min(end, m_stageEnd);
    if (t_hasDeadline)
        end = std::min(end, t_deadline);
    waitMs = end == Clock::time_point::max() ? 0 : msBetween(m_staged ? m_stageStart : now, end);
    return end;
}

Wait Connection::pollUntil(short events, Clock::time_point end) {
    for (;;) {
        int timeout = -1;
        if (end != Clock::time_point::max()) {
            const long long left = msBetween(Clock::now(), end);
            if (left <= 0) {
                // What has arrived already is taken even at the end of the wait.
                int r = pollFor(m_fd, events, 0);
                return r < 0 ? Wait::Failed : r == 0 ? Wait::TimedOut : Wait::Ready;
            }
            timeout = static_cast<int>(std::min<long long>(left, INT_MAX));
        }
        pollfd p{m_fd, events, 0};
        int r = ::poll(&p, 1, timeout);
        if (r < 0 && errno == EINTR)
            continue;  // a signal is not a reply: the same end still holds
        if (r < 0)
            return Wait::Failed;
        if (r > 0)
            return Wait::Ready;  // data, room, an orderly close or a reset: the call tells which
        if (timeout >= 0 && Clock::now() >= end)
            return Wait::TimedOut;
    }
}

bool Connection::sendAll(const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    long long waitMs = 0;
    const Clock::time_point end = waitEnd(-1, waitMs);
    while (len > 0) {
        ssize_t n = ::send(m_fd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            Wait w = pollUntil(POLLOUT, end);
            if (w == Wait::Ready)
                continue;
            if (w == Wait::TimedOut) {
                // The device takes no more data: it has stopped answering as surely as a silent one.
                setError(XFER_ERR_TIMEOUT);
                setOutcome(Outcome::NoReply, waitMs);
                return false;
            }
        }
        setError(XFER_ERR_SOCKET);
        setOutcome(Outcome::Closed);
        return false;
    }
    return true;
}

bool Connection::sendWord(int32_t value) {
    unsigned char b[4];
    putLE32(b, static_cast<uint32_t>(value));
    return sendAll(b, sizeof b);
}

Wait Connection::waitReadable(int seconds) {
    long long waitMs = 0;
    Wait w = pollUntil(POLLIN, waitEnd(seconds, waitMs));
    if (w == Wait::TimedOut)
        setOutcome(Outcome::NoReply, waitMs);
    else if (w == Wait::Failed)
        setOutcome(Outcome::Closed);
    return w;
}

long Connection::recvSome(void* data, size_t len) {
    for (;;) {
        ssize_t n = ::recv(m_fd, data, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            setOutcome(Outcome::Closed);
        return static_cast<long>(n);
    }
}

Wait Connection::recvExact(int seconds, void* data, size_t len) {
    char* p = static_cast<char*>(data);
    long long waitMs = 0;
    // One end for the whole of it: a device that sends a byte at a time gets no more time
    // than one that sends nothing.
    const Clock::time_point end = waitEnd(seconds, waitMs);
    while (len > 0) {
        Wait w = pollUntil(POLLIN, end);
        if (w != Wait::Ready) {
            setOutcome(w == Wait::TimedOut ? Outcome::NoReply : Outcome::Closed, waitMs);
            return w;
        }
        long n = recvSome(p, len);
        if (n <= 0)
            return Wait::Failed;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return Wait::Ready;
}

Wait Connection::recvWord(int seconds, int32_t& value) {
    unsigned char b[4];
    Wait w = recvExact(seconds, b, sizeof b);
    // Unless the result is Ready, the caller's value stays as it was.
    if (w == Wait::Ready)
        value = static_cast<int32_t>(getLE32(b));
    return w;
}

}  // namespace devxfer

extern "C" DEVXFER_API int SetConnectTimeout(int milliseconds) {
    devxfer::setConnectTimeoutMs(milliseconds);
    return 1;
}

extern "C" DEVXFER_API int GetConnectTimeout(void) { return devxfer::connectTimeoutMs(); }

extern "C" DEVXFER_API int SetReplyTimeout(int milliseconds) {
    devxfer::setReplyWaitMs(milliseconds);
    return 1;
}

extern "C" DEVXFER_API int GetReplyTimeout(void) { return devxfer::replyWaitMs(); }

extern "C" DEVXFER_API int SetCallDeadline(int milliseconds) {
    devxfer::setCallDeadline(milliseconds);
    return 1;
}

extern "C" DEVXFER_API int GetCallDeadlineLeft(void) {
    const long long left = devxfer::callDeadlineLeftMs();
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

extern "C" DEVXFER_API int ConnectionTest(const char* ip) {
    devxfer::Connection c;
    // The connection closes on return, and success leaves an earlier error code in place.
    return c.open(ip) ? 1 : 0;
}

extern "C" DEVXFER_API int GetLastTransferError(void) { return devxfer::lastError(); }

extern "C" DEVXFER_API int GetLastTransferOutcome(void) { return static_cast<int>(devxfer::lastOutcome()); }

extern "C" DEVXFER_API int GetLastTransferWait(void) {
    const long long ms = devxfer::lastOutcomeWaitMs();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}
