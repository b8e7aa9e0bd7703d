#include "core/session/SessionStream.h"

#include "core/IPAddress.h"
#include "devxfer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace orvane {

// ---- SessionConnection ---------------------------------------------------------------------

// Marks one blocking call, so that a cancel from another thread reaches this call and only
// this one: a cancel that arrives while the call runs makes it fail with Interrupted even if
// its bytes came at the same moment; one that came before the call started is forgotten.
class SessionConnection::CallScope {
public:
    explicit CallScope(SessionConnection& c) : m_c(c) {
        std::lock_guard<std::mutex> lock(m_c.m_callMutex);
        m_c.m_inCall = true;
        m_c.m_cancelled = false;
        // The eventfd stays readable until it is read, so a leftover wake-up would end this call's
        // first poll as Interrupted. One read resets the counter; the next fails because the
        // descriptor is non-blocking, which ends the loop.
        if (m_c.m_signalled) {  // a cancel's wake-up that came too late for its call
            uint64_t drained;
            while (::read(m_c.m_wakeFd, &drained, sizeof drained) > 0) {
            }
            m_c.m_signalled = false;
        }
    }
    ~CallScope() {
        std::lock_guard<std::mutex> lock(m_c.m_callMutex);
        m_c.m_inCall = false;
    }
    // Every return after the scope is built must go through here, since this is where a cancel
    // overrides the call's own result. Testing the flag and clearing m_inCall under one lock
    // leaves no gap: a cancel either changes this result or finds no call and returns false.
    SocketResult finish(SocketResult r) {
        std::lock_guard<std::mutex> lock(m_c.m_callMutex);
        if (m_c.m_cancelled)
            r = SocketResult::Interrupted;
        m_c.m_cancelled = false;
        m_c.m_inCall = false;
        return r;
    }

private:
    SessionConnection& m_c;
};

// The eventfd lives as long as the object and serves each socket that create() makes in turn.
SessionConnection::SessionConnection() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SessionConnection::SessionConnection(int connectedFd) : SessionConnection() {
    m_fd = connectedFd;
    // The transfer calls rely on EAGAIN to reach waitFor. On a blocking descriptor, recv itself
    // would sleep where the eventfd cannot wake it.
    if (m_fd >= 0)
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL, 0) | O_NONBLOCK);
}

SessionConnection::~SessionConnection() {
    close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

bool SessionConnection::create() {
    close();
    if (m_wakeFd < 0)
        return false;  // without it no call could be cancelled
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return false;
    // Each header and each payload is flushed as one piece; none may wait for an earlier
    // piece's acknowledgement.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void SessionConnection::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // The -1 makes a second close harmless and lets later connects, sends and receives return
        // Failed instead of using a descriptor number the system may have reused.
        m_fd = -1;
    }
}

// The answer may be out of date once the lock is released; the return value of
// cancelBlockingCall() is the one to act on.
bool SessionConnection::blockingCallInProgress() const {
    std::lock_guard<std::mutex> lock(m_callMutex);
    return m_inCall;
}

bool SessionConnection::cancelBlockingCall() {
    std::lock_guard<std::mutex> lock(m_callMutex);
    if (!m_inCall)
        return false;
    // The flag decides the result and the eventfd only ends the sleep, so a call that is not in
    // poll at this moment still reports Interrupted from finish().
    m_cancelled = true;
    m_signalled = true;
    uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof one) < 0) {
        // an eventfd write only fails when its counter is full, which wakes the call as well
    }
    return true;
}

SessionConnection::Clock::time_point SessionConnection::endOf(int timeoutMs) {
    const Clock::time_point now = Clock::now();
    Clock::time_point end = timeoutMs > 0 ? now + std::chrono::milliseconds(timeoutMs) : Clock::time_point::max();
    const int left = GetCallDeadlineLeft();
    if (left >= 0)
        end = std::min(end, now + std::chrono::milliseconds(left));
    return end;
}

