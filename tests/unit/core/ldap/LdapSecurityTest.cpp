// The transport of the LDAP searches: which server texts are encrypted, the choices kept under
// the server's name, and the search that refuses to send a password in clear.
#include "core/ldap/LdapSecurity.h"
#include "core/ldap/LdapSearch.h"
#include "lookup.h"

#include "FakeServices.h"
#include "ScratchDir.h"
#include "ScriptedDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

using namespace orvane;

namespace {

// Assigning a new DirectoryScript to g replaces the shared object itself. A reset comes before
// each search below; otherwise calls and flags recorded by an earlier search would still be there
// when the next one is checked.
testsupport::DirectoryScript& g = testsupport::directoryScript();

// Account and password are set in every case, so useAuth in the request decides whether a search
// logs on, not missing credentials.
LdapServerConfig server(const std::string& name, bool startTls = false, bool allowPlain = false) {
    LdapServerConfig c;
    c.m_strServerName = name;
    c.m_strAccount = "cn=reader";
    c.m_strPassword = "pw";
    c.m_bStartTls = startTls;
    c.m_bAllowPlainBind = allowPlain;
    return c;
}

LdapSearchRequest request(const LdapServerConfig& s, bool auth) {
    LdapSearchRequest r;
    r.server = s;
    r.useAuth = auth;
    r.name = "jo";
    return r;
}

}  // namespace

