// The five calls over libldap, and the hand-over to mailbook for the mail client's book.
//
// Init connects and binds, so an unreachable server or a refused logon is reported by Init.
// Query runs the whole search and keeps the entries; GetData hands them out one by one. Every
// wait (connect, bind, each search) is bounded by the time limit.
//
// TLS: ldaps:// and StartTLS demand a certificate that chains to a trusted CA and names the host
// connected to. A bind with a password goes only over TLS (or a local socket) unless the caller
// allows a plain one for this server; the refusal comes before anything of the account is sent.
#include "lookup.h"

#include "directory_record.h"
#include "filter.h"
#include "mailbook.h"

#include <lber.h>
#include <ldap.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultTimeLimitMs = 30000;

enum class Mode { None, Ldap, Mail };

struct Session {
    Mode mode = Mode::None;
    LDAP* ld = nullptr;
    std::vector<std::vector<std::string>> records;
    size_t position = 0;
    unsigned int finalCode = LOOKUP_ERROR_NO_DATA;  // after the last record
    std::string finalText;                          // the library's text for it
};

std::mutex g_mutex;
Session g_session;
std::atomic<int> g_timeLimitMs{kDefaultTimeLimitMs};
// LOOKUP_SetSecurity's choices, under g_mutex.
unsigned int g_securityFlags = 0;
std::string g_caFile;
thread_local unsigned int t_lastError = 0;
thread_local std::string t_lastText;
thread_local unsigned int t_lastTls = LOOKUP_TLS_NONE;

int failWith(unsigned int code, std::string text = {}, unsigned int tls = LOOKUP_TLS_NONE) {
    t_lastError = code;
    t_lastText = std::move(text);
    t_lastTls = tls;
    return 0;
}

// The library's text for a classic code, and what the server said of it (its diagnostic
// message), or the reason the TLS connection failed; tls gets that reason's LOOKUP_TLS_ value.
std::string ldapText(unsigned int code, LDAP* ld, const std::vector<std::string>* tlsLog = nullptr,
                     unsigned int* tls = nullptr) {
    std::string text = ldap_err2string(lookup::LdapResultOfClassic(code));
    std::string said;
    char* diagnostic = nullptr;
    if (ld && ldap_get_option(ld, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diagnostic) == LDAP_OPT_SUCCESS && diagnostic) {
        said = diagnostic;
        ldap_memfree(diagnostic);
    }
    if (said.find("(unknown error code)") != std::string::npos)
        said.clear();
    if (tlsLog) {
        std::string reason;
        const unsigned int problem = lookup::ClassifyTlsLog(*tlsLog, reason);
        if (tls)
            *tls = problem;
        if (problem == LOOKUP_TLS_OTHER)
            said = reason;
        else if (problem != LOOKUP_TLS_NONE)
            said.clear();  // the caller names the reason in its own words
    }
    if (!said.empty())
        text += ": " + said;
    return text;
}

int failLdap(unsigned int code, LDAP* ld) {
    return failWith(code, ldapText(code, ld));
}

// The lines the LDAP library logs while a session is opened, for the reason a TLS connection
// failed, which its result codes do not tell ("Can't contact LDAP server" for a certificate
// that is not trusted as for a server that is down). The library logs only while a capture
// runs; the lines go to the capturing thread and nowhere else.
thread_local std::vector<std::string>* t_tlsLog = nullptr;

void captureLogLine(const char* line) {
    if (t_tlsLog && line && std::strncmp(line, "TLS: ", 5) == 0) {
        std::string l(line);
        while (!l.empty() && (l.back() == '\n' || l.back() == '\r'))
            l.pop_back();
        t_tlsLog->push_back(std::move(l));
    }
}

class TlsLogCapture {
  public:
    TlsLogCapture() {
        static std::once_flag installed;
        std::call_once(installed, [] {
            ber_set_option(nullptr, LBER_OPT_LOG_PRINT_FN, reinterpret_cast<const void*>(&captureLogLine));
        });
        int level = 1;  // LDAP_DEBUG_TRACE: the level at which the TLS layer logs its reasons
        ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &level);
        t_tlsLog = &m_lines;
    }
    ~TlsLogCapture() {
        int off = 0;
        ldap_set_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &off);
        t_tlsLog = nullptr;
    }
    TlsLogCapture(const TlsLogCapture&) = delete;
    TlsLogCapture& operator=(const TlsLogCapture&) = delete;
    const std::vector<std::string>& lines() const { return m_lines; }

  private:
    std::vector<std::string> m_lines;
};

