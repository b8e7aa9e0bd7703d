#include "core/ldap/QueryFilter.h"

#include <gtest/gtest.h>

using orvane::ConvertQueryToFilter;
using orvane::PeopleQuery;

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
        {"!cn=a", "(!(cn=a))"},  // the standard form, which servers accept
        {"cn=a&!mail=b", "(&(cn=a)(!(mail=b)))"},
        {"!cn=a&!mail=b", "(&(!(cn=a))(!(mail=b)))"},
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
    const auto over = ConvertQueryToFilter(at + "y");
    EXPECT_FALSE(over.filter);
    EXPECT_NE(over.refusal.find("256"), std::string::npos) << over.refusal;
}

TEST(QueryFilter, PeopleQueries) {
    EXPECT_EQ(PeopleQuery("", "jo"), "cn=*jo*|mail=*jo*");
    EXPECT_EQ(PeopleQuery("*", "ignored"), "cn=*|mail=*");
    EXPECT_EQ(PeopleQuery("smith", "jo"), "cn=*smith*|mail=*smith*");  // the name wins
    EXPECT_EQ(PeopleQuery("a&b", ""), "cn=*a\\&b*|mail=*a\\&b*");
    EXPECT_FALSE(PeopleQuery("", ""));
}

// What people type in the People tab is a plain text between the search's own wildcards.
TEST(QueryFilter, PeopleTextsAreEscapedAsRfc4515Says) {
    const struct {
        const char* text;
        const char* filter;
    } cases[] = {
        {"smith", "(|(cn=*smith*)(mail=*smith*))"},
        {"*", "(|(cn=*)(mail=*))"},
        {"Star*", "(|(cn=*Star\\2a*)(mail=*Star\\2a*))"},
        {"Back\\slash", "(|(cn=*Back\\5cslash*)(mail=*Back\\5cslash*))"},
        {"(Sales)", "(|(cn=*\\28Sales\\29*)(mail=*\\28Sales\\29*))"},
        {"a&b", "(|(cn=*a&b*)(mail=*a&b*))"},
        {"x|y!", "(|(cn=*x|y!*)(mail=*x|y!*))"},
        {"**", "(|(cn=*\\2a\\2a*)(mail=*\\2a\\2a*))"},
        {")(", "(|(cn=*\\29\\28*)(mail=*\\29\\28*))"},
        {"J\xC3\xBCrgen", "(|(cn=*J\xC3\xBCrgen*)(mail=*J\xC3\xBCrgen*))"},
    };
    for (const auto& c : cases) {
        const auto r = ConvertQueryToFilter(*PeopleQuery(c.text, ""));
        ASSERT_TRUE(r.filter) << c.text << ": " << r.refusal;
        EXPECT_EQ(*r.filter, c.filter) << c.text;
    }
}

// Advanced terms: the value's wildcards stay, its other characters are escaped, parentheses
// inside a value are the value's, and a backslash makes a special character plain.
TEST(QueryFilter, AdvancedValuesAreEscaped) {
    const struct {
        const char* query;
        const char* filter;
    } cases[] = {
        {"cn=(Sales)", "(cn=\\28Sales\\29)"},
        {"cn=Sales (EU)|cn=x", "(|(cn=Sales \\28EU\\29)(cn=x))"},
        {"(cn=(Sales)|mail=a*)&description=b", "(&(|(cn=\\28Sales\\29)(mail=a*))(description=b))"},
        {"cn=(R&D)", "(cn=\\28R&D\\29)"},
        {"cn=Back\\slash", "(cn=Back\\5cslash)"},
        {"cn=Star\\*", "(cn=Star\\2a)"},
        {"cn=*a\\&b*", "(cn=*a&b*)"},
        {"!cn=(x)", "(!(cn=\\28x\\29))"},
        {"cn=a&mail=\\(b", "(&(cn=a)(mail=\\28b))"},
        {"cn=a(", "(cn=a)"},     // no ")" to close it: the "(" opens a group, as before
        {"(a|b)", "(|(a)(b))"},  // terms without "=" stay as written
    };
    for (const auto& c : cases) {
        const auto r = ConvertQueryToFilter(c.query);
        ASSERT_TRUE(r.filter) << c.query << ": " << r.refusal;
        EXPECT_EQ(*r.filter, c.filter) << c.query;
    }
}
