/*
 * Chooses a language pack for a locale and reads the pack's text form. A locale name becomes a
 * language identifier, the identifier a pack name, and the pack's lines become numbered strings,
 * menu texts and popup texts. Applying a pack overrides only the numbered strings in the table;
 * the menu texts stay in the pack for the caller.
 */
#include "core/app/Language.h"

#include <cctype>
#include <cstdlib>

namespace orvane {

namespace {

struct PackEntry {
    uint16_t languageId;
    const char* pack;
};

// Matched on the whole identifier, sub-language included: 0x0407 gives german, but 0x0807 falls
// through to english.
constexpr PackEntry kPacks[] = {
    {0x0405, "czech"},   {0x0406, "danish"},    {0x0407, "german"},  {0x040B, "finnish"},
    {0x040C, "french"},  {0x040E, "hung"},      {0x0410, "italian"}, {0x0413, "dutch"},
    {0x0414, "norwegian"}, {0x0415, "polish"},  {0x041D, "swedish"}, {0x0816, "portuguese"},
    {0x0C0A, "spanish"},
};

// Primary language identifiers by ISO 639 code, and the sub-languages by country.
struct LocaleEntry {
    const char* language;
    const char* country;  // nullptr: the language without a country (its default sub-language)
    uint16_t languageId;
};

constexpr LocaleEntry kLocales[] = {
    {"cs", nullptr, 0x0405}, {"cs", "CZ", 0x0405},
    {"da", nullptr, 0x0406}, {"da", "DK", 0x0406},
    {"de", nullptr, 0x0407}, {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0C07},
    {"de", "LU", 0x1007},    {"de", "LI", 0x1407},
    {"en", nullptr, 0x0409}, {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09},
    {"en", "CA", 0x1009},    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809},
    {"es", nullptr, 0x0C0A}, {"es", "ES", 0x0C0A}, {"es", "MX", 0x080A}, {"es", "GT", 0x100A},
    {"es", "CR", 0x140A},    {"es", "PA", 0x180A}, {"es", "AR", 0x2C0A}, {"es", "CL", 0x340A},
    {"fi", nullptr, 0x040B}, {"fi", "FI", 0x040B},
    {"fr", nullptr, 0x040C}, {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C},    {"fr", "LU", 0x140C},
    {"hu", nullptr, 0x040E}, {"hu", "HU", 0x040E},
    {"it", nullptr, 0x0410}, {"it", "IT", 0x0410}, {"it", "CH", 0x0810},
    {"nl", nullptr, 0x0413}, {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813},
    {"nb", nullptr, 0x0414}, {"nb", "NO", 0x0414}, {"no", nullptr, 0x0414}, {"no", "NO", 0x0414},
    {"nn", nullptr, 0x0814}, {"nn", "NO", 0x0814},
    {"pl", nullptr, 0x0415}, {"pl", "PL", 0x0415},
    {"pt", nullptr, 0x0416}, {"pt", "BR", 0x0416}, {"pt", "PT", 0x0816},
    {"sv", nullptr, 0x041D}, {"sv", "SE", 0x041D}, {"sv", "FI", 0x081D},
};

constexpr uint16_t kEnglishUS = 0x0409;

std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // An escape other than \n or \t yields the character after the backslash, so a doubled
        // backslash gives one. A single backslash at the end of the text is kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char c = s[++i];
            out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool parseNumber(const std::string& s, uint32_t& value) {
    // Ten digits are enough for 4294967295, and no ten-digit number can overflow the 64-bit sum.
    // The caller's value is set only on success.
    if (s.empty() || s.size() > 10)
        return false;
    uint64_t v = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

bool isPopupPath(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != ':')
            return false;
    return true;
}

}  // namespace

std::string LanguagePackName(uint16_t languageId) {
    for (const PackEntry& p : kPacks)
        if (p.languageId == languageId)
            return p.pack;
    return "english";
}

uint16_t LanguageIdFromLocaleName(const std::string& localeName) {
    // Cuts the encoding and modifier first, so "de_DE.UTF-8@euro" becomes "de_DE" and then "de"
    // and "DE".
    std::string name = localeName.substr(0, localeName.find_first_of(".@"));
    std::string language = name.substr(0, name.find_first_of("_-"));
    // Without a separator the two lengths are equal; taking substr one past the end would throw,
    // hence the test.
    std::string country = language.size() < name.size() ? name.substr(language.size() + 1) : std::string();
    for (char& c : language)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : country)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    uint16_t neutral = 0;
    for (const LocaleEntry& e : kLocales) {
        if (language != e.language)
            continue;
        if (!e.country) {
            // Keeps the low ten bits, the primary language, for a country the table doesn't list:
            // "de_BE" turns 0x0407 into 0x0007. The loop goes on, since an exact country entry may
            // still follow.
            neutral = static_cast<uint16_t>(e.languageId & 0x3FF);
            if (country.empty())
                return e.languageId;
        } else if (country == e.country) {
            return e.languageId;
        }
    }
    // A language with no entry at all, such as "C" or an empty name, ends as US English.
    return neutral ? neutral : kEnglishUS;
}

LanguagePack ParseLanguagePack(const std::string& text, int* skippedLines) {
    LanguagePack pack;
    int skipped = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // After the last line, start goes past text.size(), which ends the loop. A text ending in
        // a line break gives one more, empty line, ignored below.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines and comments are not counted as skipped; only lines that can't be understood
        // are.
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            ++skipped;
            continue;
        }
        // Splitting at the first '=' lets the value contain more of them. Only the value is
        // unescaped.
        const std::string key = line.substr(0, eq), value = unescape(line.substr(eq + 1));
        uint32_t number = 0;
        // The key's form decides the target: "123" is a string, "menu.123" a command's text, and
        // "popup." takes a path of digits, dots and colons. A known prefix with a bad remainder
        // counts as skipped.
        if (parseNumber(key, number)) {
            pack.strings.emplace_back(number, value);
        } else if (key.rfind("menu.", 0) == 0 && parseNumber(key.substr(5), number)) {
            pack.menus.commands[number] = value;
        } else if (key.rfind("popup.", 0) == 0 && isPopupPath(key.substr(6))) {
            pack.menus.popups[key.substr(6)] = value;
        } else {
            ++skipped;
        }
    }
    if (skippedLines)
        *skippedLines = skipped;
    return pack;
}

void ApplyLanguagePack(const LanguagePack& pack, BuiltinStringTable& table) {
    // Overrides are made in file order, and a number given twice is passed on twice.
    for (const auto& s : pack.strings)
        table.override(s.first, s.second);
}

}  // namespace orvane
