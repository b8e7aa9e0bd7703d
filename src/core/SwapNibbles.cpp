/*
 * Changes a copy byte by byte; the length stays the same.
 */
#include "core/SwapNibbles.h"

namespace orvane {

std::string SwapNibbles(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        // Unsigned, so the right shift brings in zeros: 0x9A becomes 0xA9.
        const auto b = static_cast<unsigned char>(c);
        c = static_cast<char>(static_cast<unsigned char>((b << 4) | (b >> 4)));
    }
    return out;
}

}  // namespace orvane
