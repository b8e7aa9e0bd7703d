// UTF-8 as the texts of files, directories and devices hold it on this system.
#pragma once

#include <cstddef>
#include <string>

namespace orvane {

// The length in bytes of the UTF-8 character at text[at] (1 to 4), or 0 when the bytes there
// are no valid UTF-8 character (overlong forms and surrogates included); cp gets the character.
size_t Utf8CharAt(const std::string& text, size_t at, char32_t& cp);

// True when every byte of the text belongs to a valid UTF-8 character.
bool IsValidUtf8(const std::string& text);

// Where a text cut to at most `max` bytes ends: `max`, or less when that would split a UTF-8
// character of a text that is valid UTF-8 (a text of other bytes is cut where it is).
size_t Utf8CutLength(const std::string& text, size_t max);

}  // namespace orvane
