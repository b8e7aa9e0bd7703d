#include "core/ldap/LdapSearch.h"

#include "core/Services.h"
#include "lookup.h"
#include "core/ldap/LdapSecurity.h"
#include "core/ldap/QueryFilter.h"

namespace orvane {

// Walks the records backwards, so A, B, C become C, B, A. Records without an e-mail address are
// dropped, and the text at index 2 is not used.
std::vector<LdapResultRow> LdapResultRowsFromRecords(const std::vector<std::vector<std::string>>& records) {
    std::vector<LdapResultRow> rows;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const std::vector<std::string>& r = *it;
        if (r.size() < 4 || r[1].empty())
            continue;
        rows.push_back({r[0], r[1], r[3]});
    }
    return rows;
}

LdapSearchOutcome RunLdapSearch(const DirectoryCalls& calls, const LdapSearchRequest& request,
                                const LdapSearchHooks& hooks) {
    LdapSearchOutcome out;
    std::optional<std::string> query = request.tab == LdapSearchTab::People
                                           ? PeopleQuery(request.name, request.email)
                                           : (request.query.empty() ? std::nullopt
                                                                    : std::optional<std::string>(request.query));
    if (!query) {
        out.messageId = MSG_QUERY_EMPTY;
        out.message = strings().text(MSG_QUERY_EMPTY);
        return out;
    }
    out.query = *query;
    const QueryFilter filter = ConvertQueryToFilter(*query);
    if (!filter.filter) {
        out.message = "The search was not sent: " + filter.refusal + ".";
        return out;
    }
    out.filter = *filter.filter;

    auto fail = [&](uint32_t code, size_t entriesCame = 0) {
        out.code = code;
        out.messageId = MSG_LDAP_ERROR_CODE;
        out.message = LdapErrorMessage(calls, code, entriesCame);
    };
    const int auth = request.useAuth ? 1 : 0;
    const LdapServerConfig& s = request.server;
    // A server text from a file written elsewhere may hold "1.2.3", which the resolver reads
    // as another address: it is not searched.
    if (const std::optional<std::string> problem = ServerAddressProblem(s.m_strServerName)) {
        out.message = "The search was not sent: " + *problem;
        return out;
    }
    if (const std::optional<LdapSecurityRefusal> refusal = LdapSecurityProblem(s, request.useAuth, request.caFile)) {
        out.messageId = refusal->messageId;
        out.message = refusal->message;
        return out;
    }
    if (hooks.beforeInit)
        hooks.beforeInit();
    if (calls.setSecurity)
        calls.setSecurity(LdapSecurityFlags(s), request.caFile.c_str());
    if (!calls.init(s.m_strServerName.c_str(), s.m_strAccount.c_str(), s.m_strPassword.c_str(), 0, auth)) {
        fail(calls.lastError());
        if (out.code == LOOKUP_LDAP_CONFIDENTIALITY_REQUIRED)
            out.message += "\n" + strings().text(MSG_LDAP_PLAIN_BIND_REFUSED);
        if (hooks.afterQuery)
            hooks.afterQuery();
        return out;
    }
    const std::vector<std::string> names = s.attributeNames();
    const char* attributes[DIRECTORY_RECORD_TEXTS];
    for (int i = 0; i < DIRECTORY_RECORD_TEXTS; ++i)
        attributes[i] = names[static_cast<size_t>(i)].c_str();
    const bool queried = calls.query(out.filter.c_str(), attributes, DIRECTORY_RECORD_TEXTS,
                                     request.baseDn.c_str(), auth) != 0;
    if (!queried) {
        fail(calls.lastError());
        calls.uninit();
        if (hooks.afterQuery)
            hooks.afterQuery();
        return out;
    }
    if (hooks.afterQuery)
        hooks.afterQuery();
    out.sent = true;
    const DirectoryFetch fetch = FetchDirectoryRecords(calls);
    out.rows = LdapResultRowsFromRecords(fetch.records);
    if (fetch.finalCode != DIRECTORY_ERROR_NO_DATA)
        fail(fetch.finalCode, fetch.records.size());
    calls.release();
    calls.uninit();
    return out;
}

}  // namespace orvane
