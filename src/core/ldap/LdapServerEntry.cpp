#include "core/ldap/LdapServerEntry.h"

namespace orvane {

size_t LdapPasswordMost(const SecretSealer* sealer) {
    return sealer ? MaxLdapPasswordLength(*sealer) : LDAP_TEXT_MAX;
}

std::optional<std::string> LdapServerEntryProblem(const LdapServerConfig& server, const SecretSealer* sealer) {
    if (server.m_strServerName.empty())
        return std::string("the server name is empty");
    const size_t most = LdapPasswordMost(sealer);
    if (server.m_strPassword.size() > most)
        return "the password is too long to be stored protected (at most " + std::to_string(most) + " characters)";
    return std::nullopt;
}

std::vector<std::string> LdapServerCutTexts(const LdapServerConfig& server) {
    std::vector<std::string> cut;
    if (server.m_strServerName.size() > LDAP_TEXT_MAX)
        cut.push_back("server name");
    if (server.m_strAccount.size() > LDAP_TEXT_MAX)
        cut.push_back("account");
    return cut;
}

LdapServerPut PutLdapServer(std::vector<LdapServerConfig>& servers, LdapServerConfig& server) {
    server.m_strServerName = server.m_strServerName.substr(0, LDAP_TEXT_MAX);
    LdapServerPut put;
    const int at = FindLdapServer(servers, server.m_strServerName);
    put.changed = at >= 0;
    if (put.changed) {
        put.index = static_cast<size_t>(at);
        servers[put.index] = server;
    } else {
        put.index = servers.size();
        servers.push_back(server);
    }
    return put;
}

}  // namespace orvane
