// A reader of vCard files (RFC 6350 vCard 4.0, RFC 2426 vCard 3.0, and the vCard 2.1 that
// older phones still export): line unfolding, quoted-printable values of 2.1, parameters with
// quoted and RFC 6868 caret-escaped values, value escapes, structured values, base64 text values
// (ENCODING=b, ENCODING=BASE64) and the CHARSET parameter of 2.1. Any bytes give a result: lines
// that do not parse are skipped.
#pragma once

#include "contacts.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mailbook {

struct VCardProperty {
    std::string group;  // the part before "." of "item1.EMAIL"; may be empty
    std::string name;   // upper case
    // Parameter names in upper case with their values (quotes and caret escapes removed, lists
    // split at commas). A vCard 2.1 parameter without "=" is a TYPE value, or an ENCODING or
    // CHARSET when it names one.
    std::vector<std::pair<std::string, std::vector<std::string>>> params;
    std::string value;  // raw: unfolded, quoted-printable decoded, escapes still in place

    const std::vector<std::string>* param(const std::string& upperName) const;
    // TYPE values in lower case.
    std::vector<std::string> types() const;
};

struct VCard {
    std::vector<VCardProperty> properties;
    const VCardProperty* first(const std::string& upperName) const;
};

// Every vCard of the text, in order. Properties outside BEGIN:VCARD ... END:VCARD are ignored;
// nested cards (a 2.1 AGENT) are skipped; a card without its END at the end of the text counts.
std::vector<VCard> ParseVCards(std::string_view text);

// The value of a text property in UTF-8, escapes still in place: base64 decoded when the
// property says so, then converted from its CHARSET (iconv). Without a CHARSET, or with one
// that is unknown, a value that is valid UTF-8 stays as it is and any other is read as
// Windows-1252, the code page that writers without a CHARSET used; bytes that have no
// character in their charset become U+FFFD.
std::string TextValue(const VCardProperty& p);

// A text value with its escapes resolved: \n and \N a line break, \\ \, \; \: the character.
std::string UnescapeText(std::string_view raw);
// The components of a structured value (N, ORG, ADR), split at unescaped ";" and unescaped.
std::vector<std::string> SplitStructured(std::string_view raw);

// The contact of a card; false for a group card (KIND:group), which is no addressee. The name
// is FN, else made of N; the organisation and nickname are kept for NameFallback.
bool ContactFromVCard(const VCard& card, Contact& contact);

}  // namespace mailbook
