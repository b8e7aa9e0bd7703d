// Table columns as a terminal shows them: padded by the cells a text takes, not by its bytes,
// so that a Cyrillic, Greek or CJK name keeps the next column in line. Nothing is cut.
#pragma once

#include <cstddef>
#include <string>

namespace orvanectl {

// The terminal cells a UTF-8 text takes (wcwidth in a UTF-8 locale): two for a wide East Asian
// character, none for a combining mark or a control character, one for any other character
// and for each byte that is no part of a UTF-8 character (a terminal shows it as one).
size_t DisplayWidth(const std::string& text);

// The text followed by blanks up to width cells; a wider text stays whole.
std::string Cell(const std::string& text, size_t width);

}  // namespace orvanectl
