// What people type and what they read, against a real slapd on this suite's own loopback range
// (127.18.x.y): People and Advanced searches for names that hold the characters a filter gives
// a meaning to, and the second line of an LDAP error (wrong password, server down, a
// certificate that is not trusted, a search cut short at the server's size limit).
#include "core/ldap/Directory.h"
#include "core/ldap/LdapSearch.h"
#include "lookup.h"

#include "Slapd.h"
#include "TestCertificates.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using testsupport::Slapd;

namespace {

Slapd* specialServer() {
    static std::unique_ptr<Slapd> server = Slapd::available()
                                               ? std::make_unique<Slapd>(ORVANE_FIXTURES "/ldap", "unusual-names.ldif",
                                                                         testsupport::SlapdOptions{"127.18.", "", ""})
                                               : nullptr;
    return server.get();
}

orvane::LdapSearchRequest request(const std::string& server) {
    orvane::LdapSearchRequest r;
    r.server.m_strServerName = server;
    r.server.m_strAccount = Slapd::kReaderDn;
    r.server.m_strPassword = Slapd::kReaderPassword;
    r.server.m_bAllowPlainBind = true;  // these servers speak without TLS, or only anonymously over it
    r.baseDn = Slapd::kBase;
    return r;
}

std::set<std::string> names(const orvane::LdapSearchOutcome& out) {
    std::set<std::string> s;
    for (const auto& row : out.rows)
        s.insert(row.name);
    return s;
}

class LookupReadable : public ::testing::Test {
  protected:
    void SetUp() override {
        m_slapd = specialServer();
        if (!m_slapd)
            GTEST_SKIP() << Slapd::unavailableReason();
        LOOKUP_SetTimeLimit(10000);
    }
    orvane::LdapSearchOutcome people(const std::string& text) {
        orvane::LdapSearchRequest r = request(m_slapd->hostPort());
        r.name = text;
        return orvane::RunLdapSearch(orvane::LookupDirectory(), r);
    }
    orvane::LdapSearchOutcome advanced(const std::string& query) {
        orvane::LdapSearchRequest r = request(m_slapd->hostPort());
        r.tab = orvane::LdapSearchTab::Advanced;
        r.query = query;
        return orvane::RunLdapSearch(orvane::LookupDirectory(), r);
    }

    Slapd* m_slapd = nullptr;
};

}  // namespace

