/*
 * Turns a YAML web configuration into a WebConfig (certificate and key text, a GnuTLS priority
 * string, users with bcrypt hashes, response headers) and makes and checks bcrypt hashes through
 * libcrypt. LoadWebConfig reads the file and hands its text and folder to ParseWebConfig, which
 * gives each top-level section to its own parser. The first fault ends the parse with false and
 * its reason in error. By then config may already hold values from earlier entries, so it is to be
 * used only after true.
 */
#include "WebConfig.h"

#include "core/AtomicFile.h"
#include "core/UserFiles.h"

#include <crypt.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <set>

namespace orvanectl {

namespace {

// The response headers the exporters' convention lets a configuration set.
const std::set<std::string> kAllowedHeaders = {"Content-Security-Policy", "X-Frame-Options", "X-Content-Type-Options",
                                               "X-XSS-Protection", "Strict-Transport-Security"};

// The index doubles as the minor version number (TLS12 is 2): parseTls compares the indexes and
// writes them as the digit after "TLS1.", so the order must stay.
const char* const kVersions[] = {"TLS10", "TLS11", "TLS12", "TLS13"};

int versionIndex(const std::string& text) {
    for (int i = 0; i < 4; ++i)
        if (text == kVersions[i])
            return i;
    return -1;
}

// A key with nothing after it is null in YAML and counts as an empty mapping, over which the
// callers' loops run zero times.
bool isMap(const YAML::Node& n) { return n.IsMap() || n.IsNull(); }

// The scalar text of node, or false.
bool scalar(const YAML::Node& node, std::string& out) {
    // Null is not a scalar, so "cert_file:" with no value is refused here.
    if (!node.IsScalar())
        return false;
    out = node.Scalar();
    return true;
}

bool boolean(const YAML::Node& node, bool& out) {
    // yaml-cpp throws when the text is no boolean; the exception becomes false so that the caller
    // can name the key in its message.
    try {
        out = node.as<bool>();
        return true;
    } catch (const YAML::Exception&) {
        return false;
    }
}

bool readFile(const std::string& path, std::string& bytes, std::string& error) {
    if (const std::optional<std::string> problem = orvane::InputFileProblem(path)) {
        error = path + " " + *problem;
        return false;
    }
    std::string why;
    if (!orvane::ReadWholeFile(path, bytes, nullptr, &why)) {
        error = why;
        return false;
    }
    return true;
}

// A relative name is taken from the configuration's folder, not the working directory: "web.crt"
// with "/etc/exporter" gives "/etc/exporter/web.crt". An absolute name stays as it is.
std::string fromFolder(const std::string& folder, const std::string& file) {
    if (file.empty() || file[0] == '/' || folder.empty())
        return file;
    return folder + "/" + file;
}

bool parseTls(const YAML::Node& tls, const std::string& folder, WebConfig& config, std::string& error) {
    if (!isMap(tls)) {
        error = "tls_server_config is not a mapping";
        return false;
    }
    std::string certFile, keyFile, clientAuth;
    // Indexes into kVersions: TLS 1.2 to 1.3 unless the configuration says otherwise.
    int minVersion = 2, maxVersion = 3;
    bool serverOrder = true;
    for (const auto& entry : tls) {
        const std::string key = entry.first.Scalar();
        const YAML::Node& value = entry.second;
        std::string text;
        if (key == "cert_file" || key == "key_file") {
            if (!scalar(value, text)) {
                error = "tls_server_config: " + key + " is not a file name";
                return false;
            }
            (key == "cert_file" ? certFile : keyFile) = text;
        } else if (key == "min_version" || key == "max_version") {
            // A value that is no scalar and an unknown version name both end as -1, so one message
            // serves both.
            const int v = scalar(value, text) ? versionIndex(text) : -1;
            if (v < 0) {
                error = "tls_server_config: " + key + " is not one of TLS10, TLS11, TLS12, TLS13";
                return false;
            }
            (key == "min_version" ? minVersion : maxVersion) = v;
        } else if (key == "client_auth_type") {
            // Only the values that ask for no client certificate pass; accepting another would
            // promise a check that is not made.
            if (!scalar(value, clientAuth) || (clientAuth != "NoClientCert" && !clientAuth.empty())) {
                error = "tls_server_config: client_auth_type \"" + clientAuth +
                        "\" is not supported (client certificates are not checked by this exporter; use "
                        "basic_auth_users)";
                return false;
            }
        } else if (key == "prefer_server_cipher_suites") {
            if (!boolean(value, serverOrder)) {
                error = "tls_server_config: prefer_server_cipher_suites is not true or false";
                return false;
            }
        } else if (key == "client_ca_file" || key == "cipher_suites" || key == "curve_preferences" ||
                   key == "client_allowed_sans" || key == "cert" || key == "key") {
            // Refused by name instead of skipped, so that nobody runs with a client_ca_file or
            // cipher list that has no effect.
            error = "tls_server_config: " + key + " is not supported by this exporter";
            return false;
        } else {
            error = "tls_server_config: unknown key " + key;
            return false;
        }
    }
    // Checked after the loop because the keys may come in any order.
    if (certFile.empty() || keyFile.empty()) {
        error = std::string("tls_server_config: ") + (certFile.empty() ? "cert_file" : "key_file") + " is missing";
        return false;
    }
    // Equal bounds are fine and leave a single version.
    if (minVersion > maxVersion) {
        error = "tls_server_config: min_version is above max_version";
        return false;
    }
    if (!readFile(fromFolder(folder, certFile), config.certPem, error) ||
        !readFile(fromFolder(folder, keyFile), config.keyPem, error))
        return false;
    if (config.certPem.empty() || config.keyPem.empty()) {
        error = std::string("tls_server_config: ") + (config.certPem.empty() ? "cert_file" : "key_file") + " is empty";
        return false;
    }
    // All versions are taken out first, then the wanted ones added, newest first. The defaults
    // give "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:%SERVER_PRECEDENCE".
    config.tlsPriorities = "NORMAL:-VERS-ALL";
    for (int v = maxVersion; v >= minVersion; --v)
        config.tlsPriorities += std::string(":+VERS-TLS1.") + char('0' + v);
    if (serverOrder)
        config.tlsPriorities += ":%SERVER_PRECEDENCE";
    return true;
}

bool parseUsers(const YAML::Node& users, WebConfig& config, std::string& error) {
    if (!isMap(users)) {
        error = "basic_auth_users is not a mapping of user names to bcrypt hashes";
        return false;
    }
    for (const auto& entry : users) {
        std::string user, hash;
        // Basic authentication sends "user:password" split at the first colon, so a name holding
        // one could never match.
        if (!scalar(entry.first, user) || user.empty() || user.find(':') != std::string::npos) {
            error = "basic_auth_users: a user name is empty or holds a colon";
            return false;
        }
        if (!scalar(entry.second, hash) || !IsBcryptHash(hash)) {
            error = "basic_auth_users: the hash of " + user + " is not a bcrypt hash (htpasswd -nBC 10 " + user + ")";
            return false;
        }
        config.users[user] = hash;
    }
    return true;
}

bool parseHttp(const YAML::Node& http, WebConfig& config, std::string& error) {
    if (!isMap(http)) {
        error = "http_server_config is not a mapping";
        return false;
    }
    for (const auto& entry : http) {
        const std::string key = entry.first.Scalar();
        if (key == "http2") {
            bool ignored = false;  // HTTP/1.1 only: the choice changes nothing here
            if (!boolean(entry.second, ignored)) {
                error = "http_server_config: http2 is not true or false";
                return false;
            }
        } else if (key == "headers") {
            if (!isMap(entry.second)) {
                error = "http_server_config: headers is not a mapping";
                return false;
            }
            for (const auto& h : entry.second) {
                std::string name, value;
                // The lookup is exact, letter case included: "x-frame-options" is refused.
                if (!scalar(h.first, name) || !kAllowedHeaders.count(name)) {
                    error = "http_server_config: the header " + name + " may not be set (only " +
                            "Content-Security-Policy, X-Frame-Options, X-Content-Type-Options, X-XSS-Protection, "
                            "Strict-Transport-Security)";
                    return false;
                }
                // A quoted YAML text can hold line breaks, and one inside a value would start a
                // new header line in the response.
                if (!scalar(h.second, value) || value.find_first_of("\r\n") != std::string::npos) {
                    error = "http_server_config: the value of " + name + " is not one line of text";
                    return false;
                }
                config.headers.emplace_back(name, value);
            }
        } else {
            error = "http_server_config: unknown key " + key;
            return false;
        }
    }
    return true;
}

}  // namespace

bool IsBcryptHash(const std::string& hash) {
    // $2?$NN$ and 53 characters of salt and checksum.
    if (hash.size() != 60 || hash[0] != '$' || hash[1] != '2' || std::strchr("aby", hash[2]) == nullptr ||
        hash[3] != '$' || !std::isdigit(static_cast<unsigned char>(hash[4])) ||
        !std::isdigit(static_cast<unsigned char>(hash[5])) || hash[6] != '$')
        return false;
    // The shape alone is not enough: libcrypt must also accept the method and its cost. The size
    // test above comes first so that the indexed characters exist.
    return crypt_checksalt(hash.c_str()) == CRYPT_SALT_OK;
}

std::string MakeBcryptHash(const std::string& password, int cost) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed in, libcrypt draws the salt from the system. Each step of cost
    // doubles the work (10 means 1024 rounds); a cost it refuses gives an empty string.
    if (!crypt_gensalt_rn("$2b$", static_cast<unsigned long>(cost), nullptr, 0, setting, sizeof setting))
        return std::string();
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char* result = crypt_rn(password.c_str(), setting, &data, sizeof data);
    // libcrypt may report failure as a text starting with "*", which no hash does. The result
    // points into data, so it is copied before data is wiped.
    std::string hash = result && result[0] != '*' ? result : "";
    explicit_bzero(&data, sizeof data);
    return hash;
}