timeval toTimeval(long long ms) {
    // The time left can be zero or negative once the deadline has passed; 1 ms keeps the value
    // valid and still lets a reply that has already arrived be picked up. 1500 ms gives 1 s and
    // 500000 us.
    if (ms < 1)
        ms = 1;
    timeval tv;
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

using Clock = std::chrono::steady_clock;

// Negative after the deadline. The steady clock keeps a change of the system time from stretching
// or cutting the wait.
long long msLeft(Clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

// Prefers the code stored in the handle, and takes fallback when there is no handle or when it
// reports success although the call failed.
unsigned int sessionCode(LDAP* ld, int fallback) {
    int rc = fallback;
    if (ld)
        ldap_get_option(ld, LDAP_OPT_RESULT_CODE, &rc);
    if (rc == LDAP_SUCCESS)
        rc = fallback;
    return lookup::ClassicLdapCode(rc);
}

void closeLdap(Session& s) {
    if (s.ld)
        ldap_unbind_ext_s(s.ld, nullptr, nullptr);
    // Unbinding frees the handle, so the pointer is cleared and a second call does nothing.
    s.ld = nullptr;
}

void endSession(Session& s) {
    if (s.mode == Mode::Mail) {
        MAILBOOK_Release();
        MAILBOOK_Uninit();
    }
    closeLdap(s);
    s.records.clear();
    s.position = 0;
    s.finalCode = LOOKUP_ERROR_NO_DATA;
    s.finalText.clear();
    s.mode = Mode::None;
}

// Waits for the one reply to msgid; 0 with *reply set, or a classic code.
unsigned int awaitReply(LDAP* ld, int msgid, Clock::time_point deadline, LDAPMessage** reply) {
    *reply = nullptr;
    timeval tv = toTimeval(msLeft(deadline));
    const int rc = ldap_result(ld, msgid, LDAP_MSG_ALL, &tv, reply);
    // Zero means that the time ran out. The request is abandoned so that a late answer is not kept
    // for a message nobody waits for.
    if (rc == 0) {
        ldap_abandon_ext(ld, msgid, nullptr, nullptr);
        return LOOKUP_LDAP_TIMEOUT;
    }
    if (rc < 0)
        return sessionCode(ld, LDAP_SERVER_DOWN);
    return 0;
}

// Makes a simple bind and waits for its reply with a time limit of its own. Returns 0 or a classic
// code, either of the client or of the server's answer.
unsigned int bind(LDAP* ld, const char* dn, const char* password, int limitMs) {
    berval cred;
    cred.bv_val = const_cast<char*>(password ? password : "");
    cred.bv_len = password ? std::char_traits<char>::length(password) : 0;
    int msgid = 0;
    int rc = ldap_sasl_bind(ld, dn ? dn : "", LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, &msgid);
    if (rc != LDAP_SUCCESS)
        return lookup::ClassicLdapCode(rc);
    LDAPMessage* reply = nullptr;
    if (unsigned int code = awaitReply(ld, msgid, Clock::now() + std::chrono::milliseconds(limitMs), &reply))
        return code;
    int result = LDAP_SUCCESS;
    // The final 1 has the call free the reply, also when parsing fails. rc tells whether the
    // parsing worked, result is what the server said about the logon.
    rc = ldap_parse_result(ld, reply, &result, nullptr, nullptr, nullptr, nullptr, 1);
    if (rc != LDAP_SUCCESS)
        return lookup::ClassicLdapCode(rc);
    return lookup::ClassicLdapCode(result);
}

std::string firstValue(LDAP* ld, LDAPMessage* entry, const std::string& name) {
    if (name.empty())
        return {};
    berval** values = ldap_get_values_len(ld, entry, name.c_str());
    std::string text;
    if (values && values[0] && values[0]->bv_val) {
        text.assign(values[0]->bv_val, values[0]->bv_len);
        // The texts are handed out zero-terminated, so a value with a zero byte inside is cut
        // there.
        const size_t zero = text.find('\0');
        if (zero != std::string::npos)
            text.resize(zero);
    }
    ldap_value_free_len(values);
    return text;
}

// One search; entries are appended to records as they come. Returns 0 or the classic code of
// what ended the search (time-out, the server's result code).
unsigned int search(LDAP* ld, const std::string& base, int scope, const std::string& filter,
                    const std::vector<std::string>& names, Clock::time_point deadline, int limitMs,
                    std::vector<std::vector<std::string>>& records) {
    // Holds pointers into names, which must not change while the request is built. Empty names are
    // not sent; firstValue gives an empty text for them later.
    std::vector<char*> attrs;
    for (const std::string& n : names)
        if (!n.empty())
            attrs.push_back(const_cast<char*>(n.c_str()));
    // An empty attribute list would ask for all attributes; this name asks the server for none, so
    // that entries come without data.
    static char noAttributes[] = "1.1";
    if (attrs.empty())
        attrs.push_back(noAttributes);
    attrs.push_back(nullptr);
    // The server is asked to stop within the same limit (whole seconds, at least one).
    timeval serverLimit = toTimeval(((static_cast<long long>(limitMs) + 999) / 1000) * 1000);
    int msgid = 0;
    // A limit of 1500 ms goes to the server as 2 s, since (1500 + 999) / 1000 is 2. No limit is
    // set on the number of entries, but the server may apply its own.
    int rc = ldap_search_ext(ld, base.c_str(), scope, filter.c_str(), attrs.data(), 0, nullptr, nullptr,
                             &serverLimit, LDAP_NO_LIMIT, &msgid);
    if (rc != LDAP_SUCCESS)
        return sessionCode(ld, rc);
    for (;;) {
        // Worked out again for each message, so that a long run of entries cannot push the end
        // past the deadline.
        timeval tv = toTimeval(msLeft(deadline));
        LDAPMessage* msg = nullptr;
        rc = ldap_result(ld, msgid, LDAP_MSG_ONE, &tv, &msg);
        if (rc == 0) {
            ldap_abandon_ext(ld, msgid, nullptr, nullptr);
            return LOOKUP_LDAP_TIMEOUT;
        }
        if (rc < 0)
            return sessionCode(ld, LDAP_SERVER_DOWN);
        if (rc == LDAP_RES_SEARCH_ENTRY) {
            std::vector<std::string> record;
            // Goes through all the names, the empty ones included, so that a text's place in the
            // record matches its name's place in the caller's list.
            for (const std::string& n : names)
                record.push_back(firstValue(ld, msg, n));
            records.push_back(std::move(record));
            ldap_msgfree(msg);
            continue;
        }
        if (rc == LDAP_RES_SEARCH_RESULT) {
            int result = LDAP_SUCCESS;
            // This message closes the search, and the final 1 frees it. Entries appended earlier
            // stay in records even when result is an error.
            const int prc = ldap_parse_result(ld, msg, &result, nullptr, nullptr, nullptr, nullptr, 1);
            return prc != LDAP_SUCCESS ? lookup::ClassicLdapCode(prc) : lookup::ClassicLdapCode(result);
        }
        ldap_msgfree(msg);  // references and anything else: not followed
    }
}

// The bases to search when none is given: the server's default naming context, else each of
// its naming contexts; the empty base when the server names none.
std::vector<std::string> defaultBases(LDAP* ld, Clock::time_point deadline, int limitMs) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> names = {"defaultNamingContext"};
    std::vector<std::string> bases;
    // Reads the server's root entry, which has the empty name. Any failure here, a time-out
    // included, falls through to the second attempt under the same deadline.
    if (search(ld, "", LDAP_SCOPE_BASE, "(objectClass=*)", names, deadline, limitMs, rows) == 0 && !rows.empty() &&
        !rows[0][0].empty())
        return {rows[0][0]};
    // namingContexts is multi-valued: read every value.
    char attr[] = "namingContexts";
    char* attrs[] = {attr, nullptr};
    int msgid = 0;
    timeval serverLimit = toTimeval(limitMs);
    // Sent directly and not through search, which keeps just the first value of an attribute. The
    // limit of 1 is enough because a base search matches one entry at most.
    if (ldap_search_ext(ld, "", LDAP_SCOPE_BASE, "(objectClass=*)", attrs, 0, nullptr, nullptr, &serverLimit, 1,
                        &msgid) == LDAP_SUCCESS) {
        LDAPMessage* reply = nullptr;
        if (awaitReply(ld, msgid, deadline, &reply) == 0) {
            for (LDAPMessage* e = ldap_first_entry(ld, reply); e; e = ldap_next_entry(ld, e)) {
                berval** values = ldap_get_values_len(ld, e, attr);
                for (int i = 0; values && values[i]; ++i)
                    bases.emplace_back(values[i]->bv_val, values[i]->bv_len);
                ldap_value_free_len(values);
            }
            ldap_msgfree(reply);
        }
    }
    // Reached with no base also when the request failed or timed out; the caller then searches
    // from the empty base.
    if (bases.empty())
        bases.emplace_back();
    return bases;
}

// Whether the server text names an ldaps:// URI (alone or in a list of URIs).
bool namesLdaps(const std::string& uri) {
    std::string lower(uri);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("ldaps://") != std::string::npos;
}

// The handle's own TLS context: certificates demanded (the host name is then checked too),
// against caFile or the system's store.
unsigned int prepareTls(LDAP* ld, const std::string& caFile) {
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    if (ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) != LDAP_OPT_SUCCESS)
        return lookup::ClassicLdapCode(LDAP_LOCAL_ERROR);
    if (!caFile.empty()) {
        if (ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, caFile.c_str()) != LDAP_OPT_SUCCESS)
            return lookup::ClassicLdapCode(LDAP_LOCAL_ERROR);
    } else {
        // A handle takes the library's context but not its CA paths (ldap.conf's TLS_CACERT, the
        // system's bundle on Debian; LDAPTLS_CACERT): its own context gets them here.
        for (const int option : {LDAP_OPT_X_TLS_CACERTFILE, LDAP_OPT_X_TLS_CACERTDIR}) {
            char* path = nullptr;
            if (ldap_get_option(nullptr, option, &path) == LDAP_OPT_SUCCESS && path) {
                ldap_set_option(ld, option, path);
                ldap_memfree(path);
            }
        }
    }
    const int client = 0;
    if (ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &client) != LDAP_OPT_SUCCESS)
        return LOOKUP_LDAP_CONNECT_ERROR;  // the CA file could not be read
    return 0;
}

