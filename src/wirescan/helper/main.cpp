// orvane-wirescan-helper: the part of LAN discovery that needs CAP_NET_RAW, for processes
// that do not hold it. The installation gives this program the file capability cap_net_raw;
// the library runs it with a socket pair as standard input and output.
//
// It takes no arguments and reads no environment. It reads one request (helperproto.h):
// a probe, a search or an address change on one adapter; opens the packet socket, gives up
// every capability, runs that one exchange, writes one answer and ends. It never runs a
// program and opens no file. Anything else is refused with an answer that says why, and
// exit code 2.
#include "adapters.h"
#include "exchange.h"
#include "fileio.h"
#include "helperproto.h"

#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace wirescan;

namespace {

constexpr int kRequestWaitMs = 10000;

// Everything the caller sends until it closes its side, at most one byte more than a
// request (which is enough to refuse a longer one).
std::vector<uint8_t> readRequestBytes() {
    std::vector<uint8_t> bytes;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
    uint8_t buf[helper::kRequestSize + 1];
    while (bytes.size() <= helper::kRequestSize) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            break;
        pollfd p{0, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        ssize_t n = ::read(0, buf, helper::kRequestSize + 1 - bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    return bytes;
}

// After the socket is open nothing more is needed from the capability: a fault further on
// cannot use it.
bool dropEverything() {
    cap_t none = cap_init();
    if (none == nullptr)
        return false;
    bool ok = cap_set_proc(none) == 0;
    cap_free(none);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    return ok;
}

helper::Answer serve(const helper::Request& request) {
    helper::Answer answer;
    answer.kind = request.kind;
    Adapter adapter;
    answer.status = findAdapter(request.adapterId, adapter);
    if (!answer.status.ok())
        return answer;
    int fd = -1;
    answer.status = openPacketSocket(adapter, fd);
    if (!answer.status.ok())
        return answer;
    if (!dropEverything()) {
        ::close(fd);
        answer.status = Status::failure(WIRESCAN_ERR_HELPER, "the helper cannot give up its capabilities");
        return answer;
    }
    if (request.kind == helper::kSearch)
        answer.status = runSearch(fd, adapter, request.selection, static_cast<int>(request.timeMs), answer.records);
    else if (request.kind == helper::kSetAddress)
        answer.status = runSetAddress(fd, adapter, request.selection, request.record, static_cast<int>(request.timeMs));
    ::close(fd);
    return answer;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != 1) {
        std::fprintf(stderr, "orvane-wirescan-helper takes no arguments: the wirescan library runs it\n");
        return 2;
    }
    ::close_range(3, ~0U, 0);
    std::vector<uint8_t> bytes = readRequestBytes();
    std::string refusal;
    auto request = helper::readRequest(bytes.data(), bytes.size(), refusal);
    if (!request) {
        helper::Answer refused;
        refused.status = Status::failure(WIRESCAN_ERR_HELPER, "the helper refused the request: " + refusal);
        const std::vector<uint8_t> out = helper::writeAnswer(refused);
        fileio_write_all(1, out.data(), out.size());
        return 2;
    }
    helper::Answer answer = serve(*request);
    const std::vector<uint8_t> out = helper::writeAnswer(answer);
    if (fileio_write_all(1, out.data(), out.size()) != 0)
        return 1;
    return answer.status.ok() ? 0 : 1;
}
