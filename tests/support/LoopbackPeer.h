// A scripted device for tests: listens on port 7777 (or another) of a loopback address of
// its own and runs a handler for every connection it accepts. Lets a test answer with
// exactly the bytes it wants, including broken ones, and see exactly what the client sent.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testpeer {

// Binds a listening socket on port `port` of a loopback address nobody else holds. The
// search starts at an address derived from the process id, so test processes running side
// by side rarely even try the same one.
inline int listenOnFreeLoopback(uint16_t port, std::string& address) {
    static std::atomic<uint32_t> next{0};
    uint32_t start = (static_cast<uint32_t>(::getpid()) * 7919u) % (250u * 250u);
    for (uint32_t attempt = 0; attempt < 4096; ++attempt) {
        uint32_t n = (start + next++) % (250u * 250u);
        uint32_t ip = (127u << 24) | ((2u + n / 250u) << 16) | ((1u + n % 250u) << 8) | 1u;  // 127.2-251.x.1
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("socket failed");
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(ip);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 16) == 0) {
            char text[INET_ADDRSTRLEN];
            ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
            address = text;
            return fd;
        }
        ::close(fd);
    }
    throw std::runtime_error("no free loopback address");
}

// Byte helpers for handlers.
inline bool readExact(int fd, void* data, size_t len) {
    char* p = static_cast<char*>(data);
    while (len > 0) {
        ssize_t n = ::recv(fd, p, len, 0);
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}
inline bool readWord(int fd, int32_t& value) {
    unsigned char b[4];
    if (!readExact(fd, b, 4))
        return false;
    value = static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return true;
}
inline bool sendBytes(int fd, const void* data, size_t len) {
    return ::send(fd, data, len, MSG_NOSIGNAL) == static_cast<ssize_t>(len);
}
inline std::vector<uint8_t> word(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
// Byte strings for scripted replies: cat({word(1), word(4), text}).
using Bytes = std::vector<uint8_t>;
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline bool sendWord(int fd, int32_t v) {
    auto b = word(v);
    return sendBytes(fd, b.data(), b.size());
}
// Everything the client sends until it closes (or `limit` bytes).
inline std::vector<uint8_t> readAll(int fd, size_t limit = 1 << 24) {
    std::vector<uint8_t> out;
    char buf[4096];
    while (out.size() < limit) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.insert(out.end(), buf, buf + n);
    }
    return out;
}

class LoopbackPeer {
public:
    using Handler = std::function<void(int fd)>;

    explicit LoopbackPeer(Handler handler, uint16_t port = 7777) : m_handler(std::move(handler)) {
        m_listen = listenOnFreeLoopback(port, m_address);
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        m_thread = std::thread([this] { run(); });
    }
    ~LoopbackPeer() {
        char c = 1;
        (void)!::write(m_wake[1], &c, 1);
        m_thread.join();
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    const std::string& address() const { return m_address; }
    const char* ip() const { return m_address.c_str(); }
    int connections() const { return m_connections; }

private:
    void run() {
        for (;;) {
            pollfd p[2] = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            if (p[1].revents)
                return;
            if (!(p[0].revents & POLLIN))
                continue;
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            ++m_connections;
            m_handler(fd);
            ::close(fd);
        }
    }

    Handler m_handler;
    std::string m_address;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

}  // namespace testpeer
