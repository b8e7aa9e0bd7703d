/*
 * Runs many SNMP exchanges from the calling thread over net-snmp's single-session calls.
 * RunExchanges takes waiting exchanges in turn, has FillSession turn the target into a session
 * template, opens the session and calls start(), which can send through SendRequest. Answers and
 * time-outs come back through onResponse to the exchange's answer(), until finished() holds and
 * the session is closed. SNMPv3 sessions also share process-wide state under g_v3Mutex: v3Claim
 * must succeed before an open, and v3Release must follow exactly once, whether the open worked or
 * not.
 */
#include "SnmpSession.h"

#include <net-snmp/library/keytools.h>
#include <net-snmp/library/large_fd_set.h>
#include <net-snmp/library/snmpusm.h>
#include <net-snmp/library/transform_oids.h>

#include <arpa/inet.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace orvane::stdprint::snmp {

namespace {

std::mutex g_v3Mutex;  // v3 opens discover the engine and key the process-wide USM table

// The v3 sessions open per user name. net-snmp keeps one USM user per engine and name for the
// whole process and keys a later session with the keys of the one before, so a password typed
// afresh (a corrected one, or a wrong one) would never be tried, and two sessions of one name
// with other passwords would share one set of keys. So a session of a name opens only while no
// session of that name with other credentials is open (it waits for its turn), and the name's
// users (one per engine it met) go when its last session closes: the next brings its own keys.
struct V3Name {
    size_t credentials = 0;  // a hash of protocols and passwords of the open sessions
    // How many claims are held, those still being opened included; the entry is erased when this
    // falls to 0.
    int open = 0;
    // Raw engine ID bytes without repeats, gathered as sessions close, because usm_get_user needs
    // the engine as well as the name to find a user.
    std::vector<std::string> engines;
};
// Keyed by user name. Between two holds of g_v3Mutex an entry exists just while its open count is
// above 0, so a missing entry means the name is free for any credentials.
std::map<std::string, V3Name> g_v3Open;

// The NUL bytes keep neighbouring parts apart: without them the passwords "ab" and "1c" around a
// protocol number could run together into the same text as another split. The user name is left
// out because it is already the map's key.
size_t credentialsHash(const SnmpCredentials& c) {
    return std::hash<std::string>()(std::to_string(static_cast<int>(c.auth)) + '\0' + c.authPassword + '\0' +
                                    std::to_string(static_cast<int>(c.priv)) + '\0' + c.privPassword);
}

// Under g_v3Mutex: whether a session of these credentials may open now (and counted if so).
bool v3Claim(const SnmpCredentials& c) {
    V3Name& name = g_v3Open[c.user];
    size_t hash = credentialsHash(c);
    // Equal credentials share the name: a second session with the same passwords raises open from
    // 1 to 2. Other credentials are turned away without waiting and without changing the entry, so
    // the caller can go on to another exchange.
    if (name.open > 0 && name.credentials != hash)
        return false;
    name.credentials = hash;
    ++name.open;
    return true;
}

// Under g_v3Mutex: a claimed session ends (session null: it never opened).
void v3Release(void* session, const std::string& user) {
    auto it = g_v3Open.find(user);
    if (it == g_v3Open.end())
        return;
    netsnmp_session* info = session ? snmp_sess_session(session) : nullptr;
    if (info && info->securityEngineID && info->securityEngineIDLen > 0) {
        std::string engine(reinterpret_cast<const char*>(info->securityEngineID), info->securityEngineIDLen);
        if (std::find(it->second.engines.begin(), it->second.engines.end(), engine) == it->second.engines.end())
            it->second.engines.push_back(engine);
    }
    // Earlier closers leave just their engine behind, since the remaining sessions still use the
    // shared users. With two sessions to engines A and B, the first close notes A and leaves open
    // at 1; the second notes B, reaches 0 and removes the users of both.
    if (--it->second.open > 0)
        return;
    for (const std::string& engine : it->second.engines)
        if (usmUser* u = usm_get_user(reinterpret_cast<const u_char*>(engine.data()), engine.size(),
                                      const_cast<char*>(user.c_str()))) {
            // Removing only unlinks the user from the library's table; freeing gives back its
            // memory. The other order would leave the table pointing at freed memory.
            usm_remove_user(u);
            usm_free_user(u);
        }
    g_v3Open.erase(it);
}

int dropLogLine(int, int, void*, void*) {
    return 0;
}

// A relative path in either variable is passed over, so the folder never depends on the working
// directory. With XDG_CACHE_HOME unset and HOME "/home/me" the result is
// "/home/me/.cache/orvane/snmp"; with neither usable it is empty and initLibrary sets no folder.
std::string cacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && *cache == '/')
        base = cache;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/.cache";
    else
        return "";
    return base + "/orvane/snmp";
}

