// The transport of the LDAP searches: which servers are reached over TLS, which may take a
// logon without it, and the CA certificates the servers' certificates are checked against.
// LDAPCfg.cfg keeps its format, so each server's choices live in the per-user settings,
// keyed by the server's name; the CA file is one setting for all servers.
#pragma once

#include "core/Services.h"
#include "core/ldap/LdapServerConfig.h"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Software\Karst\Orvane\LDAP\CACertFile: a PEM file of CA certificates; empty or unset for the
// system's store.
constexpr const char* REG_VALUE_LDAP_CA_CERT_FILE = "CACertFile";
// Software\Karst\Orvane\LDAP\Servers\<server name, percent-encoded>: StartTLS, AllowPlainBind.
constexpr const char* REG_KEY_LDAP_SERVERS = "Software\\Karst\\Orvane\\LDAP\\Servers";
constexpr const char* REG_VALUE_LDAP_STARTTLS = "StartTLS";
constexpr const char* REG_VALUE_LDAP_ALLOW_PLAIN_BIND = "AllowPlainBind";

// The texts of the choices and of the refused logon.
constexpr uint32_t IDS_LDAP_USE_STARTTLS = 61794;
constexpr uint32_t IDS_LDAP_ALLOW_PLAIN_BIND = 61795;
constexpr uint32_t MSG_LDAP_PLAIN_BIND_REFUSED = 61796;
constexpr uint32_t MSG_LDAP_CA_FILE_UNREADABLE = 61797;

// The settings key of a server's choices: every byte outside [A-Za-z0-9._-] as %XX, so a URI's
// "/" and ":" make no sub-keys and two names never share a key.
std::string LdapServerSecurityKey(const std::string& serverName);

// Each server's choices from the settings (both off when none are stored).
void ReadLdapServerSecurity(const SettingsStore& settings, std::vector<LdapServerConfig>& servers);
void ReadLdapServerSecurity(const SettingsStore& settings, LdapServerConfig& server);
// Stores each server's choices; false when the settings cannot be written.
bool WriteLdapServerSecurity(SettingsStore& settings, const std::vector<LdapServerConfig>& servers);
// Clears the choices of a server no longer configured (a later server of that name starts
// without them).
bool ForgetLdapServerSecurity(SettingsStore& settings, const std::string& serverName);

std::string LdapCaCertFile(const SettingsStore& settings);

// Whether a logon to the server is encrypted: every URI of its text is ldaps:// (or a local
// ldapi:// socket), or StartTLS is chosen.
bool LdapConnectionEncrypted(const LdapServerConfig& server);

// Why a search that logs on with the password may not be sent: over a connection without
// encryption that the server's entry does not allow (61796), or a CA file that cannot be read
// (61797, with the path). Nothing when it may.
struct LdapSecurityRefusal {
    uint32_t messageId = 0;
    std::string message;
};
std::optional<LdapSecurityRefusal> LdapSecurityProblem(const LdapServerConfig& server, bool useAuth,
                                                       const std::string& caFile);

// The module's transport flags (LOOKUP_SECURITY_*) for the server.
unsigned int LdapSecurityFlags(const LdapServerConfig& server);

}  // namespace orvane
