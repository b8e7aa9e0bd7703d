// The LDAP servers the view lists in Tools > Address Book Manager > Import > LDAP.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The server names of "LDAPCfg.cfg" (read by the directories' reader) in the installation folder, in file order; nothing when
// the file does not open (then the submenu keeps only "New").
std::optional<std::vector<std::string>> ReadLdapServerNames(const std::string& installFolder);

}  // namespace orvane