// The scheme is matched without regard to case, ldapi counts as encrypted, and a list does so only
// if none of its servers is in clear. A bare host name is in clear until StartTLS is on, as the
// two rows for ldap.example.com show.
TEST(LdapSecurity, WhichServerTextsAreEncrypted) {
    const struct {
        const char* text;
        bool startTls, encrypted;
    } cases[] = {
        {"ldap.example.com", false, false},
        {"10.0.0.5:389", false, false},
        {"ldap://10.0.0.5", false, false},
        {"LDAPS://dir.example.com", false, true},
        {"ldaps://dir.example.com:636/", false, true},
        {"ldapi://%2Frun%2Fslapd%2Fldapi", false, true},
        {"ldaps://a.example.com ldap://b.example.com", false, false},  // one of the list in clear
        {"ldaps://a.example.com,ldaps://b.example.com", false, true},
        {"ldap.example.com", true, true},
        {"", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LdapConnectionEncrypted(server(c.text, c.startTls)), c.encrypted) << c.text;
}

TEST(LdapSecurity, ChoicesAreKeptUnderTheServersNameAndForgotten) {
    fakes::MemorySettingsStore settings;
    EXPECT_EQ(LdapServerSecurityKey("ldaps://10.1.2.3:636/"),
              "Software\\Karst\\Orvane\\LDAP\\Servers\\ldaps%3A%2F%2F10.1.2.3%3A636%2F");
    // The backslash has to be escaped because it separates levels in the key path: left as it is,
    // "a\b c" would land one level deeper, under a key "a".
    EXPECT_EQ(LdapServerSecurityKey("a\\b c"), "Software\\Karst\\Orvane\\LDAP\\Servers\\a%5Cb%20c");
    // The percent sign must be escaped too. Otherwise "a/b", which becomes a%2Fb, would share its
    // key with a server whose text really is "a%2Fb".
    EXPECT_NE(LdapServerSecurityKey("a/b"), LdapServerSecurityKey("a%2Fb"));

    std::vector<LdapServerConfig> servers{server("one", true, false), server("ldap://two", false, true)};
    ASSERT_TRUE(WriteLdapServerSecurity(settings, servers));
    // These start with both choices off, so a true after the read can only have come from the
    // store.
    std::vector<LdapServerConfig> back{server("one"), server("ldap://two"), server("three")};
    ReadLdapServerSecurity(settings, back);
    EXPECT_TRUE(back[0].m_bStartTls);
    EXPECT_FALSE(back[0].m_bAllowPlainBind);
    EXPECT_FALSE(back[1].m_bStartTls);
    EXPECT_TRUE(back[1].m_bAllowPlainBind);
    EXPECT_FALSE(back[2].m_bStartTls || back[2].m_bAllowPlainBind) << "never stored: both off";

    ASSERT_TRUE(ForgetLdapServerSecurity(settings, "ldap://two"));
    // back[1] still holds the true of the first read, so this read has to write false over it when
    // nothing is stored.
    ReadLdapServerSecurity(settings, back[1]);
    EXPECT_FALSE(back[1].m_bAllowPlainBind);

    settings.setReadOnly(true);
    EXPECT_FALSE(WriteLdapServerSecurity(settings, servers));
}

TEST(LdapSecurity, ThePasswordIsNotSentInClearUnlessTheServerAllowsIt) {
    const struct {
        const char* what;
        LdapServerConfig s;
        bool auth;
        bool refused;
        // Compared only for searches that are sent. The ldaps row expects 0 although it is
        // encrypted: the flags carry the two choices, and the scheme is already in the server
        // text.
        unsigned flags;
    } cases[] = {
        {"plain, logon", server("ldap1"), true, true, 0},
        {"plain, anonymous", server("ldap1"), false, false, 0},
        {"plain, logon allowed", server("ldap1", false, true), true, false, LOOKUP_SECURITY_ALLOW_PLAIN_BIND},
        {"StartTLS, logon", server("ldap1", true), true, false, LOOKUP_SECURITY_STARTTLS},
        {"ldaps, logon", server("ldaps://ldap1"), true, false, 0},
    };
    for (const auto& c : cases) {
        g = testsupport::DirectoryScript();
        const LdapSearchOutcome out = RunLdapSearch(testsupport::ScriptedDirectory(), request(c.s, c.auth));
        if (c.refused) {
            EXPECT_FALSE(out.sent) << c.what;
            EXPECT_EQ(out.messageId, MSG_LDAP_PLAIN_BIND_REFUSED) << c.what;
            EXPECT_NE(out.message.find("not encrypted"), std::string::npos) << out.message;
            EXPECT_TRUE(g.calls.empty()) << c.what << ": nothing was asked of the module";
        } else {
            EXPECT_TRUE(out.sent) << c.what;
            EXPECT_EQ(g.securityFlags, c.flags) << c.what;
            EXPECT_EQ(g.caFile, "") << c.what;
        }
    }
}

TEST(LdapSecurity, TheCaFileIsHandedOnAndOneThatCannotBeReadStopsTheSearch) {
    testsupport::ScratchDir dir;
    const std::string ca = dir.file("ca.pem");
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before the search reads it. A header line without a certificate is enough for the
    // search to go out.
    std::ofstream(ca) << "-----BEGIN CERTIFICATE-----\n";
    g = testsupport::DirectoryScript();
    LdapSearchRequest r = request(server("ldaps://dir.example.com"), true);
    r.caFile = ca;
    EXPECT_TRUE(RunLdapSearch(testsupport::ScriptedDirectory(), r).sent);
    EXPECT_EQ(g.caFile, ca);

    // The second path is the directory itself: it exists, so a check for existence alone would let
    // it through.
    for (const std::string& bad : {dir.file("missing.pem"), dir.str()}) {
        g = testsupport::DirectoryScript();
        r.caFile = bad;
        const LdapSearchOutcome out = RunLdapSearch(testsupport::ScriptedDirectory(), r);
        EXPECT_FALSE(out.sent);
        EXPECT_EQ(out.messageId, MSG_LDAP_CA_FILE_UNREADABLE);
        EXPECT_NE(out.message.find(bad), std::string::npos) << out.message;
        EXPECT_TRUE(g.calls.empty());
    }
    // A plain anonymous search has no use for it.
    g = testsupport::DirectoryScript();
    LdapSearchRequest plain = request(server("ldap1"), false);
    plain.caFile = dir.file("missing.pem");
    EXPECT_TRUE(RunLdapSearch(testsupport::ScriptedDirectory(), plain).sent);
}

TEST(LdapSecurity, TheModulesOwnRefusalSaysWhy) {
    g = testsupport::DirectoryScript();
    g.initError = LOOKUP_LDAP_CONFIDENTIALITY_REQUIRED;
    // The core takes the server for encrypted (StartTLS), the module found it was not.
    const LdapSearchOutcome out = RunLdapSearch(testsupport::ScriptedDirectory(), request(server("x", true), true));
    // The ID is that of a general LDAP error, since the refusal came from the module and not from
    // the check before sending. The reason is added as a second line of the text.
    EXPECT_EQ(out.messageId, MSG_LDAP_ERROR_CODE);
    EXPECT_EQ(out.code, 0x0du);
    EXPECT_EQ(out.message, LdapErrorText(0x0d) + "\n" + strings().text(MSG_LDAP_PLAIN_BIND_REFUSED));
}
