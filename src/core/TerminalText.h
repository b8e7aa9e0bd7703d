// Texts from devices, files and directories on a terminal: data, never terminal commands. A
// control character in them (C0, DEL, C1) would move the cursor, retitle or recolour the
// terminal, or start a line of its own in a table; it is shown escaped instead.
#pragma once

#include <string>

namespace orvane {

// The text with every C0 control character (line breaks and tabs included), DEL and C1 control
// shown as \xNN: C1 as a raw byte (0x80-0x9f outside a UTF-8 sequence, which 8-bit terminals
// take for a control) and as UTF-8 (U+0080-U+009F, shown as the \xNN of its code). Everything
// else is kept byte for byte, backslashes and text that is not UTF-8 included.
std::string TerminalText(const std::string& text);

// Whether TerminalText would change the text.
bool HasControlCharacters(const std::string& text);

}  // namespace orvane