int onResponse(int op, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic);

}  // namespace

// May be called from several threads at once: call_once lets one do the work while the others wait
// until it is done. The settings come before init_snmp because that is where the library acts on
// them.
void initLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Whoever comes first in a process (this library or the simulator's agent) sets the
        // library up; both ask for the same.
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
        netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_QUICK_PRINT, 1);
        std::string folder = cacheFolder();
        if (!folder.empty())
            netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, folder.c_str());
        // A writable array, since the library takes a plain char pointer. The line is queued here
        // and applied during init_snmp, so it has to be given first.
        char noMibs[] = "mibs :";
        netsnmp_config_remember(noMibs);
        // The callback is registered before logging is switched over to callbacks, so there is
        // already a receiver that swallows the lines.
        snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, dropLogLine, nullptr);
        snmp_enable_calllog();
        init_snmp("orvane");
    });
}

// Turns ".1.3.6" or "1.3.6" into {1, 3, 6}. Any character other than digits and dots, or an empty
// part as in "1..3", gives an empty vector, the same result as for empty text; a single dot at the
// end is let through. A name longer than MAX_OID_LEN is refused whole, since a shortened one would
// name another object.
std::vector<oid> ParseOid(const std::string& dotted) {
    std::vector<oid> out;
    size_t i = dotted.size() > 0 && dotted[0] == '.' ? 1 : 0;
    while (i < dotted.size()) {
        oid value = 0;
        size_t start = i;
        while (i < dotted.size() && dotted[i] >= '0' && dotted[i] <= '9')
            value = value * 10 + static_cast<oid>(dotted[i++] - '0');
        if (i == start)
            return {};
        out.push_back(value);
        if (i < dotted.size() && dotted[i++] != '.')
            return {};
    }
    return out.size() > MAX_OID_LEN ? std::vector<oid>{} : out;
}

