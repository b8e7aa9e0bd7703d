#include "core/ldap/LdapSecurity.h"

#include "lookup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace orvane {

std::string LdapServerSecurityKey(const std::string& serverName) {
    std::string key = std::string(REG_KEY_LDAP_SERVERS) + "\\";
    for (const unsigned char c : serverName) {
        if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
            key += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            key += hex;
        }
    }
    return key;
}

void ReadLdapServerSecurity(const SettingsStore& settings, LdapServerConfig& server) {
    const std::string key = LdapServerSecurityKey(server.m_strServerName);
    server.m_bStartTls = settings.readDword(key, REG_VALUE_LDAP_STARTTLS).value_or(0) != 0;
    server.m_bAllowPlainBind = settings.readDword(key, REG_VALUE_LDAP_ALLOW_PLAIN_BIND).value_or(0) != 0;
}

void ReadLdapServerSecurity(const SettingsStore& settings, std::vector<LdapServerConfig>& servers) {
    for (LdapServerConfig& s : servers)
        ReadLdapServerSecurity(settings, s);
}

bool WriteLdapServerSecurity(SettingsStore& settings, const std::vector<LdapServerConfig>& servers) {
    bool ok = true;
    for (const LdapServerConfig& s : servers) {
        const std::string key = LdapServerSecurityKey(s.m_strServerName);
        ok = settings.writeDword(key, REG_VALUE_LDAP_STARTTLS, s.m_bStartTls ? 1 : 0) && ok;
        ok = settings.writeDword(key, REG_VALUE_LDAP_ALLOW_PLAIN_BIND, s.m_bAllowPlainBind ? 1 : 0) && ok;
    }
    return settings.sync() && ok;
}

bool ForgetLdapServerSecurity(SettingsStore& settings, const std::string& serverName) {
    LdapServerConfig none;
    none.m_strServerName = serverName;
    return WriteLdapServerSecurity(settings, {none});
}

std::string LdapCaCertFile(const SettingsStore& settings) {
    return settings.readText(REG_KEY_LDAP, REG_VALUE_LDAP_CA_CERT_FILE).value_or(std::string());
}

bool LdapConnectionEncrypted(const LdapServerConfig& server) {
    if (server.m_bStartTls)
        return true;
    bool any = false;
    for (const std::string& token : ServerTextParts(server.m_strServerName)) {
        const size_t scheme = token.find("://");
        std::string name = scheme == std::string::npos ? "ldap" : token.substr(0, scheme);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name != "ldaps" && name != "ldapi")
            return false;
        any = true;
    }
    return any;
}

std::optional<LdapSecurityRefusal> LdapSecurityProblem(const LdapServerConfig& server, bool useAuth,
                                                       const std::string& caFile) {
    if (useAuth && !server.m_bAllowPlainBind && !LdapConnectionEncrypted(server))
        return LdapSecurityRefusal{MSG_LDAP_PLAIN_BIND_REFUSED, strings().text(MSG_LDAP_PLAIN_BIND_REFUSED)};
    std::string lower = server.m_strServerName;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool usesTls = server.m_bStartTls || lower.find("ldaps://") != std::string::npos;
    if (usesTls && !caFile.empty()) {
        // Opened as the library will open it; a FIFO in its place must not hold the search.
        const int fd = ::open(caFile.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        const bool readable = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (fd >= 0)
            ::close(fd);
        if (!readable)
            return LdapSecurityRefusal{MSG_LDAP_CA_FILE_UNREADABLE,
                                       strings().text(MSG_LDAP_CA_FILE_UNREADABLE) + " " + caFile};
    }
    return std::nullopt;
}

unsigned int LdapSecurityFlags(const LdapServerConfig& server) {
    return (server.m_bStartTls ? LOOKUP_SECURITY_STARTTLS : 0u) |
           (server.m_bAllowPlainBind ? LOOKUP_SECURITY_ALLOW_PLAIN_BIND : 0u);
}

}  // namespace orvane
