// The change-IP listener: peers connect to port 2006, send one request word (and for two of
// the requests a short text) and get one reply word; what they send reaches the application
// through its three callbacks, on the listener's own thread.
#include "changeip.h"

#include "devxfer.h"
#include "transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace devxfer {

namespace {

enum ChangeIPRequest : int32_t {
    kRequestPeerAddress = 0,
    kRequestParts = 1,
    kRequestText = 2,
};

enum ChangeIPReply : int32_t {
    kReplyDone = 0,
    kReplyNoSpace = 1,   // the parts text holds no space at all
    kReplyOneSpace = 2,  // the parts text holds only one space
};

constexpr int kBacklog = 5;
constexpr size_t kTextSize = 256;

struct Callbacks {
    ChangeIPAddressCallback onAddress;
    ChangeIPPartsCallback onParts;
    ChangeIPTextCallback onText;
};

// One listener at a time for the process. The wake-up pipe lets a stop reach the thread
// wherever it blocks: in the accept or in a receive from a peer that sends nothing.
struct Listener {
    std::mutex lifecycle;  // held by Init and Unload, whichever thread calls them
    std::thread thread;
    int wakeRead = -1;
    int wakeWrite = -1;  // fixed from the thread's start until it has been joined
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
};

Listener g_listener;
std::atomic<ChangeIPState> g_state{ChangeIPState::Stopped};

// True on the listener thread, where a callback may call Init or Unload: it must neither
// wait for the lock that a stopping caller holds nor join its own thread.
thread_local bool t_onListenerThread = false;

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool openWakePipe(int& readEnd, int& writeEnd) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    readEnd = fds[0];
    writeEnd = fds[1];
    return true;
}

// The byte is never read: once written, every later wait of the thread sees it.
void requestStop() {
    g_listener.stopRequested = true;
    char c = 1;
    while (::write(g_listener.wakeWrite, &c, 1) < 0 && errno == EINTR) {
    }
}

// Called with the lifecycle lock held.
void stopAndJoin() {
    if (!g_listener.thread.joinable())
        return;
    requestStop();
    g_listener.thread.join();
    closeFd(g_listener.wakeRead);
    closeFd(g_listener.wakeWrite);
    g_state = ChangeIPState::Stopped;
}

enum class Woken { Readable, Stop, Failed };

// Waits without a time-out: a peer may hold the listener as long as it keeps the
// connection open, but a stop always gets through.
Woken waitReadable(int fd, int wakeFd) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return Woken::Failed;
        if (p[1].revents)
            return Woken::Stop;
        if (p[0].revents)
            return Woken::Readable;  // data, a close or an error: the receive tells which
    }
}

// One receive of at most len bytes; 0 or less when the peer closed, the receive failed
// or the listener is stopping.
long receiveSome(Connection& c, int wakeFd, void* data, size_t len) {
    if (waitReadable(c.fd(), wakeFd) != Woken::Readable)
        return -1;
    return c.recvSome(data, len);
}

// The whole request word, even when it arrives in pieces.
bool receiveWord(Connection& c, int wakeFd, int32_t& value) {
    unsigned char b[4];
    size_t have = 0;
    while (have < sizeof b) {
        long n = receiveSome(c, wakeFd, b + have, sizeof b - have);
        if (n <= 0)
            return false;
        have += static_cast<size_t>(n);
    }
    value = static_cast<int32_t>(getLE32(b));
    return true;
}

// "first second rest": the rest keeps any further spaces.
int32_t reportParts(char* text, ChangeIPPartsCallback onParts) {
    char* firstSpace = std::strchr(text, ' ');
    if (!firstSpace)
        return kReplyNoSpace;
    char* second = firstSpace + 1;
    char* secondSpace = std::strchr(second, ' ');
    if (!secondSpace)
        return kReplyOneSpace;
    *firstSpace = '\0';
    *secondSpace = '\0';
    if (onParts)
        onParts(text, second, secondSpace + 1);
    return kReplyDone;
}