// Fills the template for snmp_sess_open but leaves peername and myvoid to the caller. The
// community and user name are pointers into target, not copies, so target must stay alive and
// unchanged until the open has returned.
std::string FillSession(netsnmp_session& s, const SnmpTarget& target, const SnmpOptions& options) {
    // Has to come first: it resets the structure to the library's defaults and would wipe out
    // fields set earlier.
    snmp_sess_init(&s);
    in_addr parsed{};
    // inet_pton takes only four decimal parts without leading zeros: one text per address.
    if (inet_pton(AF_INET, target.address.c_str(), &parsed) != 1)
        return "\"" + target.address + "\" is not an IPv4 address";
    if (target.port == 0)
        return "port 0 cannot be asked";
    // net-snmp counts this in microseconds: 500 ms becomes 500000. Zero or a negative value is
    // raised to 1 ms.
    s.timeout = static_cast<long>(options.timeoutMs > 0 ? options.timeoutMs : 1) * 1000L;
    s.retries = options.retries < 0 ? 0 : options.retries;
    const SnmpCredentials& c = target.credentials;
    if (c.version == SnmpCredentials::Version::V2c) {
        s.version = SNMP_VERSION_2c;
        s.community = reinterpret_cast<u_char*>(const_cast<char*>(c.community.data()));
        // The length travels with the pointer, so the community needs no closing NUL.
        s.community_len = c.community.size();
        return "";
    }
    if (c.user.empty())
        return "SNMPv3 needs a user name";
    if (c.authPassword.size() < 8 || c.privPassword.size() < 8)
        return "SNMPv3 passwords have at least 8 characters";
    s.version = SNMP_VERSION_3;
    s.securityName = const_cast<char*>(c.user.c_str());
    s.securityNameLen = c.user.size();
    // Authentication and encryption are both required for v3 here, which is why both passwords are
    // checked above; there is no weaker level to fall back to.
    s.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
    switch (c.auth) {
    case SnmpCredentials::Auth::Sha1:
        s.securityAuthProto = usmHMACSHA1AuthProtocol;
        s.securityAuthProtoLen = OID_LENGTH(usmHMACSHA1AuthProtocol);
        break;
    case SnmpCredentials::Auth::Sha256:
        s.securityAuthProto = usmHMAC192SHA256AuthProtocol;
        s.securityAuthProtoLen = OID_LENGTH(usmHMAC192SHA256AuthProtocol);
        break;
    case SnmpCredentials::Auth::Md5:
        s.securityAuthProto = usmHMACMD5AuthProtocol;
        s.securityAuthProtoLen = OID_LENGTH(usmHMACMD5AuthProtocol);
        break;
    }
    if (c.priv == SnmpCredentials::Priv::Aes128) {
        s.securityPrivProto = usmAESPrivProtocol;
        s.securityPrivProtoLen = OID_LENGTH(usmAESPrivProtocol);
    } else {
        s.securityPrivProto = usmDESPrivProtocol;
        s.securityPrivProtoLen = OID_LENGTH(usmDESPrivProtocol);
    }
    // The length goes in as the room in the key buffer and comes back as the length of the key
    // made, so it must be set before the call. The result is the user's master key, not yet tied
    // to an engine; the library derives the engine's own key once it knows the engine ID.
    s.securityAuthKeyLen = USM_AUTH_KU_LEN;
    if (generate_Ku(s.securityAuthProto, static_cast<u_int>(s.securityAuthProtoLen),
                    reinterpret_cast<const u_char*>(c.authPassword.data()), c.authPassword.size(), s.securityAuthKey,
                    &s.securityAuthKeyLen) != SNMPERR_SUCCESS)
        return "the SNMPv3 authentication key cannot be made";
    s.securityPrivKeyLen = USM_PRIV_KU_LEN;
    // The privacy password also goes through the authentication protocol's hash, as USM
    // prescribes. So securityAuthProto must be chosen before this step, and changing c.auth
    // changes both keys.
    if (generate_Ku(s.securityAuthProto, static_cast<u_int>(s.securityAuthProtoLen),
                    reinterpret_cast<const u_char*>(c.privPassword.data()), c.privPassword.size(), s.securityPrivKey,
                    &s.securityPrivKeyLen) != SNMPERR_SUCCESS)
        return "the SNMPv3 privacy key cannot be made";
    return "";
}

namespace {

// The session's exchange, for the callback.
struct Magic {
    Exchange* exchange;
    // Null until the open has returned, because the template needs the Magic's address before
    // there is a session.
    void* session;
};

struct Running {
    Exchange* exchange;
    void* session;
    // The transport's UDP socket, which the loop polls.
    int fd;
    // The position in the caller's exchanges, which finishedOne is given; the position in running
    // will not do, as that vector is reordered.
    size_t index;
    // Held by pointer so that its address stays the same when Running objects move within the
    // vector.
    std::unique_ptr<Magic> magic;  // the session's myvoid; lives until the session is closed
};

// Called by net-snmp from inside snmp_sess_read2 or snmp_sess_timeout, on the loop's thread. A
// time-out, failed send or disconnect reaches answer() with a null pdu, and op tells them apart.
// The library frees a received pdu after the callback, so answer() must take what it needs before
// returning.
int onResponse(int op, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
    auto* m = static_cast<Magic*>(magic);
    if (op == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE)
        m->exchange->answer(m->session, pdu, op);
    else if (op == NETSNMP_CALLBACK_OP_TIMED_OUT || op == NETSNMP_CALLBACK_OP_SEND_FAILED ||
             op == NETSNMP_CALLBACK_OP_DISCONNECT)
        m->exchange->answer(m->session, nullptr, op);
    // 1 tells net-snmp that this request is dealt with, so it drops it from its list and does not
    // send it again.
    return 1;
}

}  // namespace

