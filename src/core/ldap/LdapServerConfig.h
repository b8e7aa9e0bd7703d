// One configured LDAP directory server, the "LDAPCfg.cfg" file in the installation folder
// that holds the list of them, and the settings of the searches.
//
// File layout (little-endian 32-bit numbers): the count of records, then per record its
// length R = 44 + the characters of its eight texts (the whole record, this word included)
// and the eight texts, each as a length word L = characters + 1 followed by the characters
// and a zero. The texts are: server name, account, password, and the attributes for name,
// e-mail, fax, description and department.
//
// Passwords never lie in the file in clear. Files of this format that other installations
// wrote hold the password with the nibbles of each byte exchanged; they are still read.
// Files this system writes hold it sealed with the user's own key (SecretSealer), marked by
// LDAP_SEALED_PASSWORD_MARK so the reader tells the two forms apart.
#pragma once

#include "core/Secrets.h"
#include "core/Services.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

constexpr const char* LDAP_CONFIG_FILE_NAME = "LDAPCfg.cfg";
// Every text of a record lives in a 260-byte field: at most 259 characters and the zero.
constexpr size_t LDAP_TEXT_FIELD = 260;
constexpr size_t LDAP_TEXT_MAX = LDAP_TEXT_FIELD - 1;
// Record length without the texts' characters: the length word, eight length words and
// eight terminating zeros.
constexpr int32_t LDAP_RECORD_BASE = 44;
// The first server's command in the LDAP submenu; the i-th (from 0) has LDAP_SERVER_COMMAND_FIRST + i.
constexpr uint32_t LDAP_SERVER_COMMAND_FIRST = 0xFF01;
constexpr size_t LDAP_SERVER_COMMANDS = 255;
// Begins a password text sealed by this system. A nibble-exchanged text can only begin so when
// the clear password begins with the control character 0x13 in its fourth place, which no one
// types.
constexpr const char* LDAP_SEALED_PASSWORD_MARK = "$sb1$";

struct LdapServerConfig {
    int32_t m_nRecordLength = 0;  // as read; the writer recomputes it
    std::string m_strServerName;  // host, host:port, or an ldap:// or ldaps:// URI; the menu item's text
    std::string m_strAccount;     // the DN (or name) that binds when "using Auth" is ticked; may be empty
    SecretText m_strPassword;     // in clear, in memory only (locked, wiped)
    std::string m_strNameAttribute = "cn";
    std::string m_strMailAttribute = "mail";
    std::string m_strFaxAttribute;
    std::string m_strDescriptionAttribute;
    std::string m_strDepartmentAttribute;

    // Set by the reader when the file's password was sealed under another key (another user, a
    // copy from another machine): m_strPassword is then empty and the program asks for it.
    // m_strSealedPassword keeps the text as it was, and the writer puts it back unchanged as long
    // as the flag stays set, so editing the list never loses a password someone else can read.
    bool m_bPasswordUnreadable = false;
    std::string m_strSealedPassword;

    // The server's transport, which the file has no room for: kept in the settings under the
    // server's name (core/ldap/LdapSecurity.h), never in the file.
    bool m_bStartTls = false;        // ldap://: StartTLS before the logon
    bool m_bAllowPlainBind = false;  // a logon with the password may go without encryption

    // The five attribute names in the order the searches ask for them: name, e-mail, fax,
    // description, department.
    std::vector<std::string> attributeNames() const;
};

// InstallFolder + "/LDAPCfg.cfg".
std::string LdapConfigPath(const SettingsStore& settings);

struct LdapConfigRead {
    bool ok = false;       // false: the file was refused (error says why) or cannot be read
    bool missing = false;  // no file: an empty list, ok stays true
    std::vector<LdapServerConfig> servers;
    std::string error;
};

// The list from the file's bytes. A length word above 260, a text or record that runs past its
// record or the end, or a record count the file cannot hold: refused, and no server is given.
// sealer may be null: sealed passwords then read as unreadable.
LdapConfigRead DecodeLdapConfig(const std::string& bytes, SecretSealer* sealer);
// The file at path; a missing file is an empty list.
LdapConfigRead ReadLdapConfigFile(const std::string& path, SecretSealer* sealer);

struct LdapConfigWrite {
    bool ok = false;
    uint32_t messageId = 0;  // 61544 "Can't Create File" when the file cannot be created
    std::string error;       // the reason, for the front end's detail
};

// The file's bytes for the list, texts cut to 259 characters and record lengths recomputed;
// passwords sealed. Fails when a password cannot be sealed or would not fit its field sealed.
LdapConfigWrite EncodeLdapConfig(const std::vector<LdapServerConfig>& servers, SecretSealer& sealer,
                                 std::string& bytes);
// Writes the whole list (through a temporary file beside it; the old file stays as it was on
// any failure).
LdapConfigWrite WriteLdapConfigFile(const std::string& path, const std::vector<LdapServerConfig>& servers,
                                    SecretSealer& sealer);
// What OK of the configuration editor does: writes the list, or deletes the file when the list
// is empty.
LdapConfigWrite StoreLdapConfigFile(const std::string& path, const std::vector<LdapServerConfig>& servers,
                                    SecretSealer& sealer);

// The longest clear password that still fits its field once sealed.
size_t MaxLdapPasswordLength(const SecretSealer& sealer);

// Index of the first server of that exact name, or -1.
int FindLdapServer(const std::vector<LdapServerConfig>& servers, const std::string& name);

// The URIs (or hosts) of a server text: the LDAP library takes a list of them separated by blanks
// or commas.
std::vector<std::string> ServerTextParts(const std::string& server);

// Why a server text cannot be searched: a host in it (of a host, host:port, an ldap:// or
// ldaps:// URI, or several URIs separated by blanks) that looks like an IPv4 address but is no
// strict one ("not an IPv4 address: 1.2.3"), which the resolver would read as another address.
// Host names, IPv6 addresses and ldapi:// paths pass. Nothing when it may be searched.
std::optional<std::string> ServerAddressProblem(const std::string& server);

// Why a text cannot be the name of a new server: blanks in it, a scheme other than ldap://,
// ldaps:// and ldapi://, a host of other characters than letters, digits, ".", "-" and "_" (or
// a bracketed IPv6 address), a port that is not a number from 1 to 65535, and what
// ServerAddressProblem refuses. Nothing when it can be one.
std::optional<std::string> ServerNameProblem(const std::string& server);

// The per-user settings of the searches: the time limit of one search in seconds (30 when
// unset or 0).
constexpr const char* REG_KEY_LDAP = "Software\\Karst\\Orvane\\LDAP";
constexpr const char* REG_VALUE_LDAP_TIME_LIMIT = "SearchTimeLimit";
constexpr uint32_t LDAP_DEFAULT_TIME_LIMIT_SECONDS = 30;
uint32_t LdapSearchTimeLimitSeconds(const SettingsStore& settings);

}  // namespace orvane
