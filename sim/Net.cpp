#include "Net.h"

#include "TransferWire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mfpsim::net {

// Leaves address untouched when the text does not parse, so callers must check the result.
bool parseIPv4(const std::string& text, uint32_t& address) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1)
        return false;
    address = ntohl(a.s_addr);
    return true;
}

// Takes the highest byte first: 0x7F000001 gives 127.0.0.1.
std::string formatIPv4(uint32_t address) {
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.' +
           std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

// With listen false the socket is bound but takes no connections. On success the caller owns the
// descriptor.
BindResult listenOn(uint32_t address, uint16_t port, bool listen) {
    BindResult r;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        r.error = errno;
        return r;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || (listen && ::listen(fd, 64) != 0)) {
        // Saved before the close, which may overwrite errno.
        r.error = errno;
        ::close(fd);
        return r;
    }
    r.fd = fd;
    return r;
}

void StopFlag::raise() {
    // Setting the flag under the lock keeps a sleeper from missing the wake-up between testing the
    // flag and starting to wait.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_raised = true;
    m_wake.notify_all();
}

bool StopFlag::sleepFor(int ms) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate absorbs spurious wake-ups, and a flag that is already raised returns false
    // without sleeping.
    return !m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_raised.load(); });
}

long Peer::readSome(void* data, size_t len) {
    for (;;) {
        ssize_t n = ::recv(m_fd, data, len, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0) {
            const uint8_t* p = static_cast<const uint8_t*>(data);
            m_received.insert(m_received.end(), p, p + n);
        }
        return static_cast<long>(n);
    }
}

// Loops because a receive on a stream may return fewer bytes than asked for.
bool Peer::readExact(void* data, size_t len) {
    uint8_t* p = static_cast<uint8_t*>(data);
    while (len > 0) {
        long n = readSome(p, len);
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void Peer::drainUntilClosed() {
    uint8_t buf[4096];
    while (readSome(buf, sizeof buf) > 0) {
    }
}

void Peer::setReplyFaults(int delayMs, long closeAfterBytes, int byteDelayMs) {
    m_delayMs = delayMs > 0 ? delayMs : 0;
    m_byteDelayMs = byteDelayMs > 0 ? byteDelayMs : 0;
    m_budget = closeAfterBytes >= 0 ? closeAfterBytes : -1;
}

// m_sent counts over the whole connection, so the budget covers all replies together and not each
// one.
bool Peer::fits(size_t len) const { return m_budget < 0 || static_cast<size_t>(m_budget - m_sent) >= len; }

bool Peer::sendPiece(const void* data, size_t len) {
    if (m_cut)
        return false;
    if (m_delayMs > 0 && !m_stop.sleepFor(m_delayMs))
        return false;
    size_t allowed = len;
    bool cutting = false;
    if (!fits(len)) {
        allowed = static_cast<size_t>(m_budget - m_sent);
        cutting = true;
    }
    const char* p = static_cast<const char*>(data);
    while (allowed > 0) {
        if (m_byteDelayMs > 0 && !m_stop.sleepFor(m_byteDelayMs))
            return false;
        ssize_t n = ::send(m_fd, p, m_byteDelayMs > 0 ? 1 : allowed, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        allowed -= static_cast<size_t>(n);
        m_sent += static_cast<long>(n);
    }
    if (cutting) {
        m_cut = true;
        return false;
    }
    return true;
}

bool Peer::sendWord(int32_t value) {
    unsigned char b[4];
    wire::putLE32(b, static_cast<uint32_t>(value));
    return sendPiece(b, sizeof b);
}

void Peer::finish() {
    if (m_finished)
        return;
    m_finished = true;
    ::shutdown(m_fd, SHUT_WR);
    constexpr int kLingerMs = 1000;
    // A fixed deadline, so a client that keeps sending cannot prolong the linger. Bytes read here
    // still land in received().
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMs);
    uint8_t buf[4096];
    while (!m_stop.raised()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{m_fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0 || readSome(buf, sizeof buf) <= 0)
            break;
    }
}

Listener::Listener(int listenFd, Handler handler)
    : m_listenFd(listenFd), m_wakeFd(::eventfd(0, EFD_CLOEXEC)), m_handler(std::move(handler)) {
    // Started in the body, when the members the loop uses are already constructed.
    m_acceptThread = std::thread(&Listener::acceptLoop, this);
}

Listener::~Listener() { stop(); }

// The order matters: raise the flag, wake the accept loop, shut the connections down, then join.
// Must not be called from a handler, because it joins the handler threads.
void Listener::stop() {
    std::call_once(m_stopOnce, [this] {
        m_stop.raise();
        uint64_t one = 1;
        if (m_wakeFd >= 0 && ::write(m_wakeFd, &one, sizeof one) < 0) {
            // the accept loop also watches the stop flag between connections; nothing else to do
        }
        {
            // Released before the joins, since both the accept loop and serve() need this mutex to
            // finish.
            std::lock_guard<std::mutex> lock(m_mutex);
            for (Slot& s : m_slots)
                if (s.fd >= 0)
                    ::shutdown(s.fd, SHUT_RDWR);
        }
        if (m_acceptThread.joinable())
            m_acceptThread.join();
        // No slot is added any more; a handler only touches its own slot's fd and flag.
        for (Slot& s : m_slots)
            if (s.thread.joinable())
                s.thread.join();
        m_slots.clear();
        ::close(m_listenFd);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    });
}

// The caller holds m_mutex. Joining under it cannot deadlock: done is set under the same mutex,
// and serve() takes no lock after releasing it.
void Listener::reapFinished() {
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (it->done) {
            it->thread.join();
            it = m_slots.erase(it);
        } else {
            ++it;
        }
    }
}

void Listener::acceptLoop() {
    while (!m_stop.raised()) {
        pollfd p[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // Without the eventfd the poll times out every 100 ms so that the stop flag gets checked.
        int r = ::poll(p, m_wakeFd >= 0 ? 2 : 1, m_wakeFd >= 0 ? -1 : 100);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0 || m_stop.raised())
            continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                m_stop.sleepFor(50);  // out of descriptors: let handlers finish instead of spinning
            continue;
        }
        // Replies go out word by word; without this every word would wait for the client's ACK.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Held until the thread is stored in its slot. Either stop() finds the new slot and shuts
        // it down, or the flag is seen here and the connection is dropped.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stop.raised()) {
            ::close(fd);
            break;
        }
        reapFinished();
        m_slots.emplace_back();
        Slot& slot = m_slots.back();
        slot.fd = fd;
        try {
            slot.thread = std::thread(&Listener::serve, this, std::ref(slot));
        } catch (...) {
            ::close(fd);
            m_slots.pop_back();
        }
    }
}

void Listener::serve(Slot& slot) {
    int fd;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        fd = slot.fd;
    }
    {
        Peer peer(fd, m_stop);
        try {
            m_handler(peer);
        } catch (...) {
            // A handler's failure ends its connection only.
        }
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cleared under the lock before the close, so stop() cannot shut down a descriptor number that
    // has since been reused.
    slot.fd = -1;
    slot.done = true;
    ::close(fd);
}

}  // namespace mfpsim::net