bool SendRequest(void* session, int command, const std::vector<std::vector<oid>>& names, long nonRepeaters,
                 long maxRepetitions, Exchange* exchange) {
    netsnmp_pdu* pdu = snmp_pdu_create(command);
    if (!pdu)
        return false;
    // net-snmp keeps these two values in the fields that hold error status and error index in
    // other pdus, so they are set for GETBULK alone.
    if (command == SNMP_MSG_GETBULK) {
        pdu->non_repeaters = nonRepeaters;
        pdu->max_repetitions = maxRepetitions;
    }
    for (const std::vector<oid>& name : names)
        snmp_add_null_var(pdu, name.data(), name.size());
    // The magic lives as long as the session: kept in the session's own slot.
    netsnmp_session* info = snmp_sess_session(session);
    auto* magic = static_cast<Magic*>(info ? info->myvoid : nullptr);
    if (!magic) {
        snmp_free_pdu(pdu);
        return false;
    }
    magic->exchange = exchange;
    magic->session = session;
    // On success the library owns the pdu and frees it. On 0 it is still ours, hence the free
    // below.
    if (snmp_sess_async_send(session, pdu, onResponse, magic) == 0) {
        snmp_free_pdu(pdu);
        return false;
    }
    return true;
}

// Blocks until all exchanges are done and calls finishedOne once per index, in order of completion
// rather than of the list. The exchanges must outlive the call, and finishedOne must hold a
// callable, since it is called without a check.
void RunExchanges(std::vector<Exchange*>& exchanges, const SnmpOptions& options, int parallel,
                  const std::function<void(size_t)>& finishedOne) {
    initLibrary();
    if (parallel < 1)
        parallel = 1;
    std::vector<Running> running;
    std::deque<size_t> pending;
    for (size_t i = 0; i < exchanges.size(); ++i)
        pending.push_back(i);
    const Clock::time_point started = Clock::now();
    netsnmp_large_fd_set readable;
    netsnmp_large_fd_set_init(&readable, FD_SETSIZE);
    std::vector<pollfd> fds;
    Clock::time_point lastSweep = Clock::now();

    // The order matters twice: v3Release reads the engine ID from the still open session, and the
    // Magic goes last because the session points to it until closed.
    auto closeOne = [&](Running& r) {
        if (r.exchange->target.credentials.version == SnmpCredentials::Version::V3) {
            std::lock_guard<std::mutex> lock(g_v3Mutex);
            v3Release(r.session, r.exchange->target.credentials.user);
            snmp_sess_close(r.session);
        } else {
            snmp_sess_close(r.session);
        }
        r.magic.reset();
    };

    for (;;) {
        // Fills the free places. A v3 exchange whose name is taken is stepped over, not waited
        // for, so later ones can overtake it: with parallel 2 and exchanges 0 and 1 using one name
        // with different passwords, 0 and 2 start, and 1 is tried again on later rounds.
        for (auto it = pending.begin(); it != pending.end() && running.size() < static_cast<size_t>(parallel);) {
            size_t index = *it;
            Exchange* ex = exchanges[index];
            const bool v3 = ex->target.credentials.version == SnmpCredentials::Version::V3;
            if (v3) {
                std::lock_guard<std::mutex> lock(g_v3Mutex);
                if (!v3Claim(ex->target.credentials)) {
                    // Its turn comes when the other credentials of that name are done.
                    if (options.deadlineMs > 0 &&
                        Clock::now() - started >= std::chrono::milliseconds(options.deadlineMs)) {
                        ex->openFailed(QueryError::NoAnswer, "another query used the SNMPv3 user \"" +
                                                                 ex->target.credentials.user +
                                                                 "\" with other passwords all the while");
                        finishedOne(index);
                        it = pending.erase(it);
                    } else {
                        ++it;
                    }
                    continue;
                }
            }
            it = pending.erase(it);
            // Gives the claim back on the paths where no session came to be; once one is open,
            // closeOne does it. Leaving out either would block the name for other credentials for
            // the rest of the process.
            auto unclaim = [&] {
                if (v3) {
                    std::lock_guard<std::mutex> lock(g_v3Mutex);
                    v3Release(nullptr, ex->target.credentials.user);
                }
            };
            netsnmp_session templ;
            std::string why = FillSession(templ, ex->target, options);
            std::string peer = "udp:" + ex->target.address + ":" + std::to_string(ex->target.port);
            if (!why.empty()) {
                unclaim();
                ex->openFailed(QueryError::BadTarget, why);
                finishedOne(index);
                continue;
            }
            // peer lasts just for this round of the loop, which is enough because snmp_sess_open
            // makes its own copy of the template's strings.
            templ.peername = const_cast<char*>(peer.c_str());
            auto magic = std::make_unique<Magic>(Magic{ex, nullptr});
            templ.myvoid = magic.get();
            void* session = nullptr;
            if (v3) {
                std::lock_guard<std::mutex> lock(g_v3Mutex);
                // A v3 open waits for the engine's answer, so v3 opens in the process run one
                // after another, and this thread reads none of its other sessions meanwhile.
                session = snmp_sess_open(&templ);
            } else {
                session = snmp_sess_open(&templ);
            }
            if (!session) {
                unclaim();
                int liberr = 0, syserr = 0;
                char* text = nullptr;
                // A failed open leaves its error in the template, as there is no session to ask.
                // The text is allocated for us and freed after copying.
                snmp_error(&templ, &liberr, &syserr, &text);
                std::string message = text ? text : "cannot open";
                SNMP_FREE(text);
                bool auth = liberr == SNMPERR_AUTHENTICATION_FAILURE || liberr == SNMPERR_UNKNOWN_USER_NAME;
                // In practice this is the v3 engine discovery going unanswered; a v2c open over
                // UDP sends nothing, so a silent v2c printer shows up later, through onResponse.
                bool timeout = liberr == SNMPERR_TIMEOUT;
                ex->openFailed(auth      ? QueryError::AuthFailed
                               : timeout ? QueryError::NoAnswer
                                         : QueryError::Refused,
                               message);
                finishedOne(index);
                continue;
            }
            magic->session = session;
            netsnmp_transport* t = snmp_sess_transport(session);
            Running r{ex, session, t ? t->sock : -1, index, std::move(magic)};
            if (r.fd < 0 || !ex->start(session)) {
                closeOne(r);
                finishedOne(index);
                continue;
            }
            running.push_back(std::move(r));
        }
        if (running.empty()) {
            if (pending.empty())
                break;
            // Only v3 queries waiting for their turn (another thread holds the name).
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }

        // Rebuilt each round so that fds[i] belongs to running[i]; running must not change until
        // the answers below are read.
        fds.resize(running.size());
        for (size_t i = 0; i < running.size(); ++i)
            fds[i] = pollfd{running[i].fd, POLLIN, 0};
        // Answers are read as they come; time-outs and retries are looked at every few ms.
        int ready = ::poll(fds.data(), fds.size(), 5);
        if (ready > 0) {
            for (size_t i = 0; i < running.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLERR | POLLHUP)))
                    continue;
                int fd = running[i].fd;
                // The set starts with FD_SETSIZE places and grows for higher descriptors: where
                // that is 1024, descriptor 1500 makes it 1501. A plain fd_set could not hold it.
                if (static_cast<unsigned>(fd) >= readable.lfs_setsize)
                    netsnmp_large_fd_set_resize(&readable, fd + 1);
                // The set holds this one socket alone, so snmp_sess_read2 finds its own session
                // ready and does not block on it.
                NETSNMP_LARGE_FD_ZERO(&readable);
                NETSNMP_LARGE_FD_SET(fd, &readable);
                snmp_sess_read2(running[i].session, &readable);
            }
        }
        // Retries, time-outs and bounds every 5 ms (or when nothing came), not after every answer.
        Clock::time_point now = Clock::now();
        if (ready <= 0 || now - lastSweep >= std::chrono::milliseconds(5)) {
            lastSweep = now;
            for (Running& r : running) {
                if (r.exchange->finished())
                    continue;
                // Sends a request again if its wait is over and retries remain, else reports the
                // time-out through onResponse. That may finish the exchange, so finished() is
                // asked again before the deadline is applied.
                snmp_sess_timeout(r.session);
                if (!r.exchange->finished() && now >= r.exchange->deadline)
                    r.exchange->expire();
            }
        }
        // The finished ones leave; the order of the others does not matter.
        for (size_t i = 0; i < running.size();) {
            if (running[i].exchange->finished()) {
                size_t index = running[i].index;
                closeOne(running[i]);
                // The last entry takes the freed place and i stays put, so the moved one is looked
                // at next. Of three with the first finished, the third moves to place 0 and is
                // checked there.
                std::swap(running[i], running.back());
                running.pop_back();
                finishedOne(index);
            } else {
                ++i;
            }
        }
    }
    netsnmp_large_fd_set_cleanup(&readable);
}

}  // namespace orvane::stdprint::snmp
