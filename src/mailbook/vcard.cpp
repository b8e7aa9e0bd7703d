/*
 * Parses vCard text into properties and builds a Contact from the ones it knows. ParseVCards cuts
 * the text into logical lines, undoes quoted-printable at once, and leaves base64 and charset to
 * TextValue, which converts to UTF-8 when a value is used. ContactFromVCard then splits and
 * unescapes that text. The order matters: transfer encoding, charset, splitting, unescaping, since
 * a separator or backslash means something only in decoded text. Property and parameter names are
 * stored in upper case, and lookups compare exactly.
 */
#include "vcard.h"

#include <sodium.h>

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace mailbook {

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Physical lines, at CR LF, LF or a lone CR.
std::vector<std::string_view> physicalLines(std::string_view text) {
    // Blank lines are kept as empty views, since ParseVCards ends a base64 value at one. The views
    // point into text, which must outlive them.
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

// RFC 6868: ^n a line break, ^' a double quote, ^^ a caret.
std::string caretDecode(std::string_view s) {
    std::string out;
    // Each escape is consumed as a pair from left to right: "^^n" gives "^n", not a caret and a
    // line break. Other pairs and a final caret stay as written.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '^' && i + 1 < s.size()) {
            const char n = s[i + 1];
            if (n == 'n' || n == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            if (n == '\'') {
                out += '"';
                ++i;
                continue;
            }
            if (n == '^') {
                out += '^';
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Splits at sep outside double quotes.
std::vector<std::string_view> splitOutsideQuotes(std::string_view s, char sep) {
    // At least one part comes back, even for empty input, so parseHead may take parts[0]
    // unchecked. After an unclosed quote the rest is not split.
    std::vector<std::string_view> parts;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        else if (s[i] == sep && !quoted) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

std::string unquote(std::string_view s) {
    // The quotes go before the caret decoding, so that a quote written as ^' stays in the value.
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return caretDecode(s);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string decodeQuotedPrintable(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // "=41" has the digits 4 and 1, and 4 * 16 + 1 = 65 is "A". An "=" without two hex digits
        // after it is copied as it is.
        if (s[i] == '=' && i + 2 < s.size()) {
            const int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool isEncodingWord(const std::string& u) {
    return u == "QUOTED-PRINTABLE" || u == "BASE64" || u == "8BIT" || u == "7BIT" || u == "B";
}

// The position of the ":" that ends the name and parameters, outside double quotes.
size_t valueColon(std::string_view line) {
    // In NOTE;X="a:b":text the first colon is inside quotes, so the second one ends the head.
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted)
            return i;
    }
    return std::string_view::npos;
}

bool parseHead(std::string_view head, VCardProperty& p) {
    std::vector<std::string_view> parts = splitOutsideQuotes(head, ';');
    std::string_view name = trim(parts[0]);
    const size_t dot = name.find('.');
    // "item1.EMAIL" gives the group "item1" and the name "EMAIL".
    if (dot != std::string_view::npos) {
        p.group = std::string(name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    if (name.empty())
        return false;
    p.name = upper(name);
    for (size_t i = 1; i < parts.size(); ++i) {
        std::string_view part = trim(parts[i]);
        if (part.empty())
            continue;
        const size_t eq = part.find('=');
        std::string pname;
        std::vector<std::string> values;
        if (eq == std::string_view::npos) {
            // A parameter without "=", as vCard 2.1 allows, is filed by its word: an encoding goes
            // under ENCODING, anything else under TYPE.
            const std::string u = upper(part);
            pname = isEncodingWord(u) ? "ENCODING" : "TYPE";
            values.push_back(std::string(part));
        } else {
            pname = upper(trim(part.substr(0, eq)));
            for (std::string_view v : splitOutsideQuotes(part.substr(eq + 1), ','))
                values.push_back(unquote(v));
        }
        // Repeated parameters share one entry: TYPE=work;TYPE=fax ends as TYPE with both values,
        // so param() finds them together.
        auto it = std::find_if(p.params.begin(), p.params.end(), [&](const auto& e) { return e.first == pname; });
        if (it == p.params.end())
            p.params.emplace_back(pname, std::move(values));
        else
            it->second.insert(it->second.end(), values.begin(), values.end());
    }
    return true;
}

bool hasEncoding(const VCardProperty& p, std::initializer_list<const char*> words) {
    const std::vector<std::string>* enc = p.param("ENCODING");
    if (!enc)
        return false;
    return std::any_of(enc->begin(), enc->end(), [&](const std::string& v) {
        const std::string u = upper(trim(v));
        return std::any_of(words.begin(), words.end(), [&](const char* w) { return u == w; });
    });
}

bool isQuotedPrintable(const VCardProperty& p) {
    return hasEncoding(p, {"QUOTED-PRINTABLE"});
}
bool isBase64(const VCardProperty& p) {
    return hasEncoding(p, {"B", "BASE64"});
}

// Base64 as writers leave it: line breaks and blanks inside, with or without its padding. A
// value that is no base64 stays as it was written.
std::string decodeBase64(const std::string& text) {
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            compact += c;
    // The variant chosen below refuses padding, so removing it lets both written forms through.
    while (!compact.empty() && compact.back() == '=')
        compact.pop_back();
    // Four characters make 3 bytes and a rest of up to 3 makes at most 2, so the extra 3 suffice:
    // 6 characters get room for 6 bytes and need 4.
    std::string out(compact.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(&out[0]), out.size(), compact.data(), compact.size(),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
        return text;
    out.resize(length);
    return out;
}

// The bytes in UTF-8 through iconv; false when iconv does not know the charset. A byte that is
// no character of the charset, and an incomplete one at the end, become U+FFFD; clean tells
// whether there was none.
bool convertToUtf8(const std::string& bytes, const std::string& charset, std::string& out, bool* clean = nullptr) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    out.reserve(bytes.size() * 2);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char chunk[1024];
    while (inLeft > 0) {
        char* to = chunk;
        size_t toLeft = sizeof chunk;
        const size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
        out.append(chunk, static_cast<size_t>(to - chunk));
        if (rc != static_cast<size_t>(-1))
            continue;
        // Only the chunk was full; in and inLeft already point past what was converted, so the
        // loop carries on from there.
        if (errno == E2BIG)
            continue;
        // EILSEQ, EINVAL: one byte is replaced and the conversion goes on after it.
        if (clean)
            *clean = false;
        out += "\xEF\xBF\xBD";
        // iconv leaves in at the start of the bad sequence, so stepping one byte makes progress
        // each time, and the call below resets the converter's state.
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* to = chunk;
    size_t toLeft = sizeof chunk;
    iconv(cd, nullptr, nullptr, &to, &toLeft);
    out.append(chunk, static_cast<size_t>(to - chunk));
    iconv_close(cd);
    return true;
}

// True when the bytes are valid UTF-8 (iconv's own check: no overlong forms, no surrogates).
bool validUtf8(const std::string& bytes) {
    // Converting UTF-8 to itself finds any invalid byte; clean must start as true, since the
    // conversion only ever clears it.
    std::string out;
    bool clean = true;
    return convertToUtf8(bytes, "UTF-8", out, &clean) && clean;
}

bool isUtf8Name(const std::string& charset) {
    const std::string u = upper(trim(charset));
    return u == "UTF-8" || u == "UTF8";
}

std::string joinNonEmpty(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& s : parts) {
        if (s.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += s;
    }
    return out;
}

// Returns 1 to 100, or 0 for a missing or unusable PREF. Three digits at most keep atoi from
// overflowing, and "101" is turned into 0 by the range test.
int prefOf(const VCardProperty& p) {
    const std::vector<std::string>* pref = p.param("PREF");
    if (!pref || pref->empty())
        return 0;
    const std::string& v = pref->front();
    if (v.empty() || v.size() > 3 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int n = std::atoi(v.c_str());
    return n >= 1 && n <= 100 ? n : 0;
}

std::string stripTelScheme(std::string value) {
    if (value.size() >= 4 && lower(value.substr(0, 4)) == "tel:")
        value.erase(0, 4);
    return value;
}

}  // namespace

// Chooses the charset in steps: a named one other than UTF-8 that iconv knows, then UTF-8 if the
// bytes are valid, then Windows-1252. A lone byte 0xE9 without CHARSET is no valid UTF-8 and so
// becomes é. If iconv lacks that last charset as well, the bytes come back as they are.
std::string TextValue(const VCardProperty& p) {
    const std::string bytes = isBase64(p) ? decodeBase64(p.value) : p.value;
    const std::vector<std::string>* charset = p.param("CHARSET");
    std::string out;
    if (charset && !charset->empty() && !isUtf8Name(charset->front()) &&
        convertToUtf8(bytes, std::string(trim(charset->front())), out))
        return out;
    if (validUtf8(bytes))
        return bytes;
    if (convertToUtf8(bytes, "WINDOWS-1252", out))
        return out;
    return bytes;
}

// The name must be given in upper case, as parseHead stores it; the pointer refers into params and
// may dangle once that changes.
const std::vector<std::string>* VCardProperty::param(const std::string& upperName) const {
    for (const auto& e : params)
        if (e.first == upperName)
            return &e.second;
    return nullptr;
}

// parseHead keeps a quoted list such as TYPE="work,fax" as one value, because its comma is inside
// quotes; it is split here, giving "work" and "fax" in lower case.
std::vector<std::string> VCardProperty::types() const {
    std::vector<std::string> out;
    if (const std::vector<std::string>* t = param("TYPE"))
        for (const std::string& v : *t)
            for (std::string_view one : splitOutsideQuotes(v, ','))
                if (!trim(one).empty())
                    out.push_back(lower(trim(one)));
    return out;
}

const VCardProperty* VCard::first(const std::string& upperName) const {
    for (const VCardProperty& p : properties)
        if (p.name == upperName)
            return &p;
    return nullptr;
}

std::vector<VCard> ParseVCards(std::string_view text) {
    // A byte order mark left in place would become part of the first name, and that BEGIN would
    // not be recognised.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::vector<std::string_view> lines = physicalLines(text);
    std::vector<VCard> cards;
    VCard current;
    // Counts open BEGIN:VCARD lines. A card inside another takes it to 2, and only properties at
    // depth 1 are stored, so inner cards are passed over.
    int depth = 0;
    size_t i = 0;
    while (i < lines.size()) {
        // One logical line: the physical line and every following line that begins with a
        // space or a tab, without that one character.
        std::string line(lines[i++]);
        while (i < lines.size() && !lines[i].empty() && (lines[i][0] == ' ' || lines[i][0] == '\t'))
            line.append(lines[i++].substr(1));
        const size_t colon = valueColon(line);
        if (colon == std::string::npos)
            continue;
        VCardProperty p;
        if (!parseHead(std::string_view(line).substr(0, colon), p))
            continue;
        p.value = line.substr(colon + 1);
        if (isQuotedPrintable(p)) {
            // A 2.1 soft line break: "=" at the end joins the next line as it stands.
            while (!p.value.empty() && p.value.back() == '=' && i < lines.size()) {
                p.value.pop_back();
                p.value.append(lines[i++]);
            }
            // Decoded after the lines are joined: "caf=C3=" and "=A9" first become "caf=C3=A9".
            // Decoding earlier could turn a written "=3D" into an "=" that looks like a soft
            // break.
            p.value = decodeQuotedPrintable(p.value);
        } else if (isBase64(p)) {
            // vCard 2.1 continues a base64 value on the lines that follow, indented or not,
            // up to a blank line; a line with a ":" is the next property.
            while (i < lines.size() && !lines[i].empty() && lines[i].find(':') == std::string_view::npos)
                p.value.append(lines[i++]);
            if (i < lines.size() && lines[i].empty())
                ++i;
        }
        if (p.name == "BEGIN" && upper(trim(p.value)) == "VCARD") {
            if (depth == 0)
                current = VCard();
            ++depth;
            continue;
        }
        if (p.name == "END" && upper(trim(p.value)) == "VCARD") {
            if (depth > 0 && --depth == 0)
                cards.push_back(std::move(current));
            continue;
        }
        if (depth == 1)
            current.properties.push_back(std::move(p));
    }
    // A last card without its END is kept with what was read.
    if (depth > 0)
        cards.push_back(std::move(current));
    return cards;
}

std::string UnescapeText(std::string_view raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // The pair is taken together, so in \\n the first backslash escapes the second and the n
        // stays a letter. Unknown pairs keep their backslash, and a single one at the end stays
        // too.
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            const char n = raw[++i];
            if (n == 'n' || n == 'N')
                out += '\n';
            else if (n == '\\' || n == ',' || n == ';' || n == ':')
                out += n;
            else {
                out += '\\';
                out += n;
            }
            continue;
        }
        out += raw[i];
    }
    return out;
}

std::vector<std::string> SplitStructured(std::string_view raw) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Skips the escaped character, so Doe\;Roe;Ann splits into "Doe;Roe" and "Ann". Parts are
        // unescaped only after the split; earlier, the two kinds of semicolon would look alike.
        if (raw[i] == '\\') {
            ++i;
            continue;
        }
        if (raw[i] == ';') {
            parts.push_back(UnescapeText(raw.substr(start, i - start)));
            start = i + 1;
        }
    }
    // The last part is added even when empty, so the result has at least one element and callers
    // may read the first.
    parts.push_back(UnescapeText(raw.substr(std::min(start, raw.size()))));
    return parts;
}

bool ContactFromVCard(const VCard& card, Contact& contact) {
    // A group is refused before contact is touched, so the caller's object keeps its old content
    // then.
    for (const char* kindName : {"KIND", "X-ADDRESSBOOKSERVER-KIND"})
        if (const VCardProperty* kind = card.first(kindName))
            if (lower(trim(TextValue(*kind))) == "group")
                return false;
    contact = Contact();
    if (const VCardProperty* fn = card.first("FN"))
        contact.name = std::string(trim(UnescapeText(TextValue(*fn))));
    if (contact.name.empty()) {
        if (const VCardProperty* n = card.first("N")) {
            std::vector<std::string> c = SplitStructured(TextValue(*n));
            // Pads a short N to five parts, or cuts a long one, so that the indexes below are
            // valid.
            c.resize(5);
            for (std::string& s : c)
                std::replace(s.begin(), s.end(), ',', ' ');
            // N holds family, given, additional, prefix and suffix in that order;
            // "Doe;Jane;Ann;Dr.;" becomes "Dr. Jane Ann Doe".
            contact.name = joinNonEmpty({c[3], c[1], c[2], c[0], c[4]});
        }
    }
    if (const VCardProperty* org = card.first("ORG")) {
        const std::vector<std::string> orgParts = SplitStructured(TextValue(*org));
        contact.organisation = std::string(trim(orgParts[0]));
        if (orgParts.size() > 1)
            contact.department = orgParts[1];
    }
    if (const VCardProperty* nick = card.first("NICKNAME")) {
        // A list of nicknames: the first.
        const std::string all = TextValue(*nick);
        size_t comma = 0;
        // A comma after a backslash belongs to the nickname, so the search moves on; npos at the
        // end makes substr take the whole text.
        while ((comma = all.find(',', comma)) != std::string::npos && comma > 0 && all[comma - 1] == '\\')
            ++comma;
        contact.nickname = std::string(trim(UnescapeText(all.substr(0, comma))));
    }

    const VCardProperty* fax = nullptr;
    int faxPref = 0;
    for (const VCardProperty& p : card.properties) {
        if (p.name == "EMAIL") {
            EmailAddress a;
            a.value = std::string(trim(UnescapeText(TextValue(p))));
            if (a.value.empty())
                continue;
            a.types = p.types();
            a.pref = prefOf(p);
            contact.emails.push_back(std::move(a));
        } else if (p.name == "TEL") {
            const std::vector<std::string> types = p.types();
            if (std::find(types.begin(), types.end(), "fax") == types.end() || trim(p.value).empty())
                continue;
            // A lower number is preferred: PREF=1 gives 1, the older type "pref" 100 and no mark
            // 101. Since the test below is strict, the first of equals stays.
            const int pref = prefOf(p) ? prefOf(p)
                                       : (std::find(types.begin(), types.end(), "pref") != types.end() ? 100 : 101);
            if (!fax || pref < faxPref) {
                fax = &p;
                faxPref = pref;
            }
        } else if (p.name == "NOTE" && contact.note.empty()) {
            contact.note = UnescapeText(TextValue(p));
        }
    }
    if (fax)
        contact.fax = stripTelScheme(std::string(trim(UnescapeText(TextValue(*fax)))));
    return true;
}

}  // namespace mailbook
