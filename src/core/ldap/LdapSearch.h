// One search of the LDAP search window, from the query text to the rows of its result list:
// the steps between pressing Search and the list being filled, without the window.
#pragma once

#include "core/ldap/Directory.h"
#include "core/ldap/LdapServerConfig.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

enum class LdapSearchTab { People, Advanced };

struct LdapSearchRequest {
    LdapServerConfig server;
    std::string baseDn;
    bool useAuth = false;
    LdapSearchTab tab = LdapSearchTab::People;
    std::string name, email;  // People
    std::string query;        // Advanced, as typed
    std::string caFile;       // the CA certificates of TLS servers (LdapCaCertFile); empty: the system's
};

// A row of the result list: what an import takes from it (the row is added to the device's book
// as an e-mail entry, type "E", protocol "e", local user "0").
struct LdapResultRow {
    std::string name, email, description;
};

struct LdapSearchOutcome {
    std::string query;   // the query text the search used (empty when refused before)
    std::string filter;  // the filter made from it
    bool sent = false;   // Init and Query succeeded
    // The message the window shows, if any: 61533 (empty query), 61475 with the code, or 0 with
    // a text of its own (the filter refused). The rows received before an error stay.
    uint32_t messageId = 0;
    std::string message;
    uint32_t code = 0;  // the directory's error code behind a 61475 message
    std::vector<LdapResultRow> rows;  // in the result list's order
};

// Called around the directory calls: the window shows its wait window before Init and closes
// it after Query (whether Init and Query succeed or not).
struct LdapSearchHooks {
    std::function<void()> beforeInit;
    std::function<void()> afterQuery;
};

// Query, filter, the server's transport (a logon with the password over a connection without
// encryption that the server's entry does not allow is refused here, 61796, and nothing is sent),
// Init (server, account, password, 0, "using Auth"), Query (filter, the server's
// five attribute names, 5, Base DN, "using Auth"), GetData until 0, Release, Uninit.
LdapSearchOutcome RunLdapSearch(const DirectoryCalls& calls, const LdapSearchRequest& request,
                                const LdapSearchHooks& hooks = {});

// Records as GetData returned them to the rows of the result list: each record with an e-mail
// address is inserted at the top, so the list ends in the reverse order of the records.
std::vector<LdapResultRow> LdapResultRowsFromRecords(const std::vector<std::vector<std::string>>& records);

}  // namespace orvane
