// The session's byte stream: one TCP connection whose blocking calls another thread can
// cancel, a buffered store and load archive on it, and CNexoArchive, which moves one
// caller-owned buffer through an archive. Every failure inside (the connection closed,
// failed, timed out or was cancelled) is a SessionStreamError; the session runner catches
// it and turns it into a failed operation, so it never leaves the core.
#pragma once

#include "core/session/SessionRecords.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane {

// What a blocking call of the connection came to.
enum class SocketResult {
    Ok,
    Failed,       // refused, unreachable, reset, closed by the peer, or no connection
    TimedOut,     // the bounded wait ran out
    Interrupted,  // cancelled by cancelBlockingCall() while it was running
};

// One stream socket of a session. The owner (the session's worker) makes every call except
// the two cancel-side ones, which another thread may call at any time while the object exists.
class SessionConnection {
public:
    SessionConnection();
    ~SessionConnection();
    SessionConnection(const SessionConnection&) = delete;
    SessionConnection& operator=(const SessionConnection&) = delete;

    // Adopts a connected socket (for the fuzz targets and tests, over a socket pair).
    explicit SessionConnection(int connectedFd);

    // A new socket, closing any earlier one. False when the system gives none.
    bool create();
    // Connects the socket to ip:port, giving up after timeoutMs. A retry needs create() first.
    SocketResult connect(const std::string& ip, uint16_t port, int timeoutMs);
    SocketResult sendAll(const void* data, size_t len);
    // One receive of at most len bytes into data: Ok with received > 0, or Ok with 0 when
    // the peer closed its side, or the failure.
    SocketResult receiveSome(void* data, size_t len, size_t& received);
    // Shuts both directions down, then receives and drops what is left in pieces of 50 bytes
    // until the end or an error: the clean end of a completed session.
    void shutdownAndDrain();
    // Closes at once, whatever is buffered: the end of a failed session.
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // The reply wait: every reply (however many receives it takes) must have arrived within
    // ms from the end of the request sent before it, and every send must be taken within ms;
    // 0 (the default) waits as long as the device takes, and the user cancels. No wait, and
    // no connect, passes the calling thread's deadline of the transfer library
    // (SetCallDeadline), whatever this says.
    void setTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms > 0 ? ms : 0; }
    // The wait that ran out when a call ended TimedOut, in milliseconds from its request.
    long long lastWaitMs() const { return m_lastWaitMs; }

    // ---- the cancel side: safe from any thread ----
    bool blockingCallInProgress() const;
    // Makes the blocking call now in progress fail with Interrupted; returns whether there
    // was one. A call that starts afterwards is not affected.
    bool cancelBlockingCall();

private:
    class CallScope;
    using Clock = std::chrono::steady_clock;
    // Waits for events until `end` (max: no end); records the wait counted from `from`.
    SocketResult waitFor(short events, Clock::time_point end, Clock::time_point from);
    // The end of a wait that may last timeoutMs from now (0: no bound of its own), cut by the
    // thread's deadline.
    static Clock::time_point endOf(int timeoutMs);

    int m_fd = -1;
    int m_wakeFd = -1;  // eventfd that a cancel writes to
    int m_transferTimeoutMs = 0;
    // When the reply to the last request is due (the end of the last send plus the reply wait).
    Clock::time_point m_replyDue = Clock::time_point::max();
    Clock::time_point m_requestEnd{};
    long long m_lastWaitMs = 0;
    mutable std::mutex m_callMutex;
    bool m_inCall = false;
    bool m_cancelled = false;
    bool m_signalled = false;  // the wake-up has been written and not yet read
};

class SessionStreamError : public std::runtime_error {
public:
    SessionStreamError(SocketResult result, const std::string& what, long long waitMs = 0)
        : std::runtime_error(what), m_result(result), m_waitMs(waitMs) {}
    SocketResult result() const { return m_result; }
    // TimedOut: the wait that ran out, in milliseconds from the request.
    long long waitMs() const { return m_waitMs; }

private:
    SocketResult m_result;
    long long m_waitMs;
};

// A buffered archive over the connection, either storing (writes collect in the buffer and
// go out when it is full or on flush) or loading (reads are served from the buffer, which
// is refilled from the connection). Throws SessionStreamError on any failure.
class SessionArchive {
public:
    enum class Mode { Store, Load };
    static constexpr size_t kBufferSize = 4096;

    SessionArchive(SessionConnection& connection, Mode mode, size_t bufferSize = kBufferSize);
    bool isStoring() const { return m_mode == Mode::Store; }

    void write(const void* data, size_t len);
    void flush();
    // Exactly len bytes, or a SessionStreamError (the peer closed first, a failure, a cancel).
    void read(void* data, size_t len);
    // Drops whatever is buffered, sending nothing.
    void abort();

private:
    void sendOut(const uint8_t* data, size_t len);

    SessionConnection& m_connection;
    Mode m_mode;
    std::vector<uint8_t> m_buffer;
    size_t m_begin = 0;  // load: first unread byte
    size_t m_end = 0;    // store: bytes waiting; load: bytes held
};

// Moves one buffer that the caller owns through an archive: when storing, its bytes are
// written and then flushed, so every header and every payload goes out at once; when
// loading, exactly its length is read into it. One object serves several transfers.
class CNexoArchive {
public:
    CNexoArchive() = default;
    CNexoArchive(void* buffer, uint32_t length) : m_buffer(buffer), m_length(length) {}
    void SetBuffer(void* buffer, uint32_t length) {
        m_buffer = buffer;
        m_length = length;
    }
    void Serialize(SessionArchive& archive);

private:
    void* m_buffer = nullptr;
    uint32_t m_length = 0;
};

// Zeroes the header, sets service, command and section and the length, and writes the 20
// bytes with the length in network order.
void SendSessionHeader(SessionHeader& header, uint8_t service, uint8_t command, uint8_t section, uint32_t length,
                       SessionArchive& store);
// Zeroes the header and reads 20 bytes into it, the length converted to host order. False
// when the device refused (status 3).
bool ReceiveSessionHeader(SessionHeader& header, SessionArchive& load);

}  // namespace orvane
