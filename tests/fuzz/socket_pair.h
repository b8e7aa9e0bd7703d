// A socket pair whose far end has already sent the fuzz input and closed its sending side:
// the readers under test get exactly those bytes and then the end of the stream.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// pair[0] is the reader's end, pair[1] the device's. False when no pair could be made.
// Both ends may hold 512 KiB, so a reader that sends requests never blocks on them.
inline bool socketPairWithReply(const uint8_t* reply, size_t size, int pair[2]) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    int bufferSize = 512 * 1024;
    ::setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    size_t off = 0;
    while (off < size) {
        ssize_t n = ::send(pair[1], reply + off, size - off, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        off += static_cast<size_t>(n);
    }
    ::shutdown(pair[1], SHUT_WR);
    return true;
}

}  // namespace fuzzsupport
