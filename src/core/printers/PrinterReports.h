// What every device of the fleet reports beyond the status word: its state, supplies, page
// counters and alerts, in the one model of the standard printers' library (stdprint/Model.h).
// Standard printers are asked over their own protocol (IPP with their URI, SNMP with their
// access); the system's own devices over SNMP v2c with the fleet's community when they answer
// it (a real device of this kind does), else their supplies and counters are not available.
#pragma once

#include "core/Services.h"
#include "core/devicelist/Corvid.h"
#include "stdprint/Model.h"

#include <functional>
#include <string>
#include <vector>

namespace orvane {

// The community the system's own devices are asked with (setting
// Software\Karst\Orvane\Fleet\SnmpCommunity, text; "public", the devices' own default, when unset).
constexpr const char* REG_VALUE_SNMP_COMMUNITY = "SnmpCommunity";
constexpr const char* DEFAULT_SNMP_COMMUNITY = "public";
std::string ReadSnmpCommunity(const SettingsStore& settings);
// ... and the UDP port they answer on (setting ...\Fleet\SnmpPort, DWORD 1 to 65535; 161 otherwise).
constexpr const char* REG_VALUE_SNMP_PORT = "SnmpPort";
uint16_t ReadSnmpPort(const SettingsStore& settings);

struct PrinterReportOptions {
    int boundMs = 10000;         // each device's whole query
    unsigned parallel = 64;      // devices asked side by side
    std::string mfpCommunity = DEFAULT_SNMP_COMMUNITY;
    uint16_t mfpPort = 161;
};

struct DeviceReport {
    std::string ip;
    DeviceKind kind = DeviceKind::Mfp;
    stdprint::QueryResult result;
};

// One device as the list holds it.
using PrinterAsker = std::function<stdprint::QueryResult(const CCorvid& device, const PrinterReportOptions& options)>;
// IPP, SNMP with the record's access, or SNMP v2c with the fleet's community for the system's own.
stdprint::QueryResult AskPrinter(const CCorvid& device, const PrinterReportOptions& options);

// Every device asked side by side; the reports in the devices' order. asker: AskPrinter unless
// a test puts its own in.
std::vector<DeviceReport> AskPrinters(const std::vector<CorvidPtr>& devices, const PrinterReportOptions& options,
                                      const PrinterAsker& asker = AskPrinter);

}  // namespace orvane
