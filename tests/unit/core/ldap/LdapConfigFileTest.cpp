#include "core/SwapNibbles.h"
#include "core/ldap/LdapServerConfig.h"

#include "ScratchDir.h"
#include "TaggedSealer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

using namespace orvane;

namespace {

using testsupport::TaggedSealer;

std::string word(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

std::string text(const std::string& t) { return word(static_cast<uint32_t>(t.size() + 1)) + t + std::string(1, '\0'); }

// A record as files of this format hold it, the password nibble-exchanged.
std::string legacyRecord(const std::vector<std::string>& texts) {
    std::string body;
    uint32_t length = 44;
    for (size_t i = 0; i < texts.size(); ++i) {
        body += text(i == 2 ? SwapNibbles(texts[i]) : texts[i]);
        length += static_cast<uint32_t>(texts[i].size());
    }
    return word(length) + body;
}

LdapServerConfig server(const std::string& name, const std::string& account = "", const std::string& password = "") {
    LdapServerConfig c;
    c.m_strServerName = name;
    c.m_strAccount = account;
    c.m_strPassword = password;
    return c;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(LdapConfigFile, ReadsAFileOfThisFormatWithNibbleExchangedPasswords) {
    const std::string bytes = word(2) +
                              legacyRecord({"ldap1", "cn=admin,dc=x", "abcd", "cn", "mail", "", "", ""}) +
                              legacyRecord({"ldap2", "", "", "cn", "mail", "fax", "description", "ou"});
    // The four-character password lies as four exchanged bytes and a zero, length word 5.
    EXPECT_NE(bytes.find(word(5) + "\x16\x26\x36\x46" + std::string(1, '\0')), std::string::npos);
    const LdapConfigRead r = DecodeLdapConfig(bytes, nullptr);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.servers.size(), 2u);
    const LdapServerConfig& a = r.servers[0];
    EXPECT_EQ(a.m_nRecordLength, 44 + 5 + 13 + 4 + 2 + 4);
    EXPECT_EQ(a.m_strServerName, "ldap1");
    EXPECT_EQ(a.m_strAccount, "cn=admin,dc=x");
    EXPECT_EQ(a.m_strPassword, "abcd");
    EXPECT_FALSE(a.m_bPasswordUnreadable);
    EXPECT_EQ(a.attributeNames(), (std::vector<std::string>{"cn", "mail", "", "", ""}));
    EXPECT_EQ(r.servers[1].attributeNames(), (std::vector<std::string>{"cn", "mail", "fax", "description", "ou"}));
}

TEST(LdapConfigFile, WritesTheFormatByteForByteWithTheSealedPassword) {
    TaggedSealer sealer;
    std::string bytes;
    ASSERT_TRUE(EncodeLdapConfig({server("ldap1", "admin", "abcd")}, sealer, bytes).ok);
    const std::string sealed = std::string(LDAP_SEALED_PASSWORD_MARK) + "K1:dcba";
    const std::string expected = word(1) + word(44 + 5 + 5 + static_cast<uint32_t>(sealed.size()) + 2 + 4) +
                                 text("ldap1") + text("admin") + text(sealed) + text("cn") + text("mail") + text("") +
                                 text("") + text("");
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(bytes.find("abcd"), std::string::npos) << "no password in clear";

    const LdapConfigRead r = DecodeLdapConfig(bytes, &sealer);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.servers.size(), 1u);
    EXPECT_EQ(r.servers[0].m_strPassword, "abcd");
    EXPECT_EQ(r.servers[0].m_nRecordLength, static_cast<int32_t>(bytes.size() - 4));
}

TEST(LdapConfigFile, AnEmptyPasswordStaysAnEmptyText) {
    TaggedSealer sealer;
    std::string bytes;
    ASSERT_TRUE(EncodeLdapConfig({server("anon")}, sealer, bytes).ok);
    EXPECT_EQ(bytes, word(1) + word(44 + 4 + 2 + 4) + text("anon") + text("") + text("") + text("cn") + text("mail") +
                         text("") + text("") + text(""));
}

TEST(LdapConfigFile, TextsAreCutTo259CharactersAndTheLengthRecomputed) {
    TaggedSealer sealer;
    LdapServerConfig c = server(std::string(300, 's'));
    c.m_strDescriptionAttribute = std::string(260, 'd');
    c.m_nRecordLength = 12345;  // as read; never written back as it was
    std::string bytes;
    ASSERT_TRUE(EncodeLdapConfig({c}, sealer, bytes).ok);
    const LdapConfigRead r = DecodeLdapConfig(bytes, &sealer);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.servers[0].m_strServerName, std::string(259, 's'));
    EXPECT_EQ(r.servers[0].m_strDescriptionAttribute, std::string(259, 'd'));
    EXPECT_EQ(r.servers[0].m_nRecordLength, 44 + 259 + 2 + 4 + 259);
}

