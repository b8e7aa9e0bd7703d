#include "MetricsServer.h"

#include <microhttpd.h>
#include <sodium.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace orvanectl {

namespace {

using Clock = std::chrono::steady_clock;

const char kTextType[] = "text/plain; version=0.0.4; charset=utf-8";
const char kRealm[] = "orvanectl exporter";
const char kIndexPage[] = "<html><head><title>orvanectl exporter</title></head><body>"
                          "<p>The devices of the list: <a href=\"/metrics\">/metrics</a></p></body></html>\n";

// A connection as the watchdog sees it. Its socket stays MHD's: the watchdog only shuts it
// down (never closes it), under the lock that the connection's end also takes, so the number
// never names a socket of someone else.
struct Connection {
    int fd = -1;
    Clock::time_point opened;
    // When the request now arriving began (the connection's start or the previous reply's
    // end); unset while a request is answered.
    bool waiting = true;
    Clock::time_point requestStart;
};

// The credentials of one request, taken from MHD and wiped when done.
struct Credentials {
    char* user = nullptr;
    char* password = nullptr;
    explicit Credentials(MHD_Connection* connection) {
        user = MHD_basic_auth_get_username_password(connection, &password);
    }
    ~Credentials() {
        if (password) {
            sodium_memzero(password, std::strlen(password));
            MHD_free(password);
        }
        if (user)
            MHD_free(user);
    }
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
};

// A response that is built once and queued by any number of connections (MHD counts its users).
struct SharedResponse {
    MHD_Response* response = nullptr;
    SharedResponse() = default;
    SharedResponse(const std::string& body, const char* type, const WebConfig& web) {
        response = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
        if (!response)
            return;
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
        for (const auto& h : web.headers)
            MHD_add_response_header(response, h.first.c_str(), h.second.c_str());
    }
    ~SharedResponse() {
        if (response)
            MHD_destroy_response(response);
    }
    SharedResponse(const SharedResponse&) = delete;
    SharedResponse& operator=(const SharedResponse&) = delete;
};

// Where a request stands with its password.
enum class Verdict { Unknown, Pending, Yes, No, Busy };

struct Request {
    Verdict verdict = Verdict::Unknown;
};

// A password to check with bcrypt, off the server's threads: its connection waits suspended.
struct Check {
    MHD_Connection* connection = nullptr;
    Request* request = nullptr;
    std::string user, password, key;
    Check() = default;
    Check(Check&&) = default;
    Check& operator=(Check&&) = default;
    ~Check() {
        if (!password.empty())
            sodium_memzero(&password[0], password.size());
    }
};

// Checks waiting at once at most: beyond them a request is answered 503 at once, so clients
// that send wrong passwords cost one thread of bcrypt and never the scrapes.
constexpr size_t kMaxChecks = 16;

}  // namespace

struct MetricsServer::Impl {
    ServerLimits limits;
    WebConfig web;
    int listenFd = -1;
    MHD_Daemon* daemon = nullptr;

    // The replies: /metrics (kept alive and closing), /, 404, 405, 401. /metrics is swapped
    // whole by publish().
    std::mutex replyMutex;
    std::shared_ptr<SharedResponse> metrics, metricsClosing;
    std::unique_ptr<SharedResponse> index, notFound, notAllowed, unauthorized, busy;

    // Accepted credentials, by a keyed hash of user name and password: a scraper's every
    // request does not pay for bcrypt again. Bounded: cleared when full.
    std::mutex authMutex;
    std::set<std::string> accepted;
    unsigned char cacheKey[crypto_generichash_KEYBYTES] = {};
    // A hash of a random password: an unknown user name costs the same bcrypt as a known one,
    // so the time tells no user names.
    std::string dummyHash;
    // bcrypt runs on a thread of its own, one check after the other.
    std::mutex checkMutex;
    std::condition_variable checkReady;
    std::deque<Check> checks;
    bool checksClosed = false;
    std::thread checker;

    std::mutex connMutex;
    std::set<Connection*> connections;

    std::mutex stopMutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::thread watchdog;

    ~Impl() { sodium_memzero(cacheKey, sizeof cacheKey); }

    Verdict startCheck(MHD_Connection* connection, Request* request);
    void runChecks();
    MHD_Result answer(MHD_Connection* connection, const char* url, const char* method, void** state);
    void watch();
};

