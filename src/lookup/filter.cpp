/*
 * Pure conversions of text and numbers around the LDAP library: filters and server names on the
 * way in, result codes and TLS log lines on the way out. The functions keep no state and do not
 * call one another, so they can be used in any order.
 */
#include "filter.h"

#include "lookup.h"

#include <algorithm>
#include <cstdlib>

namespace lookup {

// Scans once from left to right, rewriting a short NOT term whole and copying everything else
// character by character. "(&(!cn=a)(sn=b))" becomes "(&(!(cn=a))(sn=b))".
std::string StandardNotTerms(const std::string& f) {
    std::string out;
    out.reserve(f.size() + 8);
    size_t i = 0;
    while (i < f.size()) {
        if (f.compare(i, 2, "(!") == 0 && i + 2 < f.size() && f[i + 2] != '(') {
            const size_t close = f.find(')', i + 2);
            const size_t open = f.find('(', i + 2);
            // The term must have some text and close before another parenthesis opens. "(!)" and
            // an unclosed "(!cn=a" fail this and are copied as they are.
            if (close != std::string::npos && close > i + 2 && (open == std::string::npos || open > close)) {
                out += "(!(";
                out.append(f, i + 2, close - (i + 2));
                out += "))";
                i = close + 1;
                continue;
            }
        }
        out += f[i++];
    }
    return out;
}

std::string ServerUri(const std::string& server) {
    std::string s = server;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.erase(0, 1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    if (s.find("://") != std::string::npos)
        return s;
    if (!s.empty() && s.front() == '[')
        return "ldap://" + s;
    if (std::count(s.begin(), s.end(), ':') > 1)
        return "ldap://[" + s + "]";
    return "ldap://" + s;
}

unsigned int ClassicLdapCode(int rc) {
    if (rc >= 0)
        return static_cast<unsigned int>(rc);
    // Subtracting the negative code counts up from 0x50: -1 gives 0x51 and -17 gives 0x61.
    if (rc >= -17)
        return static_cast<unsigned int>(0x50 - rc);
    return 0x52;  // local error: the library's own codes beyond the classic set
}

// 0x55 gives back -5, while 0x50 itself is a server code and stays positive. Codes below -17 all
// became 0x52, so they return as -2 and not as their original number.
int LdapResultOfClassic(unsigned int code) {
    if (code > 0x50 && code <= 0x61)
        return -static_cast<int>(code - 0x50);
    return static_cast<int>(code);
}

// The first line with a recognised cause decides, and reason then stays empty. The first
// unrecognised line is only remembered, because a later one may still name the cause.
unsigned int ClassifyTlsLog(const std::vector<std::string>& lines, std::string& reason) {
    reason.clear();
    const auto has = [](const std::string& line, const char* what) { return line.find(what) != std::string::npos; };
    std::string other;
    for (const std::string& line : lines) {
        // GnuTLS's verification status (gnutls_certificate_status_t).
        const size_t status = line.find("untrusted or revoked (0x");
        if (status != std::string::npos) {
            // The + 1 steps over the parenthesis, so strtoul reads "0x42" and stops at the closing
            // one.
            const unsigned long bits = std::strtoul(line.c_str() + line.find("(0x", status) + 1, nullptr, 16);
            // Several bits can be set together, so the specific causes are tested before the
            // general answer: 0x402 is expired, while 0x42 has none of the tested bits and is
            // untrusted.
            if (bits & 0x400)
                return LOOKUP_TLS_EXPIRED;
            if (bits & 0x200)
                return LOOKUP_TLS_NOT_YET_VALID;
            if (bits & 0x20)
                return LOOKUP_TLS_REVOKED;
            if (bits & 0x4000)
                return LOOKUP_TLS_NAME_MISMATCH;
            return LOOKUP_TLS_UNTRUSTED;
        }
        if (has(line, "does not match common name") || has(line, "does not match CN") ||
            has(line, "hostname mismatch") || has(line, "IP address mismatch"))
            return LOOKUP_TLS_NAME_MISMATCH;
        if (has(line, "certificate has expired"))
            return LOOKUP_TLS_EXPIRED;
        if (has(line, "certificate is not yet valid"))
            return LOOKUP_TLS_NOT_YET_VALID;
        if (has(line, "certificate revoked"))
            return LOOKUP_TLS_REVOKED;
        // These general phrases come last because one line can hold both kinds: "certificate
        // verify failed (certificate has expired)" must count as expired.
        if (has(line, "self-signed certificate") || has(line, "self signed certificate") ||
            has(line, "unable to get local issuer certificate") || has(line, "certificate verify failed"))
            return LOOKUP_TLS_UNTRUSTED;
        // "can't connect: (unknown error code)." says nothing of the reason.
        if (other.empty() && !has(line, "(unknown error code)"))
            other = line;
    }
    if (other.empty())
        return LOOKUP_TLS_NONE;
    reason = other;
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return LOOKUP_TLS_OTHER;
}

}  // namespace lookup