TEST(LdapConfigFile, APasswordSealedUnderAnotherKeyReadsEmptyAndIsKeptAsItWas) {
    TaggedSealer mine("K1"), theirs("K2");
    std::string bytes;
    ASSERT_TRUE(EncodeLdapConfig({server("ldap1", "admin", "their-secret"), server("ldap2", "me", "mine")}, theirs,
                                 bytes)
                    .ok);
    LdapConfigRead r = DecodeLdapConfig(bytes, &mine);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.servers[0].m_bPasswordUnreadable);
    EXPECT_EQ(r.servers[0].m_strPassword, "");
    EXPECT_EQ(r.servers[0].m_strServerName, "ldap1");

    // Another user edits the list (drops ldap2): ldap1's password stays readable for its owner.
    r.servers.pop_back();
    std::string rewritten;
    ASSERT_TRUE(EncodeLdapConfig(r.servers, mine, rewritten).ok);
    const LdapConfigRead back = DecodeLdapConfig(rewritten, &theirs);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.servers[0].m_strPassword, "their-secret");

    // Once the user types a new password it is sealed under the user's key.
    r.servers[0].m_bPasswordUnreadable = false;
    r.servers[0].m_strPassword = "typed";
    ASSERT_TRUE(EncodeLdapConfig(r.servers, mine, rewritten).ok);
    EXPECT_EQ(DecodeLdapConfig(rewritten, &mine).servers[0].m_strPassword, "typed");
}

TEST(LdapConfigFile, DamagedFilesAreRefusedWhole) {
    const std::string good = legacyRecord({"ldap1", "", "", "cn", "mail", "", "", ""});
    const std::string longText = word(261) + std::string(261, 'x');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"count without records", word(1)},
        {"count above the records held", word(3) + good + good},
        {"three bytes", std::string("\x01\x00\x00", 3)},
        {"record running past the end", word(1) + good.substr(0, good.size() - 1)},
        {"record length below its own word", word(1) + word(2) + good.substr(4)},
        {"length word above 260", word(1) + word(44 + 261) + longText + good.substr(4 + 6 + 4)},
        {"text running past its record", word(1) + word(4 + 4 + 3) + word(9) + "abc"},
        {"second record damaged after a good one", word(2) + good + word(4 + 4) + word(500)},
    };
    for (const auto& c : cases) {
        const LdapConfigRead r = DecodeLdapConfig(c.bytes, nullptr);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.servers.empty()) << c.what;
        EXPECT_NE(r.error.find("damaged"), std::string::npos) << c.what << ": " << r.error;
    }
    // Length 260 is the full field: accepted. A text without its zero is cut to 259 characters.
    for (const std::string& name : {std::string(259, 'n') + std::string(1, '\0'), std::string(260, 'n')}) {
        std::string body = word(260) + name + text("") + text("") + text("cn") + text("mail") + text("") + text("") +
                           text("");
        const LdapConfigRead r = DecodeLdapConfig(word(1) + word(static_cast<uint32_t>(4 + body.size())) + body, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.servers[0].m_strServerName, std::string(259, 'n'));
        EXPECT_EQ(r.servers[0].m_strMailAttribute, "mail");
    }
}

TEST(LdapConfigFile, MissingAndEmptyFilesAreEmptyLists) {
    testsupport::ScratchDir dir("ldapcfg");
    const LdapConfigRead missing = ReadLdapConfigFile(dir.file("LDAPCfg.cfg"), nullptr);
    EXPECT_TRUE(missing.ok);
    EXPECT_TRUE(missing.missing);
    std::ofstream(dir.file("LDAPCfg.cfg")).close();
    const LdapConfigRead empty = ReadLdapConfigFile(dir.file("LDAPCfg.cfg"), nullptr);
    EXPECT_TRUE(empty.ok);
    EXPECT_FALSE(empty.missing);
    EXPECT_TRUE(empty.servers.empty());
}

