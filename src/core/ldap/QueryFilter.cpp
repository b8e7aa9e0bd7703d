/*
 * Builds the filter text of an LDAP search from what the user typed. PeopleQuery writes a query in
 * the same notation as a typed one, so ConvertQueryToFilter can take either. The conversion reads
 * the query once, keeping finished terms, waiting operators and open parentheses as texts on a
 * stack, and joins what is left at the end.
 */
#include "core/ldap/QueryFilter.h"

#include <vector>

namespace orvane {

namespace {

bool isSpecial(char c) { return c == '(' || c == ')' || c == '&' || c == '|' || c == '!'; }

// The longest run of ordinary characters starting at pos.
std::string termAt(const std::string& s, size_t pos) {
    // Spaces count as ordinary characters and stay in the term. The position may equal the text's
    // length, which gives an empty term, but must not lie beyond it.
    size_t end = pos;
    while (end < s.size() && !isSpecial(s[end]))
        ++end;
    return s.substr(pos, end - pos);
}

QueryFilter refused(std::string why) {
    QueryFilter r;
    r.refusal = std::move(why);
    return r;
}

}  // namespace

QueryFilter ConvertQueryToFilter(const std::string& q) {
    std::vector<std::string> stack;
    size_t i = 0;
    bool stopped = false;
    while (i < q.size() && !stopped) {
        const char c = q[i];
        if (c == '(') {
            if (i + 1 < q.size() && q[i + 1] == '!') {
                ++i;  // the "!" that follows makes its own parentheses
            } else {
                stack.emplace_back("(");
                ++i;
            }
        } else if (c == ')') {
            const size_t k = stack.size();
            if (k < 2)
                return refused("a \")\" in the query closes more than was opened (write a NOT term as !cn=a, "
                               "without parentheses around it)");
            const std::string& below = stack[k - 2];
            if (below == "&" || below == "|") {
                if (k < 4)
                    return refused("a \")\" in the query closes a group that has no term before its operator");
                // Joined before the stack shrinks, because below refers to one of its elements.
                // For "(cn=a&(cn=b))" the last ")" finds "(", "(cn=a)", "&", "(cn=b)" and leaves
                // "(&(cn=a)(cn=b))".
                std::string merged = stack[k - 4] + below + stack[k - 3] + stack[k - 1] + ")";
                stack.resize(k - 4);
                stack.push_back(std::move(merged));
            } else if (stack[k - 1].compare(0, 2, "(!") == 0) {
                if (k < 3)
                    return refused("a \")\" in the query closes more than was opened (write a NOT term as !cn=a, "
                                   "without parentheses around it)");
                std::string merged = stack[k - 3] + stack[k - 2] + stack[k - 1] + ")";
                stack.resize(k - 3);
                stack.push_back(std::move(merged));
            } else {
                // The group is already one finished text with its own parentheses, so just the "("
                // that opened it is removed.
                stack.erase(stack.end() - 2);
            }
            ++i;
        } else if (c == '&' || c == '|') {
            const std::string op(1, c);
            if (i + 1 >= q.size()) {
                stopped = true;
            } else if (q[i + 1] == '(') {
                stack.push_back(op);
                stack.emplace_back("(");
                i += 2;
            } else if (stack.empty()) {
                stopped = true;
            } else {
                // The first character is taken whatever it is, so a "!" after the operator stays
                // with its term: "cn=a&!cn=b" becomes "(&(cn=a)(!cn=b))". The result replaces the
                // top of the stack and is the left side of the next operator.
                const std::string right = q.substr(i + 1, 1) + termAt(q, i + 2);
                stack.back() = "(" + op + stack.back() + "(" + right + "))";
                i += 1 + right.size();
            }
        } else if (c == '!') {
            const std::string term = termAt(q, i + 1);
            const std::string f = "(!" + term + ")";
            if (stack.empty())
                stack.push_back(f);
            else
                stack.back() += f;
            i += 1 + term.size();
        } else {
            const std::string term = termAt(q, i);
            stack.push_back("(" + term + ")");
            i += term.size();
        }
    }
    // Operators that waited for a group are applied here from the left: "cn=a&(cn=b)|(cn=c)"
    // becomes "(|(&(cn=a)(cn=b))(cn=c))".
    while (stack.size() >= 3) {
        std::string merged = "(" + stack[1] + stack[0] + stack[2] + ")";
        stack.erase(stack.begin(), stack.begin() + 3);
        stack.insert(stack.begin(), std::move(merged));
    }
    if (stack.empty())
        return refused("the query makes no filter (it needs a term before its first operator)");
    QueryFilter r;
    if (stack.front().size() > LDAP_FILTER_MAX)
        return refused("the filter of the query is longer than " + std::to_string(LDAP_FILTER_MAX) + " characters");
    r.filter = stack.front();
    return r;
}

// The e-mail text is ignored when a name is given. "ann" gives "cn=*ann*|mail=*ann*"; a lone "*"
// is handled apart so that it does not become "***".
std::optional<std::string> PeopleQuery(const std::string& name, const std::string& email) {
    const std::string& term = name.empty() ? email : name;
    if (term.empty())
        return std::nullopt;
    if (term == "*")
        return std::string("cn=*|mail=*");
    return "cn=*" + term + "*|mail=*" + term + "*";
}

}  // namespace orvane
