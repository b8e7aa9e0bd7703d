// Internal: the connection and framing shared by every exchange on port 7777.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace devxfer {

// Error code of the calling thread's last operation (each thread has its own).
int lastError();
void setError(int code);

// One protocol "second" of the replies' waits, in milliseconds. 1000 in production;
// tests shorten it so that a silent device costs milliseconds instead of a minute.
void setWaitUnitForTesting(int millisecondsPerSecond);
int waitUnitMs();

int connectTimeoutMs();
void setConnectTimeoutMs(int milliseconds);

// The protocol's reply wait, in protocol seconds.
constexpr int kReplyWaitSeconds = 60;

// The reply wait: what the protocol's 60-second waits come to (SetReplyTimeout; 60 protocol
// seconds unless set). Below 1 restores the protocol's own.
int replyWaitMs();
void setReplyWaitMs(int milliseconds);
// A wait of the protocol (60, 10, 240, 360, 600 seconds) as the reply wait makes it: 60 is the
// reply wait itself; a longer one (the device's working time after an upload) is never
// shortened by it, only lengthened; a shorter one (the download's data) never exceeds it.
long long stageWaitMs(int protocolSeconds);

// The calling thread's own deadline (SetCallDeadline): every call of the thread ends by it.
void setCallDeadline(int millisecondsFromNow);  // 0 or less removes it
// Milliseconds left before the thread's deadline (0 once passed), or -1 without one.
long long callDeadlineLeftMs();

// How the calling thread's last exchange ended (GetLastTransferOutcome); the numbers are
// XFER_OUTCOME_*.
enum class Outcome { Done = 0, NotConnected = 1, NoReply = 2, Closed = 3, Refused = 4 };
void setOutcome(Outcome outcome, long long waitMs = 0);
Outcome lastOutcome();
long long lastOutcomeWaitMs();

enum class Wait { Ready, TimedOut, Failed };

// One connection to a device's transfer port. Closed when it goes out of scope.
//
// Waits are whole: a stage (startStage) is one request and its reply, and everything sent and
// received in it must go within the stage's wait counted from its start, however the bytes
// come; no byte that arrives restarts it. No wait ever passes the calling thread's deadline.
// The failures record the thread's outcome (Outcome) as they happen.
class Connection {
public:
    Connection() = default;
    explicit Connection(int fd) : m_fd(fd) {}  // adopts an already connected socket
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to ip:port with the bounded connect time-out. On failure the thread's
    // error is 11, its outcome NotConnected and nothing is open. The address text is
    // parsed as inet_addr does.
    bool open(const char* ip, int port = 7777);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Starts a stage of `protocolSeconds` (through stageWaitMs) or of milliseconds, from now.
    void startStage(int protocolSeconds);
    void startStageMs(long long milliseconds);

    // One word, little-endian, one send of 4 bytes. Sets error 11 on failure, 12 when the
    // device took nothing more within the stage.
    bool sendWord(int32_t value);
    // Sends exactly len bytes, within the stage. Errors as sendWord.
    bool sendAll(const void* data, size_t len);

    // Waits until the socket can be read (a closed or reset connection counts as readable),
    // at most `seconds` from now and never past the stage's end.
    Wait waitReadable(int seconds);

    // Reads a whole word within `seconds` from now and the stage: the pieces it arrives in
    // share the one wait. TimedOut: nothing (or not all of it) came in time. Failed: the peer
    // closed or the receive failed. No error code is set here; callers choose which applies.
    Wait recvWord(int seconds, int32_t& value);
    // The same for exactly len bytes.
    Wait recvExact(int seconds, void* data, size_t len);
    // One receive of at most len bytes; returns what arrived, 0 when the peer closed, -1 on failure.
    long recvSome(void* data, size_t len);

private:
    using Clock = std::chrono::steady_clock;
    // The end of a wait of `seconds` from now, within the stage and the thread's deadline, and
    // how long that wait is counted from the stage's start (for the outcome).
    Clock::time_point waitEnd(int seconds, long long& waitMs) const;
    Wait pollUntil(short events, Clock::time_point end);

    int m_fd = -1;
    bool m_staged = false;
    Clock::time_point m_stageStart{};
    Clock::time_point m_stageEnd{};
};

// Little-endian and big-endian helpers for byte buffers.
inline void putLE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
inline uint32_t getLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void putBE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline uint32_t getBE32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline uint16_t getBE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint16_t getLE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace devxfer