Verdict MetricsServer::Impl::startCheck(MHD_Connection* connection, Request* request) {
    Credentials credentials(connection);
    if (!credentials.user || !credentials.password)
        return Verdict::No;
    const size_t length = std::strlen(credentials.password);
    std::string key(crypto_generichash_BYTES, '\0');
    {
        crypto_generichash_state state;
        crypto_generichash_init(&state, cacheKey, sizeof cacheKey, key.size());
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(credentials.user),
                                  std::strlen(credentials.user) + 1);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(credentials.password), length);
        crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(&key[0]), key.size());
    }
    {
        std::lock_guard<std::mutex> lock(authMutex);
        if (accepted.count(key))
            return Verdict::Yes;
    }
    std::lock_guard<std::mutex> lock(checkMutex);
    if (checksClosed || checks.size() >= kMaxChecks)
        return Verdict::Busy;
    Check check;
    check.connection = connection;
    check.request = request;
    check.user = credentials.user;
    check.password.assign(credentials.password, length);
    check.key = std::move(key);
    request->verdict = Verdict::Pending;
    MHD_suspend_connection(connection);
    checks.push_back(std::move(check));
    checkReady.notify_one();
    return Verdict::Pending;
}

void MetricsServer::Impl::runChecks() {
    for (;;) {
        Check check;
        {
            std::unique_lock<std::mutex> lock(checkMutex);
            checkReady.wait(lock, [this] { return checksClosed || !checks.empty(); });
            if (checks.empty())
                return;  // closed, and every waiting connection answered
            check = std::move(checks.front());
            checks.pop_front();
        }
        const auto user = web.users.find(check.user);
        const bool ok = CheckBcryptPassword(user == web.users.end() ? dummyHash : user->second,
                                            check.password.data(), check.password.size()) &&
                        user != web.users.end();
        if (ok) {
            std::lock_guard<std::mutex> lock(authMutex);
            if (accepted.size() >= 256)
                accepted.clear();
            accepted.insert(check.key);
        }
        {
            std::lock_guard<std::mutex> lock(checkMutex);
            check.request->verdict = ok ? Verdict::Yes : Verdict::No;
        }
        MHD_resume_connection(check.connection);
    }
}

MHD_Result MetricsServer::Impl::answer(MHD_Connection* connection, const char* url, const char* method, void** state) {
    if (*state == nullptr) {
        // The request line and headers are whole: the request's time-out no longer runs.
        *state = new Request;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        if (info && info->socket_context) {
            std::lock_guard<std::mutex> lock(connMutex);
            static_cast<Connection*>(info->socket_context)->waiting = false;
        }
        // A body (none is expected) is taken in by later calls and dropped; answer at its end.
        return MHD_YES;
    }
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    bool closing = false;
    if (info && info->socket_context) {
        std::lock_guard<std::mutex> lock(connMutex);
        const auto* c = static_cast<const Connection*>(info->socket_context);
        closing = Clock::now() - c->opened > std::chrono::milliseconds(limits.connectionMs / 2);
    }
    // Before the method: a client without the password learns nothing of what is served.
    if (!web.users.empty()) {
        auto* request = static_cast<Request*>(*state);
        Verdict verdict;
        {
            std::lock_guard<std::mutex> lock(checkMutex);
            verdict = request->verdict;
        }
        if (verdict == Verdict::Unknown)
            verdict = startCheck(connection, request);
        if (verdict == Verdict::Pending)
            return MHD_YES;  // suspended until its check has ended; then called again
        if (verdict == Verdict::Busy)
            return MHD_queue_response(connection, MHD_HTTP_SERVICE_UNAVAILABLE, busy->response);
        if (verdict == Verdict::No)
            return MHD_queue_response(connection, MHD_HTTP_UNAUTHORIZED, unauthorized->response);
    }
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
        return MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, notAllowed->response);
    // The text is swapped whole by publish(): queued under the lock, MHD holds it from then on.
    std::lock_guard<std::mutex> lock(replyMutex);
    if (std::strcmp(url, "/metrics") == 0)
        return MHD_queue_response(connection, MHD_HTTP_OK, (closing ? metricsClosing : metrics)->response);
    if (std::strcmp(url, "/") == 0)
        return MHD_queue_response(connection, MHD_HTTP_OK, index->response);
    return MHD_queue_response(connection, MHD_HTTP_NOT_FOUND, notFound->response);
}

