/*
 * Carries the transfer protocol's bytes over a blocking IPv4 TCP socket and bounds how long each
 * connect or reply may take. An exchange opens a Connection, sends with sendWord or sendAll, then
 * reads with recvWord or recvExact, which poll before each receive. Connect and send failures
 * record an error code per thread, while the receive side only returns a Wait and leaves the code
 * to its caller. The two time settings are shared by all threads, hence atomic.
 */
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

#include <atomic>
#include <chrono>

namespace devxfer {

namespace {
thread_local int t_lastError = 0;
std::atomic<int> g_waitUnitMs{1000};
constexpr int kDefaultConnectTimeoutMs = 5000;
std::atomic<int> g_connectTimeoutMs{kDefaultConnectTimeoutMs};

int pollFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r < 0 && errno == EINTR)
            continue;  // a signal is not a reply; the wait restarts, which can only lengthen it
        if (r <= 0)
            return r;
        // Also non-zero for POLLERR and POLLHUP, which poll reports unasked, so a positive result
        // means "something happened", not success.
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

bool Connection::open(const char* ip, int port) {
    close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // Unparseable text gives the all-ones address, whose connect fails below.
    addr.sin_addr.s_addr = inet_addr(ip ? ip : "");

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setError(XFER_ERR_SOCKET);
        return false;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // Non-blocking only while connecting, so that poll sets the limit instead of the system's own
    // connect time-out. The old flags return afterwards because the send and receive loops expect
    // a blocking socket.
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        int ev = pollFor(fd, POLLOUT, connectTimeoutMs());
        if (ev > 0) {
            // A refused connect also wakes the poll, so SO_ERROR has to tell success from failure.
            int err = 0;
            socklen_t len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    if (!ok) {
        ::close(fd);
        setError(XFER_ERR_SOCKET);
        return false;
    }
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

bool Connection::sendAll(const void* data, size_t len) {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE could end the whole process.
        ssize_t n = ::send(m_fd, p, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            setError(XFER_ERR_SOCKET);
            return false;
        }
        // A send may take only part: if 600 of 1024 bytes go, the next round starts at offset 600
        // with 424 left.
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool Connection::sendWord(int32_t value) {
    unsigned char b[4];
    putLE32(b, static_cast<uint32_t>(value));
    return sendAll(b, sizeof b);
}

Wait Connection::waitReadable(int seconds) {
    long long ms = static_cast<long long>(seconds) * waitUnitMs();
    // Multiplied in 64 bits and capped at the largest int that poll accepts; 60 seconds at the
    // usual unit gives 60000 ms.
    int ev = pollFor(m_fd, POLLIN, ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms));
    if (ev < 0)
        return Wait::Failed;
    if (ev == 0)
        return Wait::TimedOut;
    return Wait::Ready;  // data, an orderly close or a reset: the receive tells which
}

long Connection::recvSome(void* data, size_t len) {
    for (;;) {
        ssize_t n = ::recv(m_fd, data, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

// The wait starts afresh for each part, so a word arriving byte by byte with a 60-second limit may
// take almost 240 seconds. After TimedOut, bytes already received are gone from the stream, so a
// repeated call would start mid-word. A len of 0 is Ready at once.
Wait Connection::recvExact(int seconds, void* data, size_t len) {
    char* p = static_cast<char*>(data);
    while (len > 0) {
        Wait w = waitReadable(seconds);
        if (w != Wait::Ready)
            return w;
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

extern "C" DEVXFER_API int ConnectionTest(const char* ip) {
    devxfer::Connection c;
    // The connection closes on return, and success leaves an earlier error code in place.
    return c.open(ip) ? 1 : 0;
}

extern "C" DEVXFER_API int GetLastTransferError(void) { return devxfer::lastError(); }