// A local (ldapi://) socket: nothing of it crosses a network.
bool localSocket(LDAP* ld) {
    int fd = -1;
    if (ldap_get_option(ld, LDAP_OPT_DESC, &fd) != LDAP_OPT_SUCCESS || fd < 0)
        return false;
    sockaddr_storage sa{};
    socklen_t len = sizeof sa;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.ss_family == AF_UNIX;
}

// Connects (ldaps:// with its handshake), then StartTLS when asked; 0 or a classic code.
unsigned int connectSecured(LDAP* ld, bool startTls) {
    int rc = ldap_connect(ld);
    if (rc != LDAP_SUCCESS)
        return sessionCode(ld, rc);
    if (startTls && !ldap_tls_inplace(ld)) {
        // Bounded: the reply by LDAP_OPT_TIMEOUT, the handshake by LDAP_OPT_NETWORK_TIMEOUT.
        rc = ldap_start_tls_s(ld, nullptr, nullptr);
        if (rc != LDAP_SUCCESS)
            return sessionCode(ld, rc);
    }
    return 0;
}

// Tests for null pointers, not for empty texts: an empty server name does not select the mail
// client's book and ends in a parameter error.
bool allZero(const char* a, const char* b, const char* c, uintptr_t w, int auth) {
    return !a && !b && !c && w == 0 && auth == 0;
}

