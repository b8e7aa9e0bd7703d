#include "core/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

using orvane::HasControlCharacters;
using orvane::TerminalText;

TEST(TerminalText, ControlsAreShownEscapedAndEverythingElseStays) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"Floor 1", "Floor 1"},
        {"", ""},
        {"\x1b]0;PWNED\x07\x1b[31m", "\\x1b]0;PWNED\\x07\\x1b[31m"},
        {"Lobby\r\nFAKE", "Lobby\\x0d\\x0aFAKE"},
        {"a\tb\x7f", "a\\x09b\\x7f"},
        {std::string("nul\0in", 6), "nul\\x00in"},
        {"csi \x9b"
         "31m",
         "csi \\x9b31m"},  // a raw C1 byte, a control to 8-bit terminals
        {"utf-8 c1 \xc2\x9b"
         "31m",
         "utf-8 c1 \\x9b31m"},  // U+009B written as UTF-8
        {"\xc2\x85", "\\x85"},
        {"J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80", "J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80"},  // kept
        {"Latin-1 J\xfcrgen \xa0", "Latin-1 J\xfcrgen \xa0"},  // not UTF-8, no control: kept
        {"\xe2\x82", "\xe2\\x82"},  // a cut sequence: its lone byte 0x82 is a C1 control to 8-bit terminals
        {"back\\slash \\x1b", "back\\slash \\x1b"},
        {"\xc2", "\xc2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalText(c.in), c.out) << c.in;
        EXPECT_EQ(HasControlCharacters(c.in), c.in != c.out) << c.in;
        EXPECT_EQ(TerminalText(TerminalText(c.in)), TerminalText(c.in)) << "escaping twice changes nothing";
    }
}
