// The socket side of a simulated device, shared by every port a device serves: binding a
// listener, one handler thread per connection, and a stop that ends them all promptly.
// Nothing here knows a protocol; the ports (TransferPort.h) sit on top.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mfpsim::net {

// Dotted-decimal IPv4 text <-> address in host byte order.
bool parseIPv4(const std::string& text, uint32_t& address);
std::string formatIPv4(uint32_t address);

// A bound and listening socket, or fd -1 with the errno value of the step that failed.
struct BindResult {
    int fd = -1;
    int error = 0;
};
// SO_REUSEADDR lets a device come back on its address while old connections sit in
// TIME_WAIT; a second listener on the same address and port is still refused (EADDRINUSE).
BindResult listenOn(uint32_t address, uint16_t port, bool listen = true);

// Set once when the owner stops; handlers pause on it so that a stop never waits for a
// reply delay to run out.
class StopFlag {
public:
    void raise();
    bool raised() const { return m_raised; }
    // Sleeps up to ms; false when the stop came first.
    bool sleepFor(int ms) const;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wake;
    std::atomic<bool> m_raised{false};
};

// One accepted connection as a port handler sees it. Every byte read is kept (received()),
// and the reply side applies a device's faults: a pause before each piece and a budget of
// bytes after which the connection is closed.
class Peer {
public:
    Peer(int fd, const StopFlag& stop) : m_fd(fd), m_stop(stop) {}
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Reads exactly len bytes. False when the client closed or the connection failed first;
    // whatever did arrive is kept in received() all the same.
    bool readExact(void* data, size_t len);
    // One receive: bytes read, 0 when the client closed, -1 on a failure.
    long readSome(void* data, size_t len);
    // Reads and keeps everything until the client closes (or the owner stops).
    void drainUntilClosed();

    // byteDelayMs > 0: every reply byte goes out on its own, that long after the one before
    // (a device that trickles its replies).
    void setReplyFaults(int delayMs, long closeAfterBytes, int byteDelayMs = 0);
    // Sends one reply piece after the reply delay (a byte at a time with the byte delay). When
    // the piece would pass the byte budget only what fits goes out and the reply is cut: false,
    // and nothing more is sent.
    bool sendPiece(const void* data, size_t len);
    bool sendWord(int32_t value);
    // Whether len more reply bytes fit in the budget.
    bool fits(size_t len) const;
    bool cut() const { return m_cut; }
    long sentBytes() const { return m_sent; }

    // Ends the reply side (the client sees the close after the last byte sent) and keeps
    // reading for a short while, so the close is a clean one even when the client still has
    // bytes in flight, which a plain close would answer with a reset.
    void finish();

    const std::vector<uint8_t>& received() const { return m_received; }

private:
    int m_fd;
    const StopFlag& m_stop;
    std::vector<uint8_t> m_received;
    int m_delayMs = 0;
    int m_byteDelayMs = 0;
    long m_budget = -1;
    long m_sent = 0;
    bool m_cut = false;
    bool m_finished = false;
};

// Accepts connections on a listening socket and runs the handler for each on a thread of
// its own. stop() (and the destructor) closes the listener, shuts every open connection
// down and joins every thread.
class Listener {
public:
    using Handler = std::function<void(Peer&)>;
    // Takes ownership of listenFd. The handler must not throw; what it does throw is dropped.
    Listener(int listenFd, Handler handler);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void stop();

private:
    struct Slot {
        std::thread thread;
        int fd = -1;
        bool done = false;
    };
    void acceptLoop();
    void serve(Slot& slot);
    void reapFinished();

    int m_listenFd;
    int m_wakeFd;
    Handler m_handler;
    StopFlag m_stop;
    std::mutex m_mutex;
    std::list<Slot> m_slots;  // a list: a running handler keeps a reference to its slot
    std::thread m_acceptThread;
    std::once_flag m_stopOnce;
};

}  // namespace mfpsim::net
