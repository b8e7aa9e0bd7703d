// The exporter's HTTP side (GNU libmicrohttpd): /metrics answers the text last published, at
// once, from one reply built when the text was published. What one client may cost is bounded:
// the memory of a connection (a request line and headers that do not fit are answered 431),
// the connections at once and from one address, the time without a byte, the time a whole
// request may take to arrive and a connection's whole life. With a web configuration the
// server speaks TLS and asks for a user name and password.
#pragma once

#include "WebConfig.h"

#include <cstddef>
#include <memory>
#include <string>

namespace orvanectl {

struct ServerLimits {
    size_t connectionMemory = 32 * 1024;  // a connection's buffers: its request line and headers must fit
    unsigned connections = 512;           // at once, from every client
    unsigned connectionsPerAddress = 64;  // at once from one client address
    unsigned idleSeconds = 10;            // without a byte either way
    // A whole request (line and headers) within this from the connection's start or its
    // previous reply; slow headers are cut here, whatever they trickle.
    unsigned requestMs = 10000;
    // A connection's whole life: the reply after half of it closes the connection, and one
    // still open at its end (a reader that takes a byte a second) is cut.
    unsigned connectionMs = 60000;
    unsigned backlog = 512;
    unsigned threads = 2;
};

class MetricsServer {
public:
    explicit MetricsServer(ServerLimits limits = {}, WebConfig web = {});
    ~MetricsServer();
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;

    // Binds and listens on the address (a host name or address; port 0: a free one), without
    // port sharing; false with the reason.
    bool bind(const std::string& host, int port, std::string& error);
    int port() const { return m_port; }
    // Whether the bound address is a loopback one (127.0.0.0/8, ::1).
    bool loopback() const { return m_loopback; }
    // The text /metrics answers from now on (empty before the first).
    void publish(std::string text);
    // Starts serving on threads of its own (after bind); false with the reason (a key that
    // does not match its certificate, for one).
    bool start(std::string& error);
    // Ends serving: open connections are closed. Also done by the destructor.
    void stop();

    struct Impl;  // the server's state, reached by its callbacks

private:
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    bool m_loopback = false;
};

}  // namespace orvanectl