TEST(LdapConfigFile, WriteFailuresLeaveTheOldFileAndNoTemporaryFile) {
    testsupport::ScratchDir dir("ldapcfg");
    TaggedSealer sealer;
    const std::string path = dir.file("LDAPCfg.cfg");
    ASSERT_TRUE(WriteLdapConfigFile(path, {server("ldap1")}, sealer).ok);
    const std::string before = slurp(path);

    sealer.m_broken = true;  // a password that cannot be protected is never written in clear
    const LdapConfigWrite w = WriteLdapConfigFile(path, {server("ldap1"), server("ldap2", "a", "pw")}, sealer);
    EXPECT_FALSE(w.ok);
    EXPECT_NE(w.error.find("ldap2"), std::string::npos) << w.error;
    EXPECT_EQ(slurp(path), before);

    sealer.m_broken = false;
    const LdapConfigWrite tooLong =
        WriteLdapConfigFile(path, {server("ldap3", "a", std::string(MaxLdapPasswordLength(sealer) + 1, 'p'))}, sealer);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_NE(tooLong.error.find("too long"), std::string::npos) << tooLong.error;
    EXPECT_EQ(slurp(path), before);
    EXPECT_TRUE(WriteLdapConfigFile(path, {server("ldap3", "a", std::string(MaxLdapPasswordLength(sealer), 'p'))},
                                    sealer)
                    .ok);

    const LdapConfigWrite noFolder = WriteLdapConfigFile(dir.file("gone/LDAPCfg.cfg"), {server("x")}, sealer);
    EXPECT_FALSE(noFolder.ok);
    EXPECT_EQ(noFolder.messageId, 61544u);
    EXPECT_EQ(dir.entries(), std::set<std::string>{"LDAPCfg.cfg"});
}

TEST(LdapConfigFile, StoringAnEmptyListDeletesTheFile) {
    testsupport::ScratchDir dir("ldapcfg");
    TaggedSealer sealer;
    const std::string path = dir.file("LDAPCfg.cfg");
    ASSERT_TRUE(StoreLdapConfigFile(path, {server("ldap1"), server("ldap2")}, sealer).ok);
    EXPECT_EQ(ReadLdapConfigFile(path, &sealer).servers.size(), 2u);
    ASSERT_TRUE(StoreLdapConfigFile(path, {}, sealer).ok);
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_TRUE(StoreLdapConfigFile(path, {}, sealer).ok);  // nothing to delete: nothing happens
}

TEST(LdapConfigFile, ANewFileIs0600WhateverTheUmask) {
    testsupport::ScratchDir dir("ldapcfg");
    TaggedSealer sealer;
    const std::string path = dir.file("LDAPCfg.cfg");
    const mode_t old = ::umask(002);
    const bool written = WriteLdapConfigFile(path, {server("ldap1")}, sealer).ok;
    ::umask(old);
    ASSERT_TRUE(written);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LdapConfigFile, AReplacedFileKeepsItsPermissions) {
    testsupport::ScratchDir dir("ldapcfg");
    TaggedSealer sealer;
    const std::string path = dir.file("LDAPCfg.cfg");
    ASSERT_TRUE(WriteLdapConfigFile(path, {server("ldap1")}, sealer).ok);
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(WriteLdapConfigFile(path, {server("ldap2")}, sealer).ok);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// What a new server's name may be: refused with the reason, or taken.
TEST(LdapServerName, WhatCannotBeAServerIsRefused) {
    const struct {
        const char* server;
        const char* problem;  // a part of the reason; null: taken
    } cases[] = {
        {"ldap.example.com", nullptr},
        {"ldap.example.com:389", nullptr},
        {"127.18.0.1:65535", nullptr},
        {"ldap://ldap.example.com", nullptr},
        {"LDAPS://ldap.example.com:636/", nullptr},
        {"ldap:///", nullptr},
        {"ldapi://%2Frun%2Fslapd%2Fldapi", nullptr},
        {"[::1]:389", nullptr},
        {"ldap://[2001:db8::1]:636", nullptr},
        {"2001:db8::1", nullptr},
        {"http://x", "no LDAP server"},
        {"ftp://ldap.example.com", "no LDAP server"},
        {"x:0", "1 to 65535"},
        {"x:65536", "1 to 65535"},
        {"ldap://x:99999", "1 to 65535"},
        {"x:-1", "1 to 65535"},
        {"x:ldap", "1 to 65535"},
        {"x:", "missing"},
        {"[::1]:0", "1 to 65535"},
        {"[::1", "closing"},
        {"ldap one", "blanks"},
        {" ldap", "blanks"},
        {"ldap\t", "blanks"},
        {"a/b", "no host"},
        {"user@host", "no host"},
        {"", "empty"},
        {"1.2.3", "not an IPv4 address"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> problem = orvane::ServerNameProblem(c.server);
        if (!c.problem) {
            EXPECT_FALSE(problem) << c.server << ": " << problem.value_or("");
            continue;
        }
        ASSERT_TRUE(problem) << c.server;
        EXPECT_NE(problem->find(c.problem), std::string::npos) << c.server << ": " << *problem;
    }
}
