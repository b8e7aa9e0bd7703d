// Feeds arbitrary device replies to every query and download reader through a socket
// pair. The first input byte picks the reader; the rest is what the "device" sends.
#include "queries.h"
#include "socket_pair.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536)
        return 0;
    devxfer::setWaitUnitForTesting(1);
    int pair[2];
    if (!fuzzsupport::socketPairWithReply(data + 1, size - 1, pair))
        return 0;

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
