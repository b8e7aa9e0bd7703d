/*
 * Fixes how a search query such as cn=a|mail=b becomes a prefix-style LDAP filter, and which
 * queries are refused with a reason. PeopleQuery builds the query text from a name and a mail
 * part, and ConvertQueryToFilter turns such a text into the filter or a refusal. The expected
 * strings include the odd results for unusual input, so they describe the conversion as it
 * behaves, not as a strict grammar would have it.
 */
#include "core/ldap/QueryFilter.h"

#include <gtest/gtest.h>

using orvane::ConvertQueryToFilter;
using orvane::PeopleQuery;

// Operators have no precedence and fold from the left: a|b&c becomes (&(|(a)(b))(c)). After an
// opening parenthesis the rest nests to the right instead, as in cn=a&(mail=b)|fax=c, where fax
// joins mail inside the group. Spaces stay part of the term, a trailing operator is dropped, and
// the second of two operators in a row becomes text of the next term.
TEST(QueryFilter, TheConversionsOfTheSearchWindow) {
    const struct {
        const char* query;
        const char* filter;
    } cases[] = {
        {"cn=*|mail=*", "(|(cn=*)(mail=*))"},
        {"cn=*smith*|mail=*smith*", "(|(cn=*smith*)(mail=*smith*))"},
        {"cn=a", "(cn=a)"},
        {"cn=a&mail=b", "(&(cn=a)(mail=b))"},
        {"cn=a|mail=b|description=c", "(|(|(cn=a)(mail=b))(description=c))"},
        {"cn=a&mail=b|fax=c", "(|(&(cn=a)(mail=b))(fax=c))"},
        {"cn=a|mail=b&fax=c", "(&(|(cn=a)(mail=b))(fax=c))"},
        {"!cn=a", "(!cn=a)"},
        {"cn=a&!mail=b", "(&(cn=a)(!mail=b))"},
        {"!cn=a&!mail=b", "(&(!cn=a)(!mail=b))"},
        {"(cn=a|cn=b)&mail=c", "(&(|(cn=a)(cn=b))(mail=c))"},
        {"cn=a&(mail=b|mail=c)", "(&(cn=a)(|(mail=b)(mail=c)))"},
        {"cn=a&(mail=b)|fax=c", "(&(cn=a)(|(mail=b)(fax=c)))"},
        {"(a|b)&(c|d)&e", "(&(|(a)(b))(&(|(c)(d))(e)))"},
        {"cn=a&mail=b&", "(&(cn=a)(mail=b))"},
        {"cn=a||mail=b", "(|(cn=a)(|mail=b))"},
        {"((cn=a))", "(cn=a)"},
        {"cn=a & mail=b", "(&(cn=a )( mail=b))"},
        {"cn=*a&b*|mail=*a&b*", "(&(|(&(cn=*a)(b*))(mail=*a))(b*))"},
        {"cn=*jo*|mail=*jo*", "(|(cn=*jo*)(mail=*jo*))"},
        {"(cn=a&(mail=b))", "(&(cn=a)(mail=b))"},
    };
    for (const auto& c : cases) {
        const auto r = ConvertQueryToFilter(c.query);
        ASSERT_TRUE(r.filter) << c.query << ": " << r.refusal;
        EXPECT_EQ(*r.filter, c.filter) << c.query;
    }
}

TEST(QueryFilter, QueriesWithoutADefinedFilterAreRefused) {
    const char* const refused[] = {
        "",            // nothing at all
        "&cn=a",       // the scan stops at once: no filter
        "|",           //
        "(!cn=a)",     // the ")" needs an item below the NOT term
        "cn=a)",       // an unbalanced ")"
        ")",           //
        "cn=a&(!mail=b)",  // the group's ")" needs four items
    };
    for (const char* q : refused) {
        const auto r = ConvertQueryToFilter(q);
        EXPECT_FALSE(r.filter) << q << " gave " << r.filter.value_or("");
        EXPECT_FALSE(r.refusal.empty()) << q;
    }
}

TEST(QueryFilter, FiltersAreAtMost256Characters) {
    // "(" + term + ")": a term of 254 characters makes exactly 256.
    const std::string at = "cn=" + std::string(251, 'x');
    ASSERT_TRUE(ConvertQueryToFilter(at).filter);
    EXPECT_EQ(ConvertQueryToFilter(at).filter->size(), 256u);
    // One more character makes 257 with the parentheses; the refusal must mention the limit.
    const auto over = ConvertQueryToFilter(at + "y");
    EXPECT_FALSE(over.filter);
    EXPECT_NE(over.refusal.find("256"), std::string::npos) << over.refusal;
}

TEST(QueryFilter, PeopleQueries) {
    EXPECT_EQ(PeopleQuery("", "jo"), "cn=*jo*|mail=*jo*");
    EXPECT_EQ(PeopleQuery("*", "ignored"), "cn=*|mail=*");
    EXPECT_EQ(PeopleQuery("smith", "jo"), "cn=*smith*|mail=*smith*");  // the name wins
    // An & in the name is not escaped, so the conversion later splits the term there, as the
    // matching case in the table above shows.
    EXPECT_EQ(PeopleQuery("a&b", ""), "cn=*a&b*|mail=*a&b*");
    EXPECT_FALSE(PeopleQuery("", ""));
}
