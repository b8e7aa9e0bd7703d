// IPv4 address texts: the one parser every front end, the device list, the session and the
// directory inputs use. An address is four decimal parts 0 to 255 separated by ".", without
// leading zeros, blanks or anything else, so that each address has exactly one text: the one
// FormatIPText writes and the device list compares. Texts the C library would also read
// ("1.2.3" as 1.2.0.3, "127.060.0.1" with an octal part) are refused, never read as another
// device's address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// One part of an address: 1 to 3 decimal digits, no leading zero ("0" itself is a part), at
// most 255.
std::optional<uint8_t> ParseIPTextPart(const std::string& text);
// Dotted-decimal text to a 32-bit address, first part in the high byte. Nothing for any other
// text (an empty one too).
std::optional<uint32_t> ParseIPText(const std::string& text);
// True when ParseIPText takes the text.
bool IsIPText(const std::string& text);
// "%u.%u.%u.%u", first part from the high byte.
std::string FormatIPText(uint32_t address);
// "not an IPv4 address: <text>", the message every front end gives for a refused text.
std::string NotAnIPText(const std::string& text);

// True for a text a resolver would take as a numeric IPv4 address in one of the C library's
// forms (parts in decimal, octal or hexadecimal, one to four of them: "1.2.3", "0x7f.1",
// "127.060.0.1") or that is made of numbers and dots only ("1.2.3.4.5"). A host field holding
// such a text names an address, so it must be a strict one; other texts are host names.
bool LooksLikeIPText(const std::string& text);

}  // namespace orvane
