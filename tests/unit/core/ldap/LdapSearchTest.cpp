#include "core/ldap/LdapSearch.h"
#include "core/ldap/QueryFilter.h"

#include "FakeServices.h"
#include "ScriptedDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvane;

namespace {

using testsupport::DirectoryScript;
DirectoryScript& g = testsupport::directoryScript();
const DirectoryCalls& kFake = testsupport::ScriptedDirectory();

LdapSearchRequest people(const std::string& name, const std::string& email = "") {
    LdapSearchRequest r;
    r.server.m_strServerName = "ldap1";
    r.server.m_strAccount = "cn=reader";
    r.server.m_strPassword = "pw";
    r.server.m_bAllowPlainBind = true;  // "ldap1" is reached without TLS
    r.server.m_strFaxAttribute = "facsimileTelephoneNumber";
    r.server.m_strDescriptionAttribute = "description";
    r.server.m_strDepartmentAttribute = "ou";
    r.name = name;
    r.email = email;
    return r;
}

class LdapSearch : public ::testing::Test {
protected:
    void SetUp() override { g = DirectoryScript(); }
};

}  // namespace

TEST_F(LdapSearch, CallsTheModuleAsTheWindowDoesAndListsRowsInReverseSkippingNoAddress) {
    g.records = {{"First", "first@x", "", "one", ""},
                 {"Second", "", "fax", "two", ""},
                 {"Third", "third@x", "", "three", "dept"}};
    LdapSearchRequest r = people("", "jo");
    r.baseDn = "dc=example,dc=com";
    r.useAuth = true;
    int waits = 0;
    const LdapSearchOutcome out = RunLdapSearch(kFake, r, {[&] { ++waits; }, [&] { ++waits; }});
    EXPECT_EQ(out.query, "cn=*jo*|mail=*jo*");
    EXPECT_EQ(out.filter, "(|(cn=*jo*)(mail=*jo*))");
    EXPECT_TRUE(out.sent);
    EXPECT_EQ(out.messageId, 0u);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(g.initArgs, (std::vector<std::string>{"ldap1", "cn=reader", "pw", "0"}));
    EXPECT_EQ(g.initAuth, 1);
    EXPECT_EQ(g.filter, "(|(cn=*jo*)(mail=*jo*))");
    EXPECT_EQ(g.queryAttributes,
              (std::vector<std::string>{"cn", "mail", "facsimileTelephoneNumber", "description", "ou"}));
    EXPECT_EQ(g.queryCount, 5);
    EXPECT_EQ(g.baseDn, "dc=example,dc=com");
    EXPECT_EQ(g.queryAuth, 1);
    ASSERT_EQ(out.rows.size(), 2u);
    EXPECT_EQ(out.rows[0].name, "Third");
    EXPECT_EQ(out.rows[0].email, "third@x");
    EXPECT_EQ(out.rows[0].description, "three");
    EXPECT_EQ(out.rows[1].name, "First");
    EXPECT_EQ(g.calls, (std::vector<std::string>{"init", "query", "getdata", "getdata", "getdata", "getdata",
                                                 "release", "uninit"}));
}

TEST_F(LdapSearch, InitFailureShowsTheCodeInHexAndCallsNothingElse) {
    g.initError = 0x51;
    const LdapSearchOutcome out = RunLdapSearch(kFake, people("smith"));
    EXPECT_FALSE(out.sent);
    EXPECT_EQ(out.messageId, MSG_LDAP_ERROR_CODE);
    EXPECT_EQ(out.message, "Error code LDAP :0x51");
    EXPECT_EQ(out.code, 0x51u);
    EXPECT_EQ(g.calls, std::vector<std::string>{"init"});
}

TEST_F(LdapSearch, QueryFailureEndsWithUninitOnly) {
    g.queryError = 0x57;
    const LdapSearchOutcome out = RunLdapSearch(kFake, people("smith"));
    EXPECT_EQ(out.message, "Error code LDAP :0x57");
    EXPECT_EQ(g.calls, (std::vector<std::string>{"init", "query", "uninit"}));
}