TEST_F(LookupReadable, PeopleSearchesFindWhatWasTyped) {
    const struct {
        const char* text;
        std::set<std::string> found;
    } cases[] = {
        {"Star*", {"Star*Light"}},  // not Starry Sky: the star is the name's own
        {"Star", {"Star*Light", "Starry Sky"}},
        {"Back\\slash", {"Back\\slash"}},
        {"(Sales)", {"(Sales) Team"}},
        {"Sales", {"(Sales) Team", "Sales Plain"}},
        {"R&D", {"R&D Lab"}},
        {"A|B", {"A|B"}},
        {"Hey!", {"Hey!"}},
        {"J\xC3\xBCrgen", {"J\xC3\xBCrgen M\xC3\xBCller"}},
        {"\xD0\x9F\xD0\xB5\xD1\x82",
         {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2"}},
        {"nobody-by-this-name", {}},
    };
    for (const auto& c : cases) {
        const orvane::LdapSearchOutcome out = people(c.text);
        EXPECT_TRUE(out.sent) << c.text << ": " << out.message;
        EXPECT_EQ(out.message, "") << c.text << " (filter " << out.filter << ")";
        EXPECT_EQ(names(out), c.found) << c.text << " (filter " << out.filter << ")";
    }
}

TEST_F(LookupReadable, AdvancedTermsKeepTheirWildcardsAndEscapeTheRest) {
    const struct {
        const char* query;
        std::set<std::string> found;
    } cases[] = {
        {"cn=(Sales) Team", {"(Sales) Team"}},
        {"cn=Star*", {"Star*Light", "Starry Sky"}},  // the query's own wildcard
        {"cn=Star\\*Light", {"Star*Light"}},
        {"cn=Back\\slash", {"Back\\slash"}},
        {"cn=*(Sales)*|cn=R\\&D*", {"(Sales) Team", "R&D Lab"}},
        {"cn=Star*&!cn=Starry*", {"Star*Light"}},
        {"(cn=A\\|B|cn=Hey\\!)", {"A|B", "Hey!"}},
    };
    for (const auto& c : cases) {
        const orvane::LdapSearchOutcome out = advanced(c.query);
        EXPECT_TRUE(out.sent) << c.query << ": " << out.message;
        EXPECT_EQ(out.message, "") << c.query << " (filter " << out.filter << ")";
        EXPECT_EQ(names(out), c.found) << c.query << " (filter " << out.filter << ")";
    }
}

TEST_F(LookupReadable, ErrorsSayInASecondLineWhatHappened) {
    orvane::LdapSearchRequest r = request(m_slapd->hostPort());
    r.useAuth = true;
    r.server.m_strPassword = "not-the-password";
    r.name = "x";
    orvane::LdapSearchOutcome out = orvane::RunLdapSearch(orvane::LookupDirectory(), r);
    EXPECT_EQ(out.code, 0x31u);
    EXPECT_EQ(out.message, "Error code LDAP :0x31\nInvalid credentials");

    r = request(Slapd::deadHostPort());
    r.name = "x";
    out = orvane::RunLdapSearch(orvane::LookupDirectory(), r);
    EXPECT_EQ(out.code, 0x51u);
    EXPECT_EQ(out.message, "Error code LDAP :0x51\nCan't contact LDAP server");

    // The reading account may see three entries a search: the rows that came stay, and the
    // message says the server stopped there.
    r = request(m_slapd->hostPort());
    r.useAuth = true;
    r.name = "*";
    out = orvane::RunLdapSearch(orvane::LookupDirectory(), r);
    EXPECT_TRUE(out.sent);
    EXPECT_EQ(out.rows.size(), 2u) << "three entries, the reading account's own without an address";
    EXPECT_EQ(out.code, 0x4u);
    EXPECT_EQ(out.message, "Error code LDAP :0x4\nSize limit exceeded: the server stopped the search there, after 3 "
                           "entries; there may be more");
}

// A server with a self-signed certificate is no longer a server that is down.
TEST(LookupTls, ASelfSignedServerSaysItsCertificateIsNotTrusted) {
    if (!Slapd::available())
        GTEST_SKIP() << Slapd::unavailableReason();
    if (!testsupport::TestCertificates::available())
        GTEST_SKIP() << "openssl is not installed";
    testsupport::TestCertificates certs;
    Slapd server(ORVANE_FIXTURES "/ldap", "unusual-names.ldif",
                 testsupport::SlapdOptions{"127.18.", certs.cert("self"), certs.key("self")});
    LOOKUP_SetTimeLimit(10000);
    orvane::LdapSearchRequest r = request(server.uri());
    r.name = "x";
    const orvane::LdapSearchOutcome out = orvane::RunLdapSearch(orvane::LookupDirectory(), r);
    EXPECT_EQ(out.code, 0x51u);
    EXPECT_EQ(out.message, "Error code LDAP :0x51\nCan't contact LDAP server: the server's certificate is not "
                           "trusted: it is self-signed, or its issuer is not one of the trusted certificates");
    EXPECT_EQ(LOOKUP_GetLastTlsProblem(), LOOKUP_TLS_UNTRUSTED);

    // The next failure that is no TLS one says nothing of certificates.
    r = request(Slapd::deadHostPort());
    r.name = "x";
    EXPECT_EQ(orvane::RunLdapSearch(orvane::LookupDirectory(), r).message,
              "Error code LDAP :0x51\nCan't contact LDAP server");
}
