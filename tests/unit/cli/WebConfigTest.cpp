// The exporter's web configuration: what it accepts, and that every key it cannot honour is
// an error rather than a protection dropped in silence; bcrypt hashes through crypt(3).
#include "ScratchDir.h"
#include "WebConfig.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using orvanectl::WebConfig;

namespace {

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

class WebConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        write(m_dir.str() + "/cert.pem", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
        write(m_dir.str() + "/key.pem", "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n");
        m_hash = orvanectl::MakeBcryptHash("s3cret", 4);
    }
    testsupport::ScratchDir m_dir;
    std::string m_hash;
};

TEST_F(WebConfigTest, ReadsTlsUsersAndHeaders) {
    const std::string path = m_dir.str() + "/web.yml";
    write(path, "tls_server_config:\n  cert_file: cert.pem\n  key_file: " + m_dir.str() +
                    "/key.pem\n  min_version: TLS13\nbasic_auth_users:\n  alice: " + m_hash +
                    "\nhttp_server_config:\n  http2: false\n  headers:\n    X-Frame-Options: deny\n");
    WebConfig config;
    std::string error;
    ASSERT_TRUE(orvanectl::LoadWebConfig(path, config, error)) << error;
    EXPECT_TRUE(config.tls());
    EXPECT_NE(config.certPem.find("BEGIN CERTIFICATE"), std::string::npos);  // found beside the file
    EXPECT_NE(config.keyPem.find("BEGIN PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(config.tlsPriorities, "NORMAL:-VERS-ALL:+VERS-TLS1.3:%SERVER_PRECEDENCE");
    ASSERT_EQ(config.users.count("alice"), 1u);
    ASSERT_EQ(config.headers.size(), 1u);
    EXPECT_EQ(config.headers[0].second, "deny");

    // An empty file: plain HTTP, no users.
    write(path, "");
    ASSERT_TRUE(orvanectl::LoadWebConfig(path, config, error)) << error;
    EXPECT_FALSE(config.tls());
    EXPECT_TRUE(config.users.empty());
}

TEST_F(WebConfigTest, RefusesWhatItCannotHonour) {
    struct Case {
        std::string yaml, error;
    };
    const std::string tls = "tls_server_config:\n  cert_file: cert.pem\n  key_file: key.pem\n";
    const Case cases[] = {
        {"tls_server_config: [1]\n", "tls_server_config is not a mapping"},
        {"tls_server_config:\n  cert_file: cert.pem\n", "key_file is missing"},
        {"tls_server_config:\n  cert_file: missing.pem\n  key_file: key.pem\n", "missing.pem"},
        {tls + "  client_auth_type: RequireAndVerifyClientCert\n", "is not supported"},
        {tls + "  client_ca_file: ca.pem\n", "client_ca_file is not supported"},
        {tls + "  min_version: TLS14\n", "min_version is not one of"},
        {tls + "  min_version: TLS13\n  max_version: TLS12\n", "min_version is above max_version"},
        {tls + "  colour: blue\n", "unknown key colour"},
        {"basic_auth_users:\n  alice: plain-password\n", "the hash of alice is not a bcrypt hash"},
        {"basic_auth_users:\n  alice: $1$abc$abcdefghijklmnopqrstuv\n", "not a bcrypt hash"},
        {"basic_auth_users:\n  \"a:b\": " + m_hash + "\n", "holds a colon"},
        {"basic_auth_users: alice\n", "basic_auth_users is not a mapping"},
        {"http_server_config:\n  headers:\n    Set-Cookie: x\n", "the header Set-Cookie may not be set"},
        {"http_server_config:\n  headers:\n    X-Frame-Options: \"a\\r\\nb\"\n", "is not one line"},
        {"http_server_config:\n  http2: maybe\n", "http2 is not true or false"},
        {"tls_config: {}\n", "unknown key tls_config"},
        {"[unclosed\n", "not YAML"},
        {"- a\n- b\n", "not a mapping"},
    };
    for (const Case& c : cases) {
        WebConfig config;
        std::string error;
        EXPECT_FALSE(orvanectl::ParseWebConfig(c.yaml, m_dir.str(), config, error)) << c.yaml;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.yaml << " -> " << error;
    }
    WebConfig config;
    std::string error;
    EXPECT_FALSE(orvanectl::LoadWebConfig(m_dir.str() + "/none.yml", config, error));
    EXPECT_NE(error.find("web configuration: "), std::string::npos) << error;
}

TEST_F(WebConfigTest, BcryptHashesAreCheckedThroughCrypt) {
    ASSERT_EQ(m_hash.size(), 60u);
    EXPECT_TRUE(orvanectl::IsBcryptHash(m_hash));
    EXPECT_TRUE(orvanectl::CheckBcryptPassword(m_hash, "s3cret", 6));
    EXPECT_FALSE(orvanectl::CheckBcryptPassword(m_hash, "s3cre", 5));
    EXPECT_FALSE(orvanectl::CheckBcryptPassword(m_hash, "s3cret!", 7));
    // A NUL inside the password is no way to match its front part.
    EXPECT_FALSE(orvanectl::CheckBcryptPassword(m_hash, "s3cret\0x", 8));
    // htpasswd's $2y$ form.
    std::string y = m_hash;
    y[2] = 'y';
    EXPECT_TRUE(orvanectl::CheckBcryptPassword(y, "s3cret", 6));
    for (const std::string& bad : {std::string(), std::string("$2b$04$short"), std::string("x") + m_hash.substr(1),
                                   "$5$rounds=1000$saltsaltsaltsalt$" + std::string(43, 'a')}) {
        EXPECT_FALSE(orvanectl::IsBcryptHash(bad)) << bad;
        EXPECT_FALSE(orvanectl::CheckBcryptPassword(bad, "s3cret", 6)) << bad;
    }
}

}  // namespace
