// The bytes of a device-list file ("CrvdDevLst.nx") written out by hand from its layout, for
// the tests that hand a list to the programs or compare the list they wrote: the signature,
// the count, the class record before the first entry and the tag 0x8001 before every later one,
// three length-prefixed texts, the off-line flag (always 1) and the pass state (0); and the
// off-line choices the settings keep beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

struct ListedDevice {
    std::string name, ip, mac;
};

inline std::string deviceListBytes(const std::vector<ListedDevice>& devices) {
    std::string out("\x62\x00\x63\x00", 4);
    auto u16 = [&](uint16_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    auto text = [&](const std::string& t) {  // texts below 255 bytes: a one-byte length
        out += char(t.size());
        out += t;
    };
    u16(uint16_t(devices.size()));
    bool first = true;
    for (const ListedDevice& d : devices) {
        if (first) {
            u16(0xFFFF);
            u16(0);
            u16(7);
            out += "CCorvid";
            first = false;
        } else {
            u16(0x8001);
        }
        text(d.name);
        text(d.ip);
        text(d.mac);
        out += std::string("\x01\x00\x00\x00", 4);
        out += std::string(4, '\0');
    }
    return out;
}

inline void writeDeviceList(const std::string& path, const std::vector<ListedDevice>& devices) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << deviceListBytes(devices);
}

// Adds to the settings file of configHome ($XDG_CONFIG_HOME) the off-line choices of the device
// list (addresses separated by blanks; empty: every device on-line), as the programs write them
// beside every list they write. Without them a list loads as its file says: every device
// off-line, as a list of another installation.
inline void keepOfflineChoices(const std::string& configHome, const std::string& addresses = "") {
    std::filesystem::create_directories(configHome + "/Karst");
    std::ofstream(configHome + "/Karst/Orvane.conf", std::ios::app)
        << "[Software]\nKarst\\Orvane\\Fleet\\OfflineDevices=" << addresses << "\n";
}

}  // namespace testsupport
