// Internal: the connection and framing shared by every exchange on port 7777.
#pragma once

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

enum class Wait { Ready, TimedOut, Failed };

// One connection to a device's transfer port. Closed when it goes out of scope.
class Connection {
public:
    Connection() = default;
    explicit Connection(int fd) : m_fd(fd) {}  // adopts an already connected socket
    ~Connection() { close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to ip:port with the bounded connect time-out. On failure the thread's
    // error is 11 and nothing is open. The address text is parsed as inet_addr does.
    bool open(const char* ip, int port = 7777);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // One word, little-endian, one send of 4 bytes. Sets error 11 on failure.
    bool sendWord(int32_t value);
    // Sends exactly len bytes. Sets error 11 on failure.
    bool sendAll(const void* data, size_t len);

    // Waits until the socket can be read (a closed or reset connection counts as readable).
    Wait waitReadable(int seconds);

    // Waits up to `seconds` (for each part that arrives) and reads a whole word.
    // TimedOut: nothing (or not all of it) came in time. Failed: the peer closed or the
    // receive failed. No error code is set here; callers choose which one applies.
    Wait recvWord(int seconds, int32_t& value);
    // The same for exactly len bytes.
    Wait recvExact(int seconds, void* data, size_t len);
    // One receive of at most len bytes; returns what arrived, 0 when the peer closed, -1 on failure.
    long recvSome(void* data, size_t len);

private:
    int m_fd = -1;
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