SocketResult SessionConnection::waitFor(short events, Clock::time_point end, Clock::time_point from) {
    for (;;) {
        int wait = -1;
        if (end != Clock::time_point::max()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) {
                m_lastWaitMs = std::chrono::duration_cast<std::chrono::milliseconds>(end - from).count();
                return SocketResult::TimedOut;
            }
            wait = static_cast<int>(std::min<long long>(left + 1, INT32_MAX));
        }
        pollfd fds[2] = {{m_fd, events, 0}, {m_wakeFd, POLLIN, 0}};
        int r = ::poll(fds, 2, wait);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return SocketResult::Failed;
        if (fds[1].revents)
            return SocketResult::Interrupted;
        if (r == 0)
            continue;  // the end is checked above
        return SocketResult::Ok;  // ready, or an error that the call itself will report
    }
}

SocketResult SessionConnection::connect(const std::string& ip, uint16_t port, int timeoutMs) {
    if (m_fd < 0)
        return SocketResult::Failed;
    CallScope scope(*this);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    const std::optional<uint32_t> address = ParseIPText(ip);
    if (!address)
        return scope.finish(SocketResult::Failed);
    addr.sin_addr.s_addr = htonl(*address);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
        return scope.finish(SocketResult::Ok);
    if (errno != EINPROGRESS)
        return scope.finish(SocketResult::Failed);
    const Clock::time_point start = Clock::now();
    SocketResult w = waitFor(POLLOUT, endOf(timeoutMs > 0 ? timeoutMs : 1), start);
    if (w != SocketResult::Ok)
        return scope.finish(w);
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
        return scope.finish(SocketResult::Failed);
    return scope.finish(SocketResult::Ok);
}

SocketResult SessionConnection::sendAll(const void* data, size_t len) {
    if (m_fd < 0)
        return SocketResult::Failed;
    CallScope scope(*this);
    const char* p = static_cast<const char*>(data);
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = endOf(m_transferTimeoutMs);
    while (len > 0) {
        ssize_t n = ::send(m_fd, p, len, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            len -= static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            SocketResult w = waitFor(POLLOUT, end, start);
            if (w != SocketResult::Ok)
                return scope.finish(w);
            continue;
        }
        return scope.finish(SocketResult::Failed);
    }
    // The request has gone: its reply is due within the reply wait from now.
    m_requestEnd = Clock::now();
    m_replyDue = endOf(m_transferTimeoutMs);
    return scope.finish(SocketResult::Ok);
}

