// The query texts of the LDAP search window and the search filters made from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The longest filter a search sends.
constexpr size_t LDAP_FILTER_MAX = 256;

struct QueryFilter {
    std::optional<std::string> filter;  // nothing: the query is refused
    std::string refusal;                // why, when refused
};

// Converts a query of terms joined by "&", "|", "!" and parentheses into a search filter, in
// one pass from left to right with a stack of texts:
//  - "&" and "|" join the term before them with the one after, from the left, with no
//    precedence; followed by "(" the operator waits for the group to close (or the end);
//  - "!" applies to the single term after it, written "(!(term))";
//  - a trailing operator is ignored, and the scan stops at an operator with nothing before it.
// A term is "attribute=value" (or ~=, >=, <=). In its value "*" is a wildcard, and parentheses
// that open and close inside the value are its own ("cn=(Sales)"); a backslash before one of
// ( ) & | ! * \ makes it a plain character. The value's characters that mean something to LDAP
// are sent escaped as RFC 4515 says: ( ) \ NUL and a plain * as \28 \29 \5c \00 \2a.
// A query that leaves no filter, a ")" that closes more than the stack holds (as in "(!cn=a)"),
// and a filter longer than 256 characters are refused: nothing may be sent with them.
QueryFilter ConvertQueryToFilter(const std::string& query);

// A text as a query's plain characters: a backslash before each special character, "*" and
// backslash.
std::string QueryLiteral(const std::string& text);

// The query of the People tab: the name, else the e-mail text, searched in cn and mail between
// the search's own wildcards; the text itself is plain (QueryLiteral), so "Star*", "Back\slash"
// and "(Sales)" find what they say. The text "*" alone finds everyone. Nothing when both are
// empty (message 61533).
std::optional<std::string> PeopleQuery(const std::string& name, const std::string& email);

constexpr uint32_t MSG_QUERY_EMPTY = 61533;  // "Query string cannot be empty."

}  // namespace orvane
