/*
 * Checks three small conversions for LDAP look-ups against tables of inputs and expected results:
 * the form of NOT terms in a filter, server names as URIs, and result codes.
 */
#include "filter.h"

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
    // Text that already has a scheme passes unchanged, even as a list. A bare IPv6 address gets
    // brackets, since its colons could otherwise be taken for the start of a port.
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
    // Zero and positive codes pass through. The small negative ones become 0x50 plus their
    // absolute value, so -17 gives 0x50 + 0x11 = 0x61; -0x4000 lies outside that pattern and gives
    // 0x52.
    EXPECT_EQ(ClassicLdapCode(0), 0u);
    EXPECT_EQ(ClassicLdapCode(0x31), 0x31u);   // invalid credentials, from the server
    EXPECT_EQ(ClassicLdapCode(-1), 0x51u);     // server down
    EXPECT_EQ(ClassicLdapCode(-5), 0x55u);     // time-out
    EXPECT_EQ(ClassicLdapCode(-7), 0x57u);     // filter error
    EXPECT_EQ(ClassicLdapCode(-17), 0x61u);    // referral limit exceeded
    EXPECT_EQ(ClassicLdapCode(-0x4000), 0x52u);
}
