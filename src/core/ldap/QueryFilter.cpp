#include "core/ldap/QueryFilter.h"

#include <vector>

namespace orvane {

namespace {

bool isSpecial(char c) { return c == '(' || c == ')' || c == '&' || c == '|' || c == '!'; }

// The characters a backslash makes literal in a query.
bool isQueryEscapable(char c) {
    return isSpecial(c) || c == '*' || c == '\\';
}

// A character of a value as RFC 4515 writes it in a filter.
std::string valueChar(char c) {
    switch (c) {
    case '*': return "\\2a";
    case '(': return "\\28";
    case ')': return "\\29";
    case '\\': return "\\5c";
    case '\0': return "\\00";
    default: return std::string(1, c);
    }
}

struct Term {
    size_t end = 0;      // where the scan goes on
    std::string filter;  // the term as the filter writes it
};

// The term that starts at pos: the longest run of ordinary characters. After the term's first
// "=" its value begins, and in a value parentheses that open and close inside it are the
// value's own characters ("cn=(Sales)"), "&", "|" and "!" included between them. A backslash
// makes the next special character, "*" or backslash its plain character; any other backslash is
// one. The value's "*" stays a wildcard; its other characters that mean something in a filter
// are escaped as RFC 4515 says.
Term termAt(const std::string& s, size_t pos) {
    Term t;
    bool inValue = false;
    int depth = 0;
    size_t i = pos;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            const bool escapes = i + 1 < s.size() && isQueryEscapable(s[i + 1]);
            const char plain = escapes ? s[i + 1] : c;
            t.filter += inValue ? valueChar(plain) : std::string(1, plain);
            i += escapes ? 2 : 1;
            continue;
        }
        if (inValue && c == '(' && s.find(')', i + 1) != std::string::npos) {
            ++depth;
            t.filter += valueChar(c);
        } else if (inValue && c == ')' && depth > 0) {
            --depth;
            t.filter += valueChar(c);
        } else if (isSpecial(c) && depth == 0) {
            break;
        } else if (inValue && c != '*') {
            t.filter += valueChar(c);
        } else {
            t.filter += c;
            if (c == '=')
                inValue = true;
        }
        ++i;
    }
    t.end = i;
    return t;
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
                // The character after the operator belongs to the term whatever it is.
                std::string right;
                Term term;
                if (q[i + 1] == '!') {
                    term = termAt(q, i + 2);
                    right = "!(" + term.filter + ")";
                } else if (isSpecial(q[i + 1])) {
                    term = termAt(q, i + 2);
                    right = q.substr(i + 1, 1) + term.filter;
                } else {
                    term = termAt(q, i + 1);
                    right = term.filter;
                }
                stack.back() = "(" + op + stack.back() + "(" + right + "))";
                i = term.end;
            }
        } else if (c == '!') {
            // The standard form "(!(cn=a))": "(!cn=a)" is a filter error for LDAP servers.
            const Term term = termAt(q, i + 1);
            const std::string f = "(!(" + term.filter + "))";
            if (stack.empty())
                stack.push_back(f);
            else
                stack.back() += f;
            i = term.end;
        } else {
            const Term term = termAt(q, i);
            stack.push_back("(" + term.filter + ")");
            i = term.end;
        }
    }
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

std::string QueryLiteral(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (isQueryEscapable(c))
            out += '\\';
        out += c;
    }
    return out;
}

std::optional<std::string> PeopleQuery(const std::string& name, const std::string& email) {
    const std::string& term = name.empty() ? email : name;
    if (term.empty())
        return std::nullopt;
    if (term == "*")
        return std::string("cn=*|mail=*");
    const std::string literal = QueryLiteral(term);
    return "cn=*" + literal + "*|mail=*" + literal + "*";
}

}  // namespace orvane
