// A plain HTTP/1.1 client over a raw socket for the exporter's tests and benchmark: it keeps a
// connection alive on request, sends exactly the bytes it is given (a header flood, one byte at
// a time) and reads one reply whole within a bound. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace httpprobe {

// A reply cut short by the time bound can still have head and closes filled; only status, which is
// set last, tells that the body arrived too.
struct Reply {
    int status = 0;  // 0: no whole reply
    std::string head, body;
    bool closes = false;  // "Connection: close"
};

// Owns one non-blocking socket and the bytes received beyond the last reply, so several replies
// can be read in turn from a kept-alive connection.
class Connection {
public:
    Connection() = default;
    Connection(const std::string& ip, int port, int timeoutMs = 5000, const std::string& from = {}) {
        open(ip, port, timeoutMs, from);
    }
    ~Connection() { close(); }
    // The source's descriptor becomes -1, or its destructor would close the socket taken over
    // here.
    Connection(Connection&& o) noexcept : m_fd(o.m_fd), m_buffer(std::move(o.m_buffer)) { o.m_fd = -1; }
    Connection& operator=(Connection&& o) noexcept {
        // Without this test a self-move would close its own socket and lose the buffer.
        if (this != &o) {
            close();
            m_fd = o.m_fd;
            m_buffer = std::move(o.m_buffer);
            o.m_fd = -1;
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // from: the loopback address to connect from (another client than the default one).
    bool open(const std::string& ip, int port, int timeoutMs = 5000, const std::string& from = {}) {
        // Drops the old socket and its unread bytes, which would otherwise be read as the new
        // peer's reply.
        close();
        // Non-blocking, so that the waiting happens in poll, where it can be bounded.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0)
            return false;
        // Small writes go out at once instead of being held back to be joined with later ones.
        int yes = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (!from.empty()) {
            sockaddr_in local{};
            // The port stays 0, so the system picks a free one.
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
            if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                close();
                return false;
            }
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
            close();
            return false;
        }
        pollfd p{m_fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // A refused connect also wakes poll; SO_ERROR tells it from a successful one.
        if (::poll(&p, 1, timeoutMs) != 1 || ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error) {
            close();
            return false;
        }
        return true;
    }
    bool isOpen() const { return m_fd >= 0; }
    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_buffer.clear();
    }

    // Sends all of bytes within the bound; false when the peer closed or the time ran out.
    bool send(const std::string& bytes, int timeoutMs = 5000) {
        // One deadline for the whole call: partial sends don't extend it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error; SIGPIPE would end the
            // test program.
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += size_t(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false;
            if (!wait(POLLOUT, end))
                return false;
        }
        return true;
    }

    // Reads one reply (status line, headers, a body of Content-Length bytes, none for HEAD).
    Reply read(int timeoutMs = 5000, bool head = false) {
        Reply r;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t headEnd;
        while ((headEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill(end))
                return r;
        // Keeps the last header's line end but not the blank line. For "HTTP/1.1 200 OK",
        // "Content-Length: 2" and body "ok", headEnd is 34: head takes 36 bytes, 38 are erased and
        // "ok" remains.
        r.head = m_buffer.substr(0, headEnd + 2);
        m_buffer.erase(0, headEnd + 4);
        size_t length = 0;
        // Header names may come in any case, so the search runs on a lowered copy and head stays
        // as received.
        std::string lower = r.head;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The leading line break ties the match to the start of a header line; the text searched
        // for is 17 characters long, so the number is read from at + 17. Without the header the
        // body is empty.
        const size_t at = lower.find("\r\ncontent-length:");
        if (at != std::string::npos)
            length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
        r.closes = lower.find("\r\nconnection: close") != std::string::npos;
        // A HEAD reply may announce a length that no body follows; waiting for it would use up the
        // bound.
        if (head)
            length = 0;
        while (m_buffer.size() < length)
            if (!fill(end))
                return r;
        r.body = m_buffer.substr(0, length);
        // Bytes past this body stay for the next read.
        m_buffer.erase(0, length);
        if (r.head.compare(0, 9, "HTTP/1.1 ") == 0 || r.head.compare(0, 9, "HTTP/1.0 ") == 0)
            r.status = std::atoi(r.head.c_str() + 9);
        return r;
    }

    // Each header line in extra must end with its own CRLF, as the blank line follows directly.
    // Sending and reading each get the full timeoutMs.
    Reply get(const std::string& path, const std::string& extra = {}, int timeoutMs = 5000) {
        if (!send("GET " + path + " HTTP/1.1\r\nHost: exporter\r\n" + extra + "\r\n", timeoutMs))
            return {};
        return read(timeoutMs);
    }

    // Whether the peer has closed the connection (or reset it) within the bound.
    bool closedWithin(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (!wait(POLLIN, end))
                return false;
            char b[4096];
            const ssize_t n = ::recv(m_fd, b, sizeof b, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return true;
            // Data arriving before the close is kept for a later read.
            if (n > 0)
                m_buffer.append(b, size_t(n));
        }
    }

    int fd() const { return m_fd; }

private:
    bool wait(short events, std::chrono::steady_clock::time_point end) {
        // Rounds down, so less than a millisecond left counts as run out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_fd, events, 0};
        return ::poll(&p, 1, static_cast<int>(left.count())) == 1;
    }
    bool fill(std::chrono::steady_clock::time_point end) {
        for (;;) {
            char b[16384];
            // Receives before looking at the deadline, so bytes already here are taken even when
            // time is up.
            const ssize_t n = ::recv(m_fd, b, sizeof b, 0);
            if (n > 0) {
                m_buffer.append(b, size_t(n));
                return true;
            }
            // An orderly close returns 0 and leaves errno unset, hence the separate test.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return false;
            if (!wait(POLLIN, end))
                return false;
        }
    }

    int m_fd = -1;
    std::string m_buffer;
};

}  // namespace httpprobe