bool CheckBcryptPassword(const std::string& hash, const char* password, size_t length) {
    // crypt_rn stops at a NUL, so "abc", NUL, "def" would otherwise pass as the password "abc".
    if (!IsBcryptHash(hash) || std::memchr(password, '\0', length) != nullptr)
        return false;
    // The caller's bytes come with a length and need not end in NUL, which crypt_rn requires.
    std::string phrase(password, length);
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char* result = crypt_rn(phrase.c_str(), hash.c_str(), &data, sizeof data);
    // The stored hash serves as the setting, since it carries method, cost and salt; the right
    // password gives back the same 60 characters. Every byte is compared without an early exit, so
    // the time taken does not tell where the first difference lies.
    bool same = result != nullptr && std::strlen(result) == hash.size();
    unsigned char diff = 0;
    if (same)
        for (size_t i = 0; i < hash.size(); ++i)
            diff |= static_cast<unsigned char>(result[i] ^ hash[i]);
    // The clear password leaves no copy behind.
    explicit_bzero(&data, sizeof data);
    explicit_bzero(phrase.data(), phrase.size());
    return same && diff == 0;
}

bool ParseWebConfig(const std::string& yaml, const std::string& folder, WebConfig& config, std::string& error) {
    config = WebConfig{};
    YAML::Node root;
    try {
        root = YAML::Load(yaml);
    } catch (const YAML::Exception& e) {
        // yaml-cpp counts lines from 0, people from 1.
        error = "not YAML: " + e.msg + " (line " + std::to_string(e.mark.line + 1) + ")";
        return false;
    }
    if (!isMap(root)) {
        error = "not a mapping of tls_server_config, basic_auth_users, http_server_config";
        return false;
    }
    for (const auto& entry : root) {
        const std::string key = entry.first.Scalar();
        // A section left blank counts as absent: "tls_server_config:" alone does not fail for want
        // of a cert_file, while "tls_server_config: {}" does.
        if (entry.second.IsNull())
            continue;
        bool ok = true;
        if (key == "tls_server_config")
            ok = parseTls(entry.second, folder, config, error);
        else if (key == "basic_auth_users")
            ok = parseUsers(entry.second, config, error);
        else if (key == "http_server_config")
            ok = parseHttp(entry.second, config, error);
        else {
            error = "unknown key " + key;
            ok = false;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool LoadWebConfig(const std::string& path, WebConfig& config, std::string& error) {
    std::string text;
    if (!readFile(path, text, error)) {
        error = "web configuration: " + error;
        return false;
    }
    const size_t slash = path.rfind('/');
    // "/etc/web.yml" gives "/etc"; "/web.yml" has its slash at 0, and the minimum of 1 keeps "/";
    // a bare "web.yml" gives an empty folder, which leaves file names relative to the working
    // directory.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, std::max<size_t>(slash, 1));
    if (!ParseWebConfig(text, folder, config, error)) {
        error = "web configuration " + path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace orvanectl
