/*
 * Converts what passes between the module's callers and libldap: the filter text, the server's
 * name and the result codes.
 */
#include "filter.h"

#include <algorithm>

namespace lookup {

std::string StandardNotTerms(const std::string& f) {
    std::string out;
    out.reserve(f.size() + 8);
    size_t i = 0;
    while (i < f.size()) {
        // (&(!cn=a)(sn=b)) becomes (&(!(cn=a))(sn=b)). A term with another opening parenthesis
        // before its closing one is copied unchanged.
        if (f.compare(i, 2, "(!") == 0 && i + 2 < f.size() && f[i + 2] != '(') {
            const size_t close = f.find(')', i + 2);
            const size_t open = f.find('(', i + 2);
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
    // -1 gives 0x51 and -17 gives 0x61, the last code mapped this way.
    if (rc >= -17)
        return static_cast<unsigned int>(0x50 - rc);
    return 0x52;  // local error: the library's own codes beyond the classic set
}

}  // namespace lookup
