#include "core/devicelist/LdapMenu.h"

#include "core/devicelist/InstallPath.h"

#include <fstream>

namespace orvane {

// The configuration file's reader belongs to the directories; until it is here the file is
// only opened, so an existing file gives the configuration entry and no server entries.
std::optional<std::vector<std::string>> ReadLdapServerNames(const std::string& installFolder) {
    std::ifstream in(InstallFile(installFolder, LDAP_CONFIG_FILE_NAME), std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<std::string>{};
}

}  // namespace orvane
