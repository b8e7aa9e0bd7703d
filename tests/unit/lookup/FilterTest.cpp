#include "filter.h"
#include "lookup.h"

#include <gtest/gtest.h>

using namespace lookup;

TEST(LookupFilter, NotTermsInTheStandardForm) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"(!cn=a)", "(!(cn=a))"},
        {"(&(cn=a)(!mail=b))", "(&(cn=a)(!(mail=b)))"},
        {"(&(!cn=a)(!mail=b))", "(&(!(cn=a))(!(mail=b)))"},
        {"(!(cn=a))", "(!(cn=a))"},                  // already standard
        {"(&(cn=a)(!(|(a)(b))))", "(&(cn=a)(!(|(a)(b))))"},
        {"(|(cn=*)(mail=*))", "(|(cn=*)(mail=*))"},  // no NOT
        {"(!)", "(!)"},                              // nothing to wrap: left for the server to refuse
        {"(!cn=a", "(!cn=a"},                        // unclosed: as it is
        {"(cn=a)(!cn=b)", "(cn=a)(!(cn=b))"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StandardNotTerms(c.in), c.out) << c.in;
}

TEST(LookupFilter, ServerNamesBecomeUris) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ldap.example.com", "ldap://ldap.example.com"},
        {"ldap.example.com:3890", "ldap://ldap.example.com:3890"},
        {" 10.0.0.5 ", "ldap://10.0.0.5"},
        {"ldaps://ldap.example.com", "ldaps://ldap.example.com"},
        {"ldap://h:1 ldap://g:2", "ldap://h:1 ldap://g:2"},
        {"fe80::1", "ldap://[fe80::1]"},
        {"[fe80::1]:636", "ldap://[fe80::1]:636"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ServerUri(c.in), c.out) << c.in;
}

TEST(LookupFilter, ClassicCodes) {
    EXPECT_EQ(ClassicLdapCode(0), 0u);
    EXPECT_EQ(ClassicLdapCode(0x31), 0x31u);   // invalid credentials, from the server
    EXPECT_EQ(ClassicLdapCode(-1), 0x51u);     // server down
    EXPECT_EQ(ClassicLdapCode(-5), 0x55u);     // time-out
    EXPECT_EQ(ClassicLdapCode(-7), 0x57u);     // filter error
    EXPECT_EQ(ClassicLdapCode(-17), 0x61u);    // referral limit exceeded
    EXPECT_EQ(ClassicLdapCode(-0x4000), 0x52u);
}

// The lines the LDAP library logs while a TLS connection fails, as GnuTLS (Debian's libldap)
// and OpenSSL builds write them.
TEST(TlsLog, TheReasonATlsConnectionFailed) {
    const struct {
        std::vector<std::string> lines;
        unsigned int problem;
        const char* reason;
    } cases[] = {
        {{"TLS: peer cert untrusted or revoked (0x42)", "TLS: can't connect: (unknown error code)."},
         LOOKUP_TLS_UNTRUSTED,
         ""},
        {{"TLS: peer cert untrusted or revoked (0x402)"}, LOOKUP_TLS_EXPIRED, ""},
        {{"TLS: peer cert untrusted or revoked (0x442)"}, LOOKUP_TLS_EXPIRED, ""},
        {{"TLS: peer cert untrusted or revoked (0x202)"}, LOOKUP_TLS_NOT_YET_VALID, ""},
        {{"TLS: peer cert untrusted or revoked (0x22)"}, LOOKUP_TLS_REVOKED, ""},
        {{"TLS: peer cert untrusted or revoked (0x82)"}, LOOKUP_TLS_UNTRUSTED, ""},
        {{"TLS: hostname (127.18.0.1) does not match common name in certificate (other.example).",
          "TLS: can't connect: (unknown error code)."},
         LOOKUP_TLS_NAME_MISMATCH,
         ""},
        {{"TLS: can't connect: error:0A000086:SSL routines::certificate verify failed (self-signed certificate)."},
         LOOKUP_TLS_UNTRUSTED,
         ""},
        {{"TLS: can't connect: error:0A000086:SSL routines::certificate verify failed (certificate has expired)."},
         LOOKUP_TLS_EXPIRED,
         ""},
        {{"TLS: can't connect: error:0A000086:SSL routines::certificate verify failed (hostname mismatch)."},
         LOOKUP_TLS_NAME_MISMATCH,
         ""},
        {{"TLS: can't connect: (unknown error code)."}, LOOKUP_TLS_NONE, ""},
        {{"TLS: error: could not initialize moznss security context.", "TLS: can't connect: (unknown error code)."},
         LOOKUP_TLS_OTHER,
         "TLS: error: could not initialize moznss security context"},
        {{}, LOOKUP_TLS_NONE, ""},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(ClassifyTlsLog(c.lines, reason), c.problem) << (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(reason, c.reason);
    }
}
