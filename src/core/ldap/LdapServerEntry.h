// A server as the user gives it (the options of `orvanectl ldap add`, the fields of the desktop's
// new-server window) and how it joins the configured list: the checks it must pass, the texts
// the file will cut, and whether it changes a server of its name or is added.
#pragma once

#include "core/ldap/LdapServerConfig.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The longest password a server given now may have: what still fits its field once sealed, or a
// field's worth where there is no sealer to ask (the write then refuses it).
size_t LdapPasswordMost(const SecretSealer* sealer);

// Why the server cannot join the list as given: no server name ("the server name is empty"), or a
// password longer than LdapPasswordMost ("the password is too long to be stored protected (at
// most N characters)"). Nothing when it can.
std::optional<std::string> LdapServerEntryProblem(const LdapServerConfig& server, const SecretSealer* sealer);

// What of the server's texts the file will cut to LDAP_TEXT_MAX characters, for a warning: "server
// name", "account", in that order.
std::vector<std::string> LdapServerCutTexts(const LdapServerConfig& server);

struct LdapServerPut {
    bool changed = false;  // a server of the name was configured and is replaced whole
    size_t index = 0;      // where the server now stands in the list
};

// Puts the server into the list with its name cut to LDAP_TEXT_MAX characters (the name the file
// keeps): in place of the first server of that name, or at the end.
LdapServerPut PutLdapServer(std::vector<LdapServerConfig>& servers, LdapServerConfig& server);

}  // namespace orvane
