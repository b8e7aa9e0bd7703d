/*
 * Checks the rules for entering an LDAP server into the list: how long a password may be, which
 * input is refused, which texts get cut, and whether an entry replaces another or is added. The
 * limits hang on LDAP_TEXT_MAX and, for the password, on whether a sealer is given. An empty name
 * or a password over the bound is a problem, while a long name or account is only cut.
 * PutLdapServer cuts the name of the entry it is given before looking for a match.
 */
#include "core/ldap/LdapServerEntry.h"

#include "TaggedSealer.h"

#include <gtest/gtest.h>

using namespace orvane;

namespace {

using testsupport::TaggedSealer;

LdapServerConfig server(const std::string& name, const std::string& account = {}, size_t password = 0) {
    LdapServerConfig c;
    c.m_strServerName = name;
    c.m_strAccount = account;
    c.m_strPassword = std::string(password, 'p');
    return c;
}

TEST(LdapServerEntry, ThePasswordBoundIsWhatFitsSealedOrAFieldWithoutASealer) {
    TaggedSealer sealer;  // "K1:" before the text, within the field after the mark
    // With a sealer the field has to hold the mark, the 3 characters "K1:" and the password.
    // LDAP_TEXT_MAX is 259, as the last message of the next test shows, so 256 less the length of
    // the mark remains.
    const size_t sealedMost = LDAP_TEXT_MAX - std::string(LDAP_SEALED_PASSWORD_MARK).size() - 3;
    EXPECT_EQ(LdapPasswordMost(&sealer), sealedMost);
    EXPECT_EQ(LdapPasswordMost(nullptr), LDAP_TEXT_MAX);
}

TEST(LdapServerEntry, ChecksANameAndAPasswordThatFits) {
    TaggedSealer sealer;
    const size_t most = LdapPasswordMost(&sealer);
    // Both sides of each password bound are covered: most is accepted and most + 1 refused. The
    // third row breaks both rules and shows that the name is checked first.
    const struct {
        LdapServerConfig given;
        const SecretSealer* sealer;
        std::string problem;  // empty: accepted
    } cases[] = {
        {server("ldap.example.com"), &sealer, ""},
        {server(""), &sealer, "the server name is empty"},
        {server("", "cn=a", most + 1), &sealer, "the server name is empty"},
        {server("h", "cn=a", most), &sealer, ""},
        {server("h", "cn=a", most + 1), &sealer,
         ("the password is too long to be stored protected (at most " + std::to_string(most) + " characters)").c_str()},
        {server("h", "cn=a", LDAP_TEXT_MAX), nullptr, ""},
        {server("h", "cn=a", LDAP_TEXT_MAX + 1), nullptr,
         "the password is too long to be stored protected (at most 259 characters)"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> problem = LdapServerEntryProblem(c.given, c.sealer);
        const std::string what = c.given.m_strServerName + "/" + std::to_string(c.given.m_strPassword.size());
        if (!c.problem.empty())
            EXPECT_EQ(problem.value_or("(accepted)"), c.problem) << what;
        else
            EXPECT_FALSE(problem) << what << ": " << *problem;
    }
}

TEST(LdapServerEntry, NamesTheTextsTheFileWillCut) {
    const std::string full(LDAP_TEXT_MAX, 'x'), over(LDAP_TEXT_MAX + 1, 'x');
    EXPECT_TRUE(LdapServerCutTexts(server(full, full)).empty());
    EXPECT_EQ(LdapServerCutTexts(server(over, "a")), std::vector<std::string>{"server name"});
    EXPECT_EQ(LdapServerCutTexts(server("h", over)), std::vector<std::string>{"account"});
    EXPECT_EQ(LdapServerCutTexts(server(over, over)), (std::vector<std::string>{"server name", "account"}));
}

TEST(LdapServerEntry, ChangesTheFirstServerOfTheNameWholeOrAddsAtTheEnd) {
    std::vector<LdapServerConfig> servers{server("a", "cn=old", 3), server("b"), server("a", "cn=second")};
    // Set only on the old entry, so that a field surviving the change would show.
    servers[0].m_bAllowPlainBind = true;
    servers[0].m_strFaxAttribute = "fax";

    LdapServerConfig changed = server("a", "cn=new");
    LdapServerPut put = PutLdapServer(servers, changed);
    EXPECT_TRUE(put.changed);
    EXPECT_EQ(put.index, 0u);
    ASSERT_EQ(servers.size(), 3u);
    EXPECT_EQ(servers[0].m_strAccount, "cn=new");
    EXPECT_TRUE(servers[0].m_strPassword.empty());  // nothing of the old one stays
    EXPECT_FALSE(servers[0].m_bAllowPlainBind);
    EXPECT_EQ(servers[0].m_strFaxAttribute, "");
    EXPECT_EQ(servers[2].m_strAccount, "cn=second");

    LdapServerConfig added = server("c");
    put = PutLdapServer(servers, added);
    EXPECT_FALSE(put.changed);
    EXPECT_EQ(put.index, 3u);
    ASSERT_EQ(servers.size(), 4u);
    EXPECT_EQ(servers[3].m_strServerName, "c");
}

TEST(LdapServerEntry, ANameTooLongIsCutAndThenMatchesTheServerTheFileKept) {
    const std::string kept(LDAP_TEXT_MAX, 'n');
    std::vector<LdapServerConfig> servers{server(kept)};
    // Not const, because PutLdapServer cuts the name in the caller's object. The cut must come
    // before the comparison: the uncut 263 characters match nothing, and a second entry with the
    // same stored name would be added.
    LdapServerConfig given = server(kept + "tail", "cn=x");
    const LdapServerPut put = PutLdapServer(servers, given);
    EXPECT_EQ(given.m_strServerName, kept);
    EXPECT_TRUE(put.changed);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].m_strServerName, kept);
    EXPECT_EQ(servers[0].m_strAccount, "cn=x");
}

}  // namespace
