#include "core/ldap/LdapServerConfig.h"

#include "core/AtomicFile.h"
#include "core/IPAddress.h"
#include "core/SwapNibbles.h"
#include "core/devicelist/InstallPath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orvane {

namespace {

constexpr uint32_t MSG_CANT_CREATE_FILE = 61544;
constexpr size_t kTexts = 8;

// Puts the number together low byte first, so the result does not depend on the machine's byte
// order; the casts through unsigned char keep a byte such as 0xFF from being sign-extended. No
// bounds are checked here: the caller has to make sure that four bytes are left at that position.
uint32_t readWord(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

void putWord(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string cut(const std::string& text) { return text.size() > LDAP_TEXT_MAX ? text.substr(0, LDAP_TEXT_MAX) : text; }

std::string* textField(LdapServerConfig& c, size_t i) {
    // The password (2) is no std::string: the reader and the writer handle it themselves.
    std::string* fields[kTexts] = {&c.m_strServerName,       &c.m_strAccount,         nullptr,
                                   &c.m_strNameAttribute,    &c.m_strMailAttribute,   &c.m_strFaxAttribute,
                                   &c.m_strDescriptionAttribute, &c.m_strDepartmentAttribute};
    return fields[i];
}

// Starts from a fresh result, so records decoded before the damage was found are not handed out.
LdapConfigRead refuse(std::string why) {
    LdapConfigRead r;
    r.ok = false;
    r.error = "the LDAP server configuration is damaged (" + why + "); it was not used";
    return r;
}

LdapConfigWrite writeFailure(std::string why, uint32_t messageId = 0) {
    LdapConfigWrite w;
    w.ok = false;
    w.messageId = messageId;
    w.error = std::move(why);
    return w;
}

}  // namespace

std::vector<std::string> LdapServerConfig::attributeNames() const {
    return {m_strNameAttribute, m_strMailAttribute, m_strFaxAttribute, m_strDescriptionAttribute,
            m_strDepartmentAttribute};
}

std::string LdapConfigPath(const SettingsStore& settings) {
    return InstallFile(InstallFolder(settings), LDAP_CONFIG_FILE_NAME);
}

LdapConfigRead DecodeLdapConfig(const std::string& bytes, SecretSealer* sealer) {
    LdapConfigRead r;
    r.ok = true;
    if (bytes.empty())
        return r;  // an emptied file holds no server
    if (bytes.size() < 4)
        return refuse("the file is shorter than its record count");
    const uint32_t count = readWord(bytes, 0);
    // Every record takes at least its length word and eight length words.
    if (count > (bytes.size() - 4) / 36)
        return refuse("the file holds fewer records than its count of " + std::to_string(count));
    size_t at = 4;
    for (uint32_t n = 0; n < count; ++n) {
        const std::string which = "record " + std::to_string(n + 1);
        if (bytes.size() - at < 4)
            return refuse(which + " is missing");
        const uint32_t length = readWord(bytes, at);
        if (length < 4 || length - 4 > bytes.size() - at - 4)
            return refuse(which + " runs past the end of the file");
        const size_t end = at + length;  // the record's bytes are [at + 4, end)
        LdapServerConfig c;
        c.m_nRecordLength = static_cast<int32_t>(length);
        size_t p = at + 4;
        std::string rawPassword;
        for (size_t t = 0; t < kTexts; ++t) {
            if (end - p < 4)
                return refuse(which + ": text " + std::to_string(t + 1) + " runs past its record");
            const uint32_t l = readWord(bytes, p);
            p += 4;
            if (l > LDAP_TEXT_FIELD)
                return refuse(which + ": text " + std::to_string(t + 1) + " has the length " + std::to_string(l) +
                              ", more than 260");
            if (l > end - p)
                return refuse(which + ": text " + std::to_string(t + 1) + " runs past its record");
            std::string text = bytes.substr(p, l);
            p += l;
            const size_t zero = text.find('\0');
            if (zero != std::string::npos)
                text.resize(zero);
            text = cut(text);
            if (t == 2) {
                rawPassword = text;
                WipeString(text);
            } else
                *textField(c, t) = text;
        }
        const size_t markLength = std::strlen(LDAP_SEALED_PASSWORD_MARK);
        if (rawPassword.compare(0, markLength, LDAP_SEALED_PASSWORD_MARK) == 0) {
            std::optional<SecretText> clear;
            if (sealer)
                clear = sealer->open(rawPassword.substr(markLength));
            if (clear) {
                c.m_strPassword = clear->first(LDAP_TEXT_MAX);
            } else {
                c.m_bPasswordUnreadable = true;
                c.m_strSealedPassword = rawPassword;
            }
        } else {
            // Exchanged nibbles are as good as clear: the copies go as soon as the secret has it.
            std::string swapped = SwapNibbles(rawPassword);
            c.m_strPassword = swapped;
            WipeString(swapped);
        }
        WipeString(rawPassword);
        r.servers.push_back(std::move(c));
        at = end;
    }
    return r;
}

LdapConfigRead ReadLdapConfigFile(const std::string& path, SecretSealer* sealer) {
    std::string bytes, error;
    bool missing = false;
    if (!ReadWholeFile(path, bytes, &missing, &error)) {
        LdapConfigRead r;
        if (missing) {
            r.ok = true;
            r.missing = true;
        } else {
            r.error = error;
        }
        return r;
    }
    LdapConfigRead r = DecodeLdapConfig(bytes, sealer);
    WipeString(bytes);  // a file written elsewhere holds its passwords only nibble-exchanged
    if (!r.ok)
        r.error = path + ": " + r.error;
    return r;
}

// Counts up until one more character would no longer fit, which relies on the sealed length not
// shrinking as the password grows. The mark takes 5 of the 259 characters and leaves 254; if
// sealing added 40, the result would be 214.
size_t MaxLdapPasswordLength(const SecretSealer& sealer) {
    const size_t room = LDAP_TEXT_MAX - std::strlen(LDAP_SEALED_PASSWORD_MARK);
    size_t n = 0;
    while (n < LDAP_TEXT_MAX && sealer.sealedLength(n + 1) <= room)
        ++n;
    return n;
}

LdapConfigWrite EncodeLdapConfig(const std::vector<LdapServerConfig>& servers, SecretSealer& sealer,
                                 std::string& bytes) {
    bytes.clear();
    putWord(bytes, static_cast<uint32_t>(servers.size()));
    for (const LdapServerConfig& server : servers) {
        LdapServerConfig c = server;
        std::string stored;
        if (c.m_bPasswordUnreadable) {
            stored = c.m_strSealedPassword;
        } else if (!c.m_strPassword.empty()) {
            const SecretText clear = c.m_strPassword.first(LDAP_TEXT_MAX);
            if (clear.size() > MaxLdapPasswordLength(sealer))
                return writeFailure("the password of LDAP server \"" + c.m_strServerName + "\" is too long to be " +
                                    "stored protected (at most " + std::to_string(MaxLdapPasswordLength(sealer)) +
                                    " characters)");
            std::string why;
            std::optional<std::string> sealed = sealer.seal(clear, &why);
            if (!sealed)
                return writeFailure("the password of LDAP server \"" + c.m_strServerName +
                                    "\" cannot be protected: " + why);
            stored = LDAP_SEALED_PASSWORD_MARK + *sealed;
            if (stored.size() > LDAP_TEXT_MAX || stored.find('\0') != std::string::npos)
                return writeFailure("the protected password of LDAP server \"" + c.m_strServerName +
                                    "\" does not fit its field");
        }
        std::string texts[kTexts];
        for (size_t t = 0; t < kTexts; ++t)
            texts[t] = t == 2 ? stored : cut(*textField(c, t));
        uint32_t length = LDAP_RECORD_BASE;
        for (const std::string& t : texts)
            length += static_cast<uint32_t>(t.size());
        putWord(bytes, length);
        for (const std::string& t : texts) {
            putWord(bytes, static_cast<uint32_t>(t.size() + 1));
            bytes += t;
            bytes.push_back('\0');
        }
    }
    LdapConfigWrite w;
    w.ok = true;
    return w;
}

LdapConfigWrite WriteLdapConfigFile(const std::string& path, const std::vector<LdapServerConfig>& servers,
                                    SecretSealer& sealer) {
    std::string bytes;
    LdapConfigWrite w = EncodeLdapConfig(servers, sealer, bytes);
    if (!w.ok)
        return w;
    std::string error;
    if (!WriteFileAtomically(path, bytes, &error, FileAccess::Private))  // it holds the bind passwords
        return writeFailure(error, MSG_CANT_CREATE_FILE);
    return w;
}

LdapConfigWrite StoreLdapConfigFile(const std::string& path, const std::vector<LdapServerConfig>& servers,
                                    SecretSealer& sealer) {
    if (!servers.empty())
        return WriteLdapConfigFile(path, servers, sealer);
    // A file that is already gone counts as deleted, so storing an empty list twice succeeds both
    // times.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT)
        return writeFailure("cannot delete " + path + ": " + std::strerror(errno), MSG_CANT_CREATE_FILE);
    LdapConfigWrite w;
    w.ok = true;
    return w;
}

int FindLdapServer(const std::vector<LdapServerConfig>& servers, const std::string& name) {
    for (size_t i = 0; i < servers.size(); ++i)
        if (servers[i].m_strServerName == name)
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> ServerTextParts(const std::string& server) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at < server.size()) {
        const size_t start = server.find_first_not_of(" \t,", at);
        if (start == std::string::npos)
            break;
        size_t end = server.find_first_of(" \t,", start);
        if (end == std::string::npos)
            end = server.size();
        at = end;
        parts.push_back(server.substr(start, end - start));
    }
    return parts;
}

std::optional<std::string> ServerAddressProblem(const std::string& server) {
    for (std::string token : ServerTextParts(server)) {
        const size_t scheme = token.find("://");
        if (scheme != std::string::npos) {
            // ldapi:// names a socket path, not a host.
            if (token.compare(0, scheme, "ldapi") == 0)
                continue;
            token = token.substr(scheme + 3);
        }
        std::string host = token.substr(0, token.find_first_of("/?#"));
        const size_t user = host.rfind('@');
        if (user != std::string::npos)
            host = host.substr(user + 1);
        // IPv6, bracketed or bare, is not this rule's.
        if (!host.empty() && host[0] == '[')
            continue;
        if (std::count(host.begin(), host.end(), ':') > 1)
            continue;
        host = host.substr(0, host.find(':'));
        if (LooksLikeIPText(host) && !IsIPText(host))
            return NotAnIPText(host);
    }
    return std::nullopt;
}

std::optional<std::string> ServerNameProblem(const std::string& server) {
    if (server.empty())
        return std::string("the server name is empty");
    // A host that looks like an IPv4 address and is none is named as such, wherever it stands.
    if (std::optional<std::string> address = ServerAddressProblem(server))
        return address;
    if (server.find_first_of(" \t\r\n") != std::string::npos)
        return std::string("a server name has no blanks in it: \"" + server + "\"");
    std::string rest = server;
    const size_t scheme = server.find("://");
    if (scheme != std::string::npos) {
        std::string name = server.substr(0, scheme);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "ldapi")
            return std::nullopt;  // a socket path, percent-encoded
        if (name != "ldap" && name != "ldaps")
            return "\"" + server + "\" is no LDAP server (use ldap://, ldaps:// or ldapi://)";
        rest = server.substr(scheme + 3);
        rest = rest.substr(0, rest.find('/'));
    }
    std::string host = rest, port;
    if (!rest.empty() && rest[0] == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos)
            return "the IPv6 address of \"" + server + "\" has no closing \"]\"";
        host.clear();
        const std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':')
                return "\"" + server + "\" is no host or host:port";
            port = after.substr(1);
            if (port.empty())
                return "the port of \"" + server + "\" is missing";
        }
    } else if (std::count(rest.begin(), rest.end(), ':') > 1) {
        host.clear();  // a bare IPv6 address
    } else if (const size_t colon = rest.find(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (port.empty())
            return "the port of \"" + server + "\" is missing";
    }
    for (unsigned char c : host)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != '_')
            return "\"" + server + "\" is no host name or address";
    if (!port.empty()) {
        const bool digits =
            port.size() <= 5 && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
        const long number = digits ? std::strtol(port.c_str(), nullptr, 10) : 0;
        if (number < 1 || number > 65535)
            return "the port of \"" + server + "\" is no number from 1 to 65535";
    }
    return std::nullopt;
}

uint32_t LdapSearchTimeLimitSeconds(const SettingsStore& settings) {
    // An unset value is folded into 0, so one test covers both cases.
    const uint32_t v = settings.readDword(REG_KEY_LDAP, REG_VALUE_LDAP_TIME_LIMIT).value_or(0);
    return v == 0 ? LDAP_DEFAULT_TIME_LIMIT_SECONDS : v;
}

}  // namespace orvane
