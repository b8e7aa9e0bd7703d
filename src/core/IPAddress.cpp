/*
 * Converts between dotted text and a 32-bit address, and tells numeric-looking host texts from
 * names. Strict parsing goes part by part through ParseIPTextPart, and one refused part refuses
 * the whole text. LooksLikeIPText is deliberately looser: it checks only the characters of each
 * part, not its value or the number of parts.
 */
#include "core/IPAddress.h"

#include <cstdio>

namespace orvane {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::optional<uint8_t> ParseIPTextPart(const std::string& text) {
    // At most three digits, so the value below cannot pass 999 and needs no overflow check.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    if (text.size() > 1 && text[0] == '0')
        return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (!isDigit(c))
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

std::optional<uint32_t> ParseIPText(const std::string& text) {
    uint32_t value = 0;
    size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = text.find('.', at);
        const bool last = part == 3;
        // Exactly three dots: the fourth part runs to the end and holds none.
        if (last != (dot == std::string::npos))
            return std::nullopt;
        const size_t end = last ? text.size() : dot;
        const std::optional<uint8_t> octet = ParseIPTextPart(text.substr(at, end - at));
        if (!octet)
            return std::nullopt;
        value = (value << 8) | *octet;
        at = end + 1;
    }
    return value;
}

bool IsIPText(const std::string& text) {
    return ParseIPText(text).has_value();
}

std::string FormatIPText(uint32_t a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}

std::string NotAnIPText(const std::string& text) {
    return "not an IPv4 address: " + text;
}

bool LooksLikeIPText(const std::string& text) {
    if (text.empty() || !isDigit(text[0]))
        return false;
    size_t at = 0;
    // With <=, a text ending in a dot gets one more round with an empty part; after the last part,
    // at is size + 1 and the loop ends.
    while (at <= text.size()) {
        size_t end = text.find('.', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string part = text.substr(at, end - at);
        // An empty part: "1..2" or a trailing dot, still numbers and dots only.
        if (!part.empty()) {
            // The prefix is judged for each part, so "0x7f.1" passes, while "7f.1" fails on its
            // "f" and counts as a host name.
            const bool hex = part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X');
            for (size_t i = hex ? 2 : 0; i < part.size(); ++i)
                if (hex ? !isHexDigit(part[i]) : !isDigit(part[i]))
                    return false;
        }
        at = end + 1;
    }
    return true;
}

}  // namespace orvane
