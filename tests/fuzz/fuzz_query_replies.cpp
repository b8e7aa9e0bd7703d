// Feeds arbitrary device replies to every query and download reader through a socket
// pair. The first input byte picks the reader; the rest is what the "device" sends.
#include "queries.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    devxfer::setWaitUnitForTesting(1);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return 0;
    int bufferSize = 256 * 1024;
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    const uint8_t* reply = data + 1;
    size_t replySize = size - 1;
    size_t off = 0;
    while (off < replySize) {
        ssize_t n = ::send(pair[1], reply + off, replySize - off, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        off += static_cast<size_t>(n);
    }
    ::shutdown(pair[1], SHUT_WR);

    devxfer::Connection c(pair[0]);
    int a = 0, b = 0;
    char text[260];
    char mac[17], name[21];
    static char download[4096];
    switch (data[0] % 5) {
    case 0: devxfer::runStatusQuery(c, &a, text); break;
    case 1: devxfer::runProductIdQuery(c, &a); break;
    case 2: devxfer::runProductInfoQuery(c, &a, &b); break;
    case 3: devxfer::runDeviceInfoQuery(c, &a, &b, mac, name); break;
    case 4: devxfer::runDownload(c, 5, download, static_cast<int>(data[0]) * 16, &a); break;
    }
    ::close(pair[1]);
    return 0;
}