void MetricsServer::Impl::watch() {
    const auto requestLimit = std::chrono::milliseconds(limits.requestMs);
    const auto lifeLimit = std::chrono::milliseconds(limits.connectionMs);
    std::unique_lock<std::mutex> wait(stopMutex);
    while (!stopping) {
        stopped.wait_for(wait, std::chrono::milliseconds(std::min(250u, std::max(10u, limits.requestMs / 4))));
        const Clock::time_point now = Clock::now();
        std::lock_guard<std::mutex> lock(connMutex);
        for (Connection* c : connections) {
            const bool late = (c->waiting && now - c->requestStart > requestLimit) || now - c->opened > lifeLimit;
            // MHD sees the end of the stream and closes the connection itself.
            if (late && c->fd >= 0) {
                ::shutdown(c->fd, SHUT_RDWR);
                c->fd = -1;
            }
        }
    }
}

namespace {

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char*, size_t* uploadSize, void** state) {
    auto* impl = static_cast<MetricsServer::Impl*>(cls);
    if (*state != nullptr && *uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    return impl->answer(connection, url, method, state);
}

void onCompleted(void* cls, MHD_Connection* connection, void** state, MHD_RequestTerminationCode) {
    auto* impl = static_cast<MetricsServer::Impl*>(cls);
    delete static_cast<Request*>(*state);
    *state = nullptr;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info && info->socket_context) {
        std::lock_guard<std::mutex> lock(impl->connMutex);
        auto* c = static_cast<Connection*>(info->socket_context);
        c->waiting = true;
        c->requestStart = Clock::now();
    }
}

void onConnection(void* cls, MHD_Connection* connection, void** context, MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<MetricsServer::Impl*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* c = new Connection;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        c->fd = info ? info->connect_fd : -1;
        c->opened = c->requestStart = Clock::now();
        if (c->fd >= 0) {
            // Replies leave at once, kept-alive requests after the first too.
            int yes = 1;
            ::setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        }
        std::lock_guard<std::mutex> lock(impl->connMutex);
        impl->connections.insert(c);
        *context = c;
    } else if (code == MHD_CONNECTION_NOTIFY_CLOSED && *context) {
        auto* c = static_cast<Connection*>(*context);
        {
            std::lock_guard<std::mutex> lock(impl->connMutex);
            impl->connections.erase(c);
        }
        delete c;
        *context = nullptr;
    }
}

void quietLog(void*, const char*, va_list) {}

std::string randomText() {
    unsigned char bytes[24];
    randombytes_buf(bytes, sizeof bytes);
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    return hex;
}

bool isLoopback(const sockaddr* address) {
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    return false;
}

}  // namespace

