/*
 * Pads table cells by terminal width. Cell adds blanks from what DisplayWidth counts, which
 * answers printable ASCII by its byte count and walks other text character by character under a
 * borrowed locale.
 */
#include "TextTable.h"

#include "core/Utf8.h"

#include <clocale>
#include <cwchar>
#include <locale.h>

namespace orvanectl {

namespace {

// wcwidth answers by the thread's locale: C.UTF-8 for the question, whatever the user's is, and
// the thread's own locale again afterwards.
class Utf8Locale {
public:
    // Null where the system has no C.UTF-8: the thread's locale then stays as it is, and
    // DisplayWidth counts one cell per character.
    Utf8Locale() : m_locale(newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
        if (m_locale)
            m_previous = uselocale(m_locale);
    }
    ~Utf8Locale() {
        if (m_locale) {
            // The thread must leave the locale before it is freed.
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
    bool ok() const { return m_locale != static_cast<locale_t>(nullptr); }

private:
    locale_t m_locale;
    locale_t m_previous = static_cast<locale_t>(nullptr);
};

}  // namespace

size_t DisplayWidth(const std::string& text) {
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            ascii = false;
    if (ascii)
        return text.size();
    Utf8Locale utf8;
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t length = orvane::Utf8CharAt(text, i, cp);
        // Stepping one byte past a broken sequence keeps the loop moving.
        if (length == 0) {
            ++width;
            ++i;
            continue;
        }
        i += length;
        const int w = utf8.ok() ? ::wcwidth(static_cast<wchar_t>(cp)) : 1;
        // wcwidth gives -1 for a control character, which must not reach the unsigned sum.
        if (w > 0)
            width += static_cast<size_t>(w);
    }
    return width;
}

std::string Cell(const std::string& text, size_t width) {
    const size_t shown = DisplayWidth(text);
    return shown >= width ? text : text + std::string(width - shown, ' ');
}

}  // namespace orvanectl