TEST_F(LdapSearch, AnEndOtherThanNoDataKeepsTheRowsAndShowsTheCode) {
    g.records = {{"A", "a@x", "", "", ""}};
    g.finalCode = 0x4;  // size limit exceeded
    const LdapSearchOutcome out = RunLdapSearch(kFake, people("a"));
    EXPECT_EQ(out.rows.size(), 1u);
    EXPECT_EQ(out.message, "Error code LDAP :0x4\nthe server stopped the search there, after 1 entries; there may be "
                           "more");
    EXPECT_EQ(g.calls.back(), "uninit");
}

TEST_F(LdapSearch, EmptyQueriesAndRefusedFiltersSendNothing) {
    LdapSearchOutcome out = RunLdapSearch(kFake, people("", ""));
    EXPECT_EQ(out.messageId, MSG_QUERY_EMPTY);
    EXPECT_EQ(out.message, "Query string cannot be empty.");

    LdapSearchRequest advanced = people("");
    advanced.tab = LdapSearchTab::Advanced;
    out = RunLdapSearch(kFake, advanced);
    EXPECT_EQ(out.messageId, MSG_QUERY_EMPTY);

    advanced.query = "(!cn=a)";
    out = RunLdapSearch(kFake, advanced);
    EXPECT_EQ(out.messageId, 0u);
    EXPECT_NE(out.message.find("not sent"), std::string::npos) << out.message;
    EXPECT_TRUE(g.calls.empty());

    advanced.query = "cn=a&!mail=b";  // the Advanced text is used as typed
    out = RunLdapSearch(kFake, advanced);
    EXPECT_EQ(g.filter, "(&(cn=a)(!(mail=b)))");
}

// A configuration written elsewhere may name its server "10.1.2": the resolver would read that
// as 10.1.0.2, another machine, so the search is not sent.
TEST_F(LdapSearch, AServerThatIsNoStrictAddressIsNotSearched) {
    LdapSearchRequest request = people("smith");
    request.server.m_strServerName = "ldap://10.1.2:389";
    LdapSearchOutcome out = RunLdapSearch(kFake, request);
    EXPECT_FALSE(out.sent);
    EXPECT_EQ(out.message, "The search was not sent: not an IPv4 address: 10.1.2");
    EXPECT_TRUE(g.calls.empty());
}

TEST(DirectoryRecord, PointersOutsideTheBufferOrTextsWithoutTheirZeroGiveEmptyTexts) {
    alignas(void*) char buf[64] = {};
    const char* inside = buf + 3 * sizeof(char*);
    std::memcpy(buf + 3 * sizeof(char*), "ok", 3);
    const char* outside = "elsewhere";
    const char* unterminated = buf + sizeof buf - 2;
    std::memset(buf + sizeof buf - 2, 'x', 2);
    std::memcpy(buf, &inside, sizeof inside);
    std::memcpy(buf + sizeof(char*), &outside, sizeof outside);
    std::memcpy(buf + 2 * sizeof(char*), &unterminated, sizeof unterminated);
    EXPECT_EQ(DecodeDirectoryRecord(buf, sizeof buf, 3), (std::vector<std::string>{"ok", "", ""}));
    EXPECT_EQ(DecodeDirectoryRecord(buf, 8, 3), (std::vector<std::string>{"", "", ""}));  // no room for the pointers
}

TEST(MailAddressBookSource, ChosenElseTheSetting) {
    fakes::MemorySettingsStore settings;
    EXPECT_EQ(MailAddressBookSource(settings), "");
    settings.writeText(REG_KEY_MAIL_CLIENT, REG_VALUE_ADDRESS_BOOK, "/home/u/contacts.vcf");
    EXPECT_EQ(MailAddressBookSource(settings), "/home/u/contacts.vcf");
    EXPECT_EQ(MailAddressBookSource(settings, "/tmp/other.vcf"), "/tmp/other.vcf");
}