MetricsServer::MetricsServer(ServerLimits limits, WebConfig web) : m_impl(std::make_unique<Impl>()) {
    Impl& impl = *m_impl;
    if (sodium_init() < 0)
        std::abort();
    impl.limits = limits;
    impl.web = std::move(web);
    randombytes_buf(impl.cacheKey, sizeof impl.cacheKey);
    if (!impl.web.users.empty()) {
        // The cost of the users' own hashes (the first one's), so that no time tells them apart.
        const std::string& first = impl.web.users.begin()->second;
        impl.dummyHash = MakeBcryptHash(randomText(), std::atoi(first.substr(4, 2).c_str()));
    }
    impl.metrics = std::make_shared<SharedResponse>(std::string(), kTextType, impl.web);
    impl.metricsClosing = std::make_shared<SharedResponse>(std::string(), kTextType, impl.web);
    MHD_add_response_header(impl.metricsClosing->response, MHD_HTTP_HEADER_CONNECTION, "close");
    impl.index = std::make_unique<SharedResponse>(kIndexPage, "text/html; charset=utf-8", impl.web);
    const char* const plain = "text/plain; charset=utf-8";
    impl.notFound = std::make_unique<SharedResponse>("Not found: the metrics are at /metrics\n", plain, impl.web);
    impl.notAllowed = std::make_unique<SharedResponse>("Only GET and HEAD are answered\n", plain, impl.web);
    MHD_add_response_header(impl.notAllowed->response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    impl.unauthorized = std::make_unique<SharedResponse>("Unauthorized\n", plain, impl.web);
    impl.busy = std::make_unique<SharedResponse>("Too many password checks at once: try again\n", plain, impl.web);
    MHD_add_response_header(impl.busy->response, MHD_HTTP_HEADER_RETRY_AFTER, "1");
    MHD_add_response_header(impl.unauthorized->response, MHD_HTTP_HEADER_WWW_AUTHENTICATE,
                            (std::string("Basic realm=\"") + kRealm + "\", charset=\"UTF-8\"").c_str());
}

MetricsServer::~MetricsServer() {
    stop();
    if (m_impl->listenFd >= 0 && !m_impl->daemon)
        ::close(m_impl->listenFd);
}

bool MetricsServer::bind(const std::string& host, int port, std::string& error) {
    const std::string where =
        (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (rc != 0) {
        error = "cannot listen on " + where + ": " + ::gai_strerror(rc);
        return false;
    }
    std::string why = "no address";
    for (addrinfo* a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        // Address reuse for a quick restart, but no port sharing: a second exporter on the same
        // address is an error, not half of the scrapes.
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (a->ai_family == AF_INET6)
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 ||
            ::listen(fd, static_cast<int>(std::max(128u, m_impl->limits.backlog))) != 0) {
            why = std::strerror(errno);
            ::close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                   : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        m_loopback = isLoopback(reinterpret_cast<sockaddr*>(&bound));
        if (m_impl->listenFd >= 0)
            ::close(m_impl->listenFd);
        m_impl->listenFd = fd;
        ::freeaddrinfo(found);
        return true;
    }
    ::freeaddrinfo(found);
    error = "cannot listen on " + where + ": " + why;
    return false;
}

void MetricsServer::publish(std::string text) {
    auto plain = std::make_shared<SharedResponse>(text, kTextType, m_impl->web);
    auto closing = std::make_shared<SharedResponse>(text, kTextType, m_impl->web);
    if (!plain->response || !closing->response)
        return;  // out of memory: the text before is served on
    MHD_add_response_header(closing->response, MHD_HTTP_HEADER_CONNECTION, "close");
    // The replies before are destroyed here, outside the lock; connections still sending
    // them hold MHD's count and free them when done.
    std::lock_guard<std::mutex> lock(m_impl->replyMutex);
    m_impl->metrics.swap(plain);
    m_impl->metricsClosing.swap(closing);
}

bool MetricsServer::start(std::string& error) {
    Impl& impl = *m_impl;
    if (impl.daemon)
        return true;
    if (impl.listenFd < 0) {
        error = "the server is not bound";
        return false;
    }
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
    if (impl.web.tls())
        flags |= MHD_USE_TLS;
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(&quietLog), nullptr},
        {MHD_OPTION_LISTEN_SOCKET, impl.listenFd, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, static_cast<intptr_t>(std::max(1u, impl.limits.threads)), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(impl.limits.connectionMemory), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(impl.limits.connections), nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(impl.limits.connectionsPerAddress), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(std::max(1u, impl.limits.idleSeconds)), nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&onConnection), &impl},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&onCompleted), &impl},
        {MHD_OPTION_STRICT_FOR_CLIENT, 1, nullptr},
    };
    if (impl.web.tls()) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(impl.web.certPem.c_str())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(impl.web.keyPem.c_str())});
        if (!impl.web.tlsPriorities.empty())
            options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(impl.web.tlsPriorities.c_str())});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    impl.daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &onRequest, &impl, MHD_OPTION_ARRAY, options.data(),
                                   MHD_OPTION_END);
    if (!impl.daemon) {
        error = impl.web.tls() ? "cannot serve TLS with the web configuration's certificate and key (does the key "
                                 "belong to the certificate, are both PEM?)"
                               : "cannot start the HTTP server";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(impl.stopMutex);
        impl.stopping = false;
    }
    {
        std::lock_guard<std::mutex> lock(impl.checkMutex);
        impl.checksClosed = false;
    }
    impl.watchdog = std::thread([&impl] { impl.watch(); });
    impl.checker = std::thread([&impl] { impl.runChecks(); });
    return true;
}

void MetricsServer::stop() {
    Impl& impl = *m_impl;
    {
        std::lock_guard<std::mutex> lock(impl.stopMutex);
        impl.stopping = true;
    }
    impl.stopped.notify_all();
    if (impl.watchdog.joinable())
        impl.watchdog.join();
    // The checks still waiting end first: MHD stops no daemon with a connection suspended.
    {
        std::lock_guard<std::mutex> lock(impl.checkMutex);
        impl.checksClosed = true;
    }
    impl.checkReady.notify_all();
    if (impl.checker.joinable())
        impl.checker.join();
    if (impl.daemon) {
        MHD_stop_daemon(impl.daemon);  // closes the listening socket too
        impl.daemon = nullptr;
        impl.listenFd = -1;
    }
}

}  // namespace orvanectl
