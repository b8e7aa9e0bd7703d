#include "core/discovery/NetworkSetting.h"

#include <cctype>
#include <cstdio>

namespace orvane {

uint32_t AddressFromBytes(const uint8_t* b) {
    // Widened before shifting, since a first byte of 128 or more would not fit a signed int after
    // a shift by 24. b must hold four bytes.
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | b[3];
}

void AddressToBytes(uint32_t a, uint8_t* b) {
    b[0] = static_cast<uint8_t>(a >> 24);
    b[1] = static_cast<uint8_t>(a >> 16);
    b[2] = static_cast<uint8_t>(a >> 8);
    b[3] = static_cast<uint8_t>(a);
}

std::string FormatMacText(const std::array<uint8_t, 6>& m) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return text;
}

std::optional<std::array<uint8_t, 6>> ParseMacText(const std::string& text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::array<uint8_t, 6> mac{};
    size_t at = 0;
    char separator = 0;
    for (size_t i = 0; i < 6; ++i) {
        // The gap after the first byte sets the style for the rest: "00:11:22:33:44:55" and
        // "001122334455" both pass, while "00:11-22" fails on the changed separator and "0011:22"
        // because separator is still 0.
        if (i > 0 && at < text.size() && (text[at] == ' ' || text[at] == ':' || text[at] == '-')) {
            if (i == 1)
                separator = text[at];
            else if (text[at] != separator)
                return std::nullopt;
            ++at;
        } else if (i > 1 && separator != 0) {
            return std::nullopt;
        }
        if (at + 2 > text.size() || hex(text[at]) < 0 || hex(text[at + 1]) < 0)
            return std::nullopt;
        mac[i] = static_cast<uint8_t>(hex(text[at]) * 16 + hex(text[at + 1]));
        at += 2;
    }
    if (at != text.size())
        return std::nullopt;
    return mac;
}

uint32_t CheckNetworkSetting(const NetworkSetting& s) {
    uint32_t ipFirst = s.ip >> 24, gatewayFirst = s.gateway >> 24;
    if (ipFirst < 1 || ipFirst > 223)
        return 61543;  // Invalid IP Address
    if (gatewayFirst < 1 || gatewayFirst > 223)
        return 61547;  // Invalid Gateway
    if ((s.ip & s.mask) != (s.gateway & s.mask))
        return 61455;  // The Gateway IP is not in Subnet!
    return 0;
}

bool AcceptNetworkSetting(const NetworkSetting& setting, Prompter& prompter, const StringTable& table) {
    // Only the first failed check is reported, in the order IP, gateway, subnet.
    uint32_t id = CheckNetworkSetting(setting);
    if (id == 0)
        return true;
    prompter.message(id, table.text(id), MessageIcon::Information, MessageButtons::Ok);
    return false;
}

}  // namespace orvane