// Replies are not checked: a peer that has gone is simply not answered (the send never
// raises SIGPIPE).
void serveRequest(Connection& c, int wakeFd, const Callbacks& cb, const char* peer) {
    int32_t request = 0;
    if (!receiveWord(c, wakeFd, request))
        return;
    switch (request) {
    case kRequestPeerAddress:
        if (cb.onAddress)
            cb.onAddress(peer);
        c.sendWord(kReplyDone);
        return;
    case kRequestParts:
    case kRequestText: {
        char text[kTextSize + 1];
        long n = receiveSome(c, wakeFd, text, kTextSize);
        if (n <= 0)
            return;
        text[n] = '\0';
        int32_t reply = kReplyDone;
        if (request == kRequestParts)
            reply = reportParts(text, cb.onParts);
        else if (cb.onText)
            cb.onText(text);
        c.sendWord(reply);
        return;
    }
    default:
        return;  // unknown requests get no reply
    }
}

// Errors that belong to one vanished or broken incoming connection, not to the listening
// socket: the listener goes on to the next peer.
bool acceptErrorIsTransient(int err) {
    switch (err) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENOPROTOOPT:
    case EOPNOTSUPP:
        return true;
    default:
        return false;
    }
}

int openListeningSocket() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);  // a restart right after a stop
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(XFER_CHANGEIP_PORT);
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, kBacklog) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void serveUntilStopped(int listenFd, int wakeFd, const Callbacks& cb) {
    for (;;) {
        g_state = ChangeIPState::Listening;
        if (waitReadable(listenFd, wakeFd) != Woken::Readable)
            return;
        sockaddr_in peerAddr{};
        socklen_t peerLen = sizeof peerAddr;
        // The listening socket does not block, so a peer that vanished between the wake-up
        // and the accept costs nothing; the accepted connection blocks.
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peerAddr), &peerLen, SOCK_CLOEXEC);
        if (fd < 0) {
            if (acceptErrorIsTransient(errno))
                continue;
            return;
        }
        g_state = ChangeIPState::Serving;
        Connection c(fd);
        char peer[INET_ADDRSTRLEN] = "";
        if (peerAddr.sin_family == AF_INET)
            ::inet_ntop(AF_INET, &peerAddr.sin_addr, peer, sizeof peer);
        serveRequest(c, wakeFd, cb, peer);
    }
}

// The thread keeps the callbacks it was started with.
void runListener(Callbacks cb, int wakeFd) {
    t_onListenerThread = true;
    int listenFd = openListeningSocket();
    if (listenFd >= 0) {
        try {
            serveUntilStopped(listenFd, wakeFd, cb);
        } catch (...) {
            // a callback that throws ends the listener; nothing leaves the thread
        }
        ::shutdown(listenFd, SHUT_RDWR);
        ::close(listenFd);
    }
    g_state = ChangeIPState::Stopped;
    g_listener.running = false;
}

}  // namespace

ChangeIPState changeIPState() { return g_state; }

}  // namespace devxfer

extern "C" DEVXFER_API int InitChangeIPDaemon(ChangeIPAddressCallback onAddress, ChangeIPPartsCallback onParts,
                                              ChangeIPTextCallback onText) {
    using namespace devxfer;
    if (t_onListenerThread)
        return 1;  // asked from one of its own callbacks: it is running
    try {
        std::lock_guard<std::mutex> lock(g_listener.lifecycle);
        if (g_listener.thread.joinable()) {
            if (g_listener.running && !g_listener.stopRequested)
                return 1;  // the running listener keeps the callbacks it started with
            stopAndJoin();  // it has ended by itself, or is ending after a stop
        }
        if (!openWakePipe(g_listener.wakeRead, g_listener.wakeWrite))
            return 0;
        g_listener.stopRequested = false;
        g_listener.running = true;
        g_state = ChangeIPState::Starting;
        try {
            g_listener.thread = std::thread(runListener, Callbacks{onAddress, onParts, onText}, g_listener.wakeRead);
        } catch (...) {
            g_listener.running = false;
            g_state = ChangeIPState::Stopped;
            closeFd(g_listener.wakeRead);
            closeFd(g_listener.wakeWrite);
            return 0;
        }
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" DEVXFER_API int UnloadChangeIPDaemon(void) {
    using namespace devxfer;
    if (t_onListenerThread) {
        // From one of its callbacks: the listener ends once the callback has returned; the
        // next Init or Unload joins the thread.
        requestStop();
        return 1;
    }
    try {
        std::lock_guard<std::mutex> lock(g_listener.lifecycle);
        stopAndJoin();
    } catch (...) {
    }
    return 1;
}
