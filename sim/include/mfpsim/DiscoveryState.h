// What a simulated device answers on the LAN discovery port (DiscoveryPort.h). The device's
// MAC address is DeviceState::mac, read as six hexadecimal pairs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mfpsim {

// One address change the device was asked for.
struct AddressChangeRecord {
    std::string ip, mask, gateway;  // the values asked for, dotted decimal
    bool accepted = false;          // the device confirmed it; false: it refused
    std::string reason;             // why it refused
};

struct DiscoveryState {
    bool answers = true;                             // false: the device ignores every discovery frame
    std::array<uint8_t, 2> modelCode = {0x20, 0x23}; // a search for another code gets no answer
    std::string model = "KT450F";                    // nor does one for another model name
    std::string mask = "255.0.0.0";
    std::string gateway = "127.0.0.1";
    int rebootDelayMs = 2000;                        // from a confirmed change until the device listens there
    std::vector<AddressChangeRecord> changes;        // every change asked for, oldest first
};

}  // namespace mfpsim
