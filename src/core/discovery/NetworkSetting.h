// The address texts of the discovery dialogs and the checks of the Network Setting dialog,
// shared by the desktop dialogs and `orvanectl set-address`.
#pragma once

#include "core/IPAddress.h"
#include "core/Services.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// A device's new network values, each a 32-bit address with the first octet in the high
// byte (m_dwIPAddress, m_dwSubnetMask, m_dwGateway).
struct NetworkSetting {
    uint32_t ip = 0;
    uint32_t mask = 0;
    uint32_t gateway = 0;
};

// The address texts (ParseIPText, FormatIPText) are those of core/IPAddress.h.
// Four bytes in network order (first octet first) to a 32-bit address, and back.
uint32_t AddressFromBytes(const uint8_t* bytes);
void AddressToBytes(uint32_t address, uint8_t* bytes);
// "%02X %02X %02X %02X %02X %02X"
std::string FormatMacText(const std::array<uint8_t, 6>& mac);
// Six hexadecimal pairs, separated by blanks, ':' or '-' or not at all.
std::optional<std::array<uint8_t, 6>> ParseMacText(const std::string& text);

// The OK check of the Network Setting dialog, in its order: the first octet of the address
// must be 1 to 223 (else 61543 "Invalid IP Address"), that of the gateway 1 to 223 (else
// 61547 "Invalid Gateway"), and address AND mask must equal gateway AND mask (else 61455
// "The Gateway IP is not in Subnet!"). The mask itself is not checked. 0 when it passes.
uint32_t CheckNetworkSetting(const NetworkSetting& setting);

// The check as the dialog's OK runs it: on a failure the message (information icon) and
// false, so the dialog stays open.
bool AcceptNetworkSetting(const NetworkSetting& setting, Prompter& prompter, const StringTable& table = strings());

}  // namespace orvane
