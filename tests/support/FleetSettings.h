// The shared settings of a test's own XDG_CONFIG_HOME for the fleet's standard-printer tests:
// the port the simulated devices answer SNMP on and the bound of each device's turn.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

// Writes configHome/Karst/Orvane.conf with Fleet\SnmpPort and, when given, Refresh\DeviceTimeout
// (seconds).
inline void writeFleetSettings(const std::string& configHome, unsigned snmpPort, unsigned deviceTimeoutSeconds = 0) {
    std::filesystem::create_directories(configHome + "/Karst");
    std::ofstream out(configHome + "/Karst/Orvane.conf");
    out << "[Software]\nKarst\\Orvane\\Fleet\\SnmpPort=" << snmpPort << "\n";
    if (deviceTimeoutSeconds)
        out << "Karst\\Orvane\\Refresh\\DeviceTimeout=" << deviceTimeoutSeconds << "\n";
}

}  // namespace testsupport
