// The built-in English string table and the language-pack overrides laid over it.
#include "core/Services.h"

#include <algorithm>
#include <cstddef>

namespace orvane {

namespace {

struct BuiltinString {
    uint32_t id;
    const char* text;
};

// A plain constant array: no constructor runs, so the texts are usable from any static
// initialiser of another file and cost nothing at start-up.
constexpr BuiltinString kEnglish[] = {
#include "core/EnglishStrings.inc"
};

constexpr bool ascendingAndUnique() {
    for (size_t i = 1; i < sizeof kEnglish / sizeof kEnglish[0]; ++i)
        if (kEnglish[i - 1].id >= kEnglish[i].id)
            return false;
    return true;
}
static_assert(ascendingAndUnique(), "EnglishStrings.inc must list each number once, in ascending order");

const BuiltinString* findBuiltin(uint32_t id) {
    const BuiltinString* end = std::end(kEnglish);
    const BuiltinString* it =
        std::lower_bound(std::begin(kEnglish), end, id, [](const BuiltinString& s, uint32_t v) { return s.id < v; });
    return it != end && it->id == id ? it : nullptr;
}

// The arguments a text takes as a printf format, in order ("s,", "ld,", "*," ...); "%%" takes none.
std::string conversions(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        if (++i >= text.size()) {
            out += '%';  // a lone trailing '%' is malformed: never equal to a well-formed text
            break;
        }
        if (text[i] == '%')
            continue;
        for (; i < text.size() && std::string("-+ #0123456789.*").find(text[i]) != std::string::npos; ++i)
            if (text[i] == '*')
                out += "*,";  // a width or precision taken from the arguments is an argument too
        while (i < text.size() && std::string("hlLqjzt").find(text[i]) != std::string::npos)
            out += text[i++];
        out += i < text.size() ? text[i] : '%';
        out += ',';
    }
    return out;
}

using Override = std::pair<uint32_t, std::string>;

// The first override at or after id (const or not, as the vector is).
template <class Overrides>
auto findOverride(Overrides& overrides, uint32_t id) {
    return std::lower_bound(overrides.begin(), overrides.end(), id,
                            [](const Override& o, uint32_t v) { return o.first < v; });
}

}  // namespace

std::string BuiltinStringTable::text(uint32_t id) const {
    auto o = findOverride(m_overrides, id);
    if (o != m_overrides.end() && o->first == id)
        return o->second;
    const BuiltinString* s = findBuiltin(id);
    return s ? s->text : std::string();
}

bool BuiltinStringTable::has(uint32_t id) const {
    auto o = findOverride(m_overrides, id);
    return (o != m_overrides.end() && o->first == id) || findBuiltin(id) != nullptr;
}

// Texts are used as format strings ("Connecting to %s"), so a language pack's text must
// take the same arguments as the English one; one that does not would make the formatting
// read arguments that were never passed. Such a text is not taken and the English stays.
void BuiltinStringTable::override(uint32_t id, std::string text) {
    const BuiltinString* builtin = findBuiltin(id);
    if (builtin && conversions(text) != conversions(builtin->text))
        return;
    auto pos = findOverride(m_overrides, id);
    if (pos != m_overrides.end() && pos->first == id)
        pos->second = std::move(text);
    else
        m_overrides.insert(pos, Override(id, std::move(text)));
}

std::vector<uint32_t> BuiltinStringTable::builtinIds() {
    std::vector<uint32_t> ids;
    ids.reserve(std::size(kEnglish));
    for (const BuiltinString& s : kEnglish)
        ids.push_back(s.id);
    return ids;
}

std::string FillText(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '%' || format[i + 1] == 's')) {
            if (format[i + 1] == '%')
                out += '%';
            else if (next < args.size())
                out += args[next++];
            ++i;
            continue;
        }
        out += format[i];
    }
    for (; next < args.size(); ++next)
        out += args[next];
    return out;
}

BuiltinStringTable& mutableStrings() {
    static BuiltinStringTable table;
    return table;
}

const StringTable& strings() { return mutableStrings(); }

}  // namespace orvane
