#include "core/devicelist/LdapMenu.h"

#include "core/devicelist/InstallPath.h"
#include "core/ldap/LdapServerConfig.h"

namespace orvane {

// Only the names are needed here, so no sealer: sealed passwords stay unread.
std::optional<std::vector<std::string>> ReadLdapServerNames(const std::string& installFolder) {
    LdapConfigRead read = ReadLdapConfigFile(InstallFile(installFolder, LDAP_CONFIG_FILE_NAME), nullptr);
    if (read.missing)
        return std::nullopt;
    std::vector<std::string> names;
    if (read.ok)
        for (const LdapServerConfig& server : read.servers)
            names.push_back(server.m_strServerName);
    return names;
}

}  // namespace orvane
