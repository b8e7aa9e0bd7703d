// The exporter's web configuration (--web-config FILE): the YAML file of the Prometheus
// exporters' convention, with TLS (tls_server_config: cert_file, key_file, min_version,
// max_version), basic authentication (basic_auth_users: user name to bcrypt hash, checked
// through crypt(3)) and response headers (http_server_config: headers). A key this exporter
// does not know or does not support (client certificates) is an error, never ignored: a
// setting that would protect the server must not be dropped in silence.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace orvanectl {

struct WebConfig {
    // PEM texts; both empty: plain HTTP.
    std::string certPem, keyPem;
    // The TLS versions offered, as a GnuTLS priority string ("NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2").
    std::string tlsPriorities;
    // User name to bcrypt hash; empty: no authentication.
    std::map<std::string, std::string> users;
    // Extra headers of every response.
    std::vector<std::pair<std::string, std::string>> headers;

    bool tls() const { return !certPem.empty(); }
};

// Reads and checks the file (relative cert_file and key_file are found from the file's
// folder); false with why ("web configuration FILE: ...").
bool LoadWebConfig(const std::string& path, WebConfig& config, std::string& error);

// The same from a YAML text, with relative files found from folder.
bool ParseWebConfig(const std::string& yaml, const std::string& folder, WebConfig& config, std::string& error);

// Whether password matches the bcrypt hash (crypt(3) over the hash as its setting, the results
// compared in constant time). False for anything that is no bcrypt hash.
bool CheckBcryptPassword(const std::string& hash, const char* password, size_t length);

// A bcrypt hash ($2b$) of password with the cost given (4 to 31); empty when crypt(3) fails.
std::string MakeBcryptHash(const std::string& password, int cost);

// Whether the text is a bcrypt hash crypt(3) can check ($2a$, $2b$, $2y$ and a cost).
bool IsBcryptHash(const std::string& hash);

}  // namespace orvanectl
