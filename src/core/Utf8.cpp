/*
 * Decodes UTF-8 one character at a time. The validity check steps through a text by the lengths
 * the decoder returns, and the cut relies on that check before it moves back to a character
 * boundary.
 */
#include "core/Utf8.h"

namespace orvane {

// The caller must keep at below text.size(). On a return of 0, cp may hold a half-built value.
size_t Utf8CharAt(const std::string& text, size_t at, char32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    size_t n = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        n = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // n counts the bytes after the first, so a three-byte character at 4 needs a size of at least
    // 7.
    if (at + n >= text.size())
        return 0;
    for (size_t k = 1; k <= n; ++k) {
        const unsigned char d = static_cast<unsigned char>(text[at + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n + 1;
}

bool IsValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t n = Utf8CharAt(text, i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

size_t Utf8CutLength(const std::string& text, size_t max) {
    if (text.size() <= max)
        return text.size();
    size_t n = max;
    if (!IsValidUtf8(text))
        return n;
    // text[n] is the first byte left out; a continuation byte there means the cut splits a
    // character. For the bytes 61 E2 82 AC and a max of 3, n goes from 3 to 1.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

}  // namespace orvane