int doInit(const char* server, const char* account, const char* password, uintptr_t window, int useAuth) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Session& s = g_session;
    endSession(s);
    if (allZero(server, account, password, window, useAuth)) {
        if (!MAILBOOK_Init(nullptr, nullptr, nullptr, 0))
            return failWith(MAILBOOK_GetLastError());
        s.mode = Mode::Mail;
        return 1;
    }
    if (!server || !*server)
        return failWith(LOOKUP_LDAP_PARAM_ERROR);
    const int limitMs = g_timeLimitMs.load();
    const std::string uri = lookup::ServerUri(server);
    const bool startTls = (g_securityFlags & LOOKUP_SECURITY_STARTTLS) != 0;
    TlsLogCapture tlsLog;
    int rc = ldap_initialize(&s.ld, uri.c_str());
    if (rc != LDAP_SUCCESS || !s.ld) {
        s.ld = nullptr;
        const unsigned int code = rc == LDAP_SUCCESS ? LOOKUP_LDAP_PARAM_ERROR : lookup::ClassicLdapCode(rc);
        return failWith(code, ldapText(code, nullptr));
    }
    const int version = LDAP_VERSION3;
    ldap_set_option(s.ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(s.ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    ldap_set_option(s.ld, LDAP_OPT_RESTART, LDAP_OPT_ON);
    const timeval limit = toTimeval(limitMs);
    ldap_set_option(s.ld, LDAP_OPT_NETWORK_TIMEOUT, &limit);
    ldap_set_option(s.ld, LDAP_OPT_TIMEOUT, &limit);
    unsigned int code = 0;
    if (startTls || namesLdaps(uri))
        code = prepareTls(s.ld, g_caFile);
    if (code == 0)
        code = connectSecured(s.ld, startTls);
    if (code == 0 && useAuth && !(g_securityFlags & LOOKUP_SECURITY_ALLOW_PLAIN_BIND) && !ldap_tls_inplace(s.ld) &&
        !localSocket(s.ld))
        code = LOOKUP_LDAP_CONFIDENTIALITY_REQUIRED;
    if (code != 0) {
        unsigned int tls = LOOKUP_TLS_NONE;
        std::string text = ldapText(code, s.ld, &tlsLog.lines(), &tls);
        closeLdap(s);
        return failWith(code, std::move(text), tls);
    }
    // An anonymous simple bind when "using Auth" is not ticked: it opens the connection, so an
    // unreachable server fails here.
    code = useAuth ? bind(s.ld, account, password, limitMs) : bind(s.ld, "", "", limitMs);
    if (code != 0) {
        unsigned int tls = LOOKUP_TLS_NONE;
        std::string text = ldapText(code, s.ld, &tlsLog.lines(), &tls);
        closeLdap(s);
        return failWith(code, std::move(text), tls);
    }
    s.mode = Mode::Ldap;
    return 1;
}

int doQuery(const char* filter, const char* const* attributes, int count, const char* baseDn, int useAuth) {
    (void)useAuth;  // the logon was made by Init
    std::lock_guard<std::mutex> lock(g_mutex);
    Session& s = g_session;
    if (s.mode == Mode::Mail) {
        if (!MAILBOOK_Query(filter, attributes, count))
            return failWith(MAILBOOK_GetLastError());
        return 1;
    }
    if (s.mode != Mode::Ldap)
        return failWith(LOOKUP_E_UNEXPECTED);
    if (!filter || count < 0 || (count > 0 && !attributes))
        return failWith(LOOKUP_LDAP_PARAM_ERROR);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.emplace_back(attributes[i] ? attributes[i] : "");
    s.records.clear();
    s.position = 0;
    s.finalCode = LOOKUP_ERROR_NO_DATA;
    s.finalText.clear();
    const int limitMs = g_timeLimitMs.load();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    const std::string sent = lookup::StandardNotTerms(filter);
    std::vector<std::string> bases;
    if (baseDn && *baseDn)
        bases.emplace_back(baseDn);
    else
        bases = defaultBases(s.ld, deadline, limitMs);
    for (const std::string& base : bases) {
        const unsigned int code = search(s.ld, base, LDAP_SCOPE_SUBTREE, sent, names, deadline, limitMs, s.records);
        if (code == 0)
            continue;
        if (s.records.empty()) {
            // Nothing came back: the search failed.
            if (bases.size() > 1 && code == 0x20)
                continue;  // a naming context without entries of its own
            return failLdap(code, s.ld);
        }
        // A limit that cut the search short: the entries so far, then the code.
        s.finalCode = code;
        s.finalText = ldapText(code, s.ld);
        break;
    }
    return 1;
}

int doGetData(void* buffer, int size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Session& s = g_session;
    if (s.mode == Mode::Mail) {
        if (!MAILBOOK_GetData(buffer, size))
            return failWith(MAILBOOK_GetLastError());
        return 1;
    }
    if (s.position >= s.records.size()) {
        if (s.mode == Mode::Ldap && s.finalCode != LOOKUP_ERROR_NO_DATA)
            return failWith(s.finalCode, s.finalText);
        return failWith(s.mode == Mode::Ldap ? s.finalCode : LOOKUP_ERROR_NO_DATA);
    }
    if (!directory::WriteRecord(buffer, size, s.records[s.position])) {
        s.records.clear();
        s.position = 0;
        s.finalCode = LOOKUP_ERROR_NO_DATA;
        s.finalText.clear();
        return failWith(LOOKUP_TYPE_E_BUFFERTOOSMALL);
    }
    ++s.position;
    return 1;
}

int doRelease() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Session& s = g_session;
    if (s.mode == Mode::Mail)
        return MAILBOOK_Release();
    // The connection and the logon stay, so another Query can follow without a new Init.
    s.records.clear();
    s.position = 0;
    s.finalCode = LOOKUP_ERROR_NO_DATA;
    return 1;
}

