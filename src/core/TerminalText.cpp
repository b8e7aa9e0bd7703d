/*
 * One walk over the bytes sorts a text into controls and pieces to keep. Both public functions run
 * it with their own callbacks: the check only notes whether a control turned up, the conversion
 * builds the escaped copy. The conversion runs the check first, so a text without controls comes
 * back unchanged with no second pass, and the two cannot disagree on what a control is.
 */
#include "core/TerminalText.h"

#include <cstdio>

namespace orvane {

namespace {

// The length of a well-formed UTF-8 sequence at s[i] (2 to 4), or 0.
size_t utf8Length(const std::string& s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = b(i);
    size_t n = 0;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    if (n == 0 || i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
    // Overlong forms, surrogates and code points beyond U+10FFFF are not UTF-8.
    if ((c == 0xE0 && b(i + 1) < 0xA0) || (c == 0xED && b(i + 1) > 0x9F) || (c == 0xF0 && b(i + 1) < 0x90) ||
        (c == 0xF4 && b(i + 1) > 0x8F))
        return 0;
    return n;
}

void escape(std::string& out, unsigned code) {
    // Four characters and the closing zero byte fit; the mask holds the code to two hex digits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", code & 0xFFu);
    out += hex;
}

// Walks the text; for each control found calls onControl(code) and returns whether any was.
template <class Keep, class Control> void walk(const std::string& s, Keep keep, Control control) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) {
            control(c);
            ++i;
            continue;
        }
        if (c < 0x80) {
            keep(i, 1);
            ++i;
            continue;
        }
        const size_t n = utf8Length(s, i);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F, so the second byte is the code itself:
        // C2 9B is shown as \x9b.
        if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            control(static_cast<unsigned char>(s[i + 1]));  // U+0080-U+009F
            i += 2;
            continue;
        }
        // Continuation bytes of a valid character never get here, because the walk steps over them
        // with their first byte. A 0x9B inside such a character is therefore kept.
        if (n == 0 && c <= 0x9F) {
            control(c);  // a raw C1 byte
            ++i;
            continue;
        }
        // A stray byte of 0xA0 or more is kept alone and the walk goes on at the next byte, so it
        // advances on malformed text too.
        keep(i, n == 0 ? 1 : n);
        i += n == 0 ? 1 : n;
    }
}

}  // namespace

std::string TerminalText(const std::string& text) {
    if (!HasControlCharacters(text))
        return text;
    std::string out;
    out.reserve(text.size() + 16);
    walk(
        text, [&](size_t at, size_t n) { out.append(text, at, n); }, [&](unsigned code) { escape(out, code); });
    return out;
}

bool HasControlCharacters(const std::string& text) {
    bool any = false;
    walk(
        text, [](size_t, size_t) {}, [&](unsigned) { any = true; });
    return any;
}

}  // namespace orvane
