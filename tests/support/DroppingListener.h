// A listener whose one-place queue is full: further connection requests to it are dropped, so
// a connect waits as it would for a switched-off device behind a switch (no privileges and no
// network namespace needed).
#pragma once

#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testpeer {

class DroppingListener {
public:
    explicit DroppingListener(uint16_t port = 7777) {
        m_listen = listenOnFreeLoopback(port, m_address);
        ::listen(m_listen, 0);  // room for one waiting connection, which the filler takes
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, m_address.c_str(), &a.sin_addr);
        if (::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("filler cannot connect");
    }
    ~DroppingListener() {
        ::close(m_filler);
        ::close(m_listen);
    }
    DroppingListener(const DroppingListener&) = delete;
    DroppingListener& operator=(const DroppingListener&) = delete;
    const std::string& address() const { return m_address; }
    const char* ip() const { return m_address.c_str(); }

private:
    std::string m_address;
    int m_listen = -1;
    int m_filler = -1;
};

}  // namespace testpeer