SocketResult SessionConnection::receiveSome(void* data, size_t len, size_t& received) {
    received = 0;
    if (m_fd < 0)
        return SocketResult::Failed;
    CallScope scope(*this);
    for (;;) {
        ssize_t n = ::recv(m_fd, data, len, 0);
        if (n >= 0) {
            received = static_cast<size_t>(n);
            return scope.finish(SocketResult::Ok);
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return scope.finish(SocketResult::Failed);
        // Counted from the request, never from the last piece of the reply; with no request
        // sent yet (a peer that speaks first), from now.
        if (m_replyDue == Clock::time_point::max() && m_transferTimeoutMs > 0) {
            m_requestEnd = Clock::now();
            m_replyDue = endOf(m_transferTimeoutMs);
        }
        const Clock::time_point end = std::min(m_replyDue, endOf(0));
        SocketResult w = waitFor(POLLIN, end, m_requestEnd);
        if (w != SocketResult::Ok)
            return scope.finish(w);
    }
}

// Runs outside any CallScope, so a cancel finds no call here; MSG_DONTWAIT keeps the loop from
// sleeping, and it also stops when nothing is waiting. The descriptor stays open until close().
void SessionConnection::shutdownAndDrain() {
    if (m_fd < 0)
        return;
    ::shutdown(m_fd, SHUT_RDWR);
    char piece[50];
    for (;;) {
        ssize_t n = ::recv(m_fd, piece, sizeof piece, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
    }
}

// ---- SessionArchive ------------------------------------------------------------------------

namespace {

[[noreturn]] void raise(SocketResult r, const char* doing, long long waitMs) {
    const char* why = "failed";
    switch (r) {
    case SocketResult::TimedOut: why = "timed out"; break;
    case SocketResult::Interrupted: why = "was cancelled"; break;
    default: break;
    }
    throw SessionStreamError(r, std::string(doing) + " " + why, r == SocketResult::TimedOut ? waitMs : 0);
}

}  // namespace

// At least one byte of buffer is needed: with none, write() would copy nothing per round and never
// finish.
SessionArchive::SessionArchive(SessionConnection& connection, Mode mode, size_t bufferSize)
    : m_connection(connection), m_mode(mode), m_buffer(std::max<size_t>(bufferSize, 1)) {}

void SessionArchive::sendOut(const uint8_t* data, size_t len) {
    SocketResult r = m_connection.sendAll(data, len);
    if (r != SocketResult::Ok)
        raise(r, "sending", m_connection.lastWaitMs());
}

// Full buffers go out on the way and the rest waits for a flush: 5000 bytes into an empty
// 4096-byte buffer send 4096 and keep 904.
void SessionArchive::write(const void* data, size_t len) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (len > 0) {
        size_t n = std::min(len, m_buffer.size() - m_end);
        std::memcpy(m_buffer.data() + m_end, p, n);
        m_end += n;
        p += n;
        len -= n;
        if (m_end == m_buffer.size())
            flush();
    }
}

void SessionArchive::flush() {
    // In a load archive m_end counts received bytes, which must not be sent back; the mode test
    // prevents that.
    if (m_mode != Mode::Store || m_end == 0)
        return;
    size_t n = m_end;
    m_end = 0;  // what failed to go out is not sent again
    sendOut(m_buffer.data(), n);
}

void SessionArchive::read(void* data, size_t len) {
    uint8_t* p = static_cast<uint8_t*>(data);
    while (len > 0) {
        if (m_begin < m_end) {
            size_t n = std::min(len, m_end - m_begin);
            std::memcpy(p, m_buffer.data() + m_begin, n);
            m_begin += n;
            p += n;
            len -= n;
            continue;
        }
        m_begin = m_end = 0;
        // A long read goes straight into its destination; the buffer would only add a copy.
        const bool direct = len >= m_buffer.size();
        size_t got = 0;
        SocketResult r = m_connection.receiveSome(direct ? p : m_buffer.data(), direct ? len : m_buffer.size(), got);
        if (r != SocketResult::Ok)
            raise(r, "receiving", m_connection.lastWaitMs());
        if (got == 0)
            throw SessionStreamError(SocketResult::Failed, "the device closed the connection");
        if (direct) {
            p += got;
            len -= got;
        } else {
            m_end = got;
        }
    }
}

void SessionArchive::abort() { m_begin = m_end = 0; }

// ---- CNexoArchive and the header ------------------------------------------------------------

void CNexoArchive::Serialize(SessionArchive& archive) {
    if (archive.isStoring()) {
        archive.write(m_buffer, m_length);
        // Without the flush a short header would stay in the buffer while the caller went on to
        // wait for a reply to it.
        archive.flush();
    } else {
        archive.read(m_buffer, m_length);
    }
}

void SendSessionHeader(SessionHeader& header, uint8_t service, uint8_t command, uint8_t section, uint32_t length,
                       SessionArchive& store) {
    header.bytes.fill(0);
    header.bytes[SessionHeader::kService] = service;
    header.bytes[SessionHeader::kCommand] = command;
    header.bytes[SessionHeader::kSection] = section;
    // The caller's header keeps the converted length after the call, so its length() is no longer
    // the host-order value passed in.
    header.setLength(ConvertLong(length, SESSION_TO_NETWORK));
    CNexoArchive(header.bytes.data(), SessionHeader::kSize).Serialize(store);
}

bool ReceiveSessionHeader(SessionHeader& header, SessionArchive& load) {
    header.bytes.fill(0);
    CNexoArchive(header.bytes.data(), SessionHeader::kSize).Serialize(load);
    // Converted before the status is tested, so the length is in host order even when the result
    // is false. A broken connection throws from the read above and does not return false.
    header.setLength(ConvertLong(header.length(), SESSION_TO_HOST));
    return header.status() != SESSION_STATUS_REFUSED;
}

}  // namespace orvane