int doUninit() {
    std::lock_guard<std::mutex> lock(g_mutex);
    endSession(g_session);
    return 1;
}

// Runs one call's body and keeps C++ exceptions from crossing the C interface. Whatever is thrown
// becomes 0x5a, from 0x50 + 10. The lock taken inside f is released before the catch block runs.
template <class F>
int guarded(F f) {
    try {
        return f();
    } catch (...) {
        return failWith(lookup::ClassicLdapCode(LDAP_NO_MEMORY));
    }
}

}  // namespace

extern "C" {

LOOKUP_API int LOOKUP_Init(const char* server, const char* account, const char* password, uintptr_t window,
                           int useAuth) {
    return guarded([&] { return doInit(server, account, password, window, useAuth); });
}
LOOKUP_API int LOOKUP_Query(const char* filter, const char* const* attributes, int count, const char* baseDn,
                            int useAuth) {
    return guarded([&] { return doQuery(filter, attributes, count, baseDn, useAuth); });
}
LOOKUP_API int LOOKUP_GetData(void* buffer, int size) { return guarded([&] { return doGetData(buffer, size); }); }
LOOKUP_API int LOOKUP_Release(void) { return guarded([] { return doRelease(); }); }
LOOKUP_API int LOOKUP_Uninit(void) { return guarded([] { return doUninit(); }); }
LOOKUP_API unsigned int LOOKUP_GetLastError(void) { return t_lastError; }
LOOKUP_API int LOOKUP_GetLastErrorText(char* buffer, int size) {
    if (buffer && size > 0) {
        const size_t n = std::min(t_lastText.size(), static_cast<size_t>(size) - 1);
        std::memcpy(buffer, t_lastText.data(), n);
        buffer[n] = '\0';
    }
    return static_cast<int>(t_lastText.size());
}
LOOKUP_API unsigned int LOOKUP_GetLastTlsProblem(void) {
    return t_lastTls;
}
LOOKUP_API int LOOKUP_SetSecurity(unsigned int flags, const char* caFile) {
    return guarded([&] {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_securityFlags = flags;
        g_caFile = caFile ? caFile : "";
        return 1;
    });
}
LOOKUP_API int LOOKUP_SetTimeLimit(int milliseconds) {
    g_timeLimitMs.store(milliseconds < 1 ? kDefaultTimeLimitMs : milliseconds);
    return 1;
}

}  // extern "C"
