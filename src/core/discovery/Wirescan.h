// The Wirescan module as the discovery commands use it: a seam over its calls (the desktop
// and the CLI use the library, tests may script it) and the call sequences around them,
// each turned into a result and the number of the message that reports it.
#pragma once

#include "core/discovery/AdapterConfig.h"
#include "core/discovery/NetworkSetting.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// The module's calls (wirescan.h), plus the reason of the last failure.
class WirescanModule {
public:
    virtual ~WirescanModule() = default;
    virtual int listAdapters(uint32_t* count, uint32_t bufferSize, void* buffer) = 0;
    virtual int open(const char* adapterId, const unsigned char* modelCode, int modelLength, const char* modelName) = 0;
    virtual int search(int milliseconds, uint32_t* count, uint32_t bufferSize, void* buffer) = 0;
    virtual int setAddress(const unsigned char* record) = 0;
    virtual std::string lastErrorText() = 0;
};

// libwirescan.
WirescanModule& systemWirescan();

// What the program passes to the module: the code 0x20 0x23 and the model name selecting
// the devices that answer, and the time a search collects answers.
constexpr unsigned char kWirescanModelCode[2] = {0x20, 0x23};
constexpr const char* kWirescanModelName = "KT450F";
constexpr int kWirescanModelLength = 6;
constexpr int kWirescanSearchMs = 1000;

constexpr size_t kAdapterRecordSize = 783;
constexpr size_t kAdapterTextSize = 261;
constexpr size_t kDeviceRecordSize = 25;

using DeviceRecordBytes = std::array<uint8_t, kDeviceRecordSize>;

// One found device, from the bytes 1 to 24 of its WirescanDeviceRecord.
struct FoundDevice {
    std::array<uint8_t, 6> mac{};
    uint32_t ip = 0, mask = 0, gateway = 0;  // first octet in the high byte
};

FoundDevice FoundDeviceFromRecord(const uint8_t* record);

// m_setRequest: byte 0 and the bytes 11, 12, 17, 18, 23, 24 zero, the MAC at 1, the new
// address at 7, the mask at 13 and the gateway at 19, each first octet first.
DeviceRecordBytes BuildSetAddressRequest(const std::array<uint8_t, 6>& mac, const NetworkSetting& setting);

// Messages of the discovery commands.
constexpr uint32_t MSG_ADAPTER_ENUMERATION_ERROR = 61496;  // "LAN Adapter enumeration error"
constexpr uint32_t MSG_ENUMERATE_ERROR = 61497;            // "Enumerate Corvid Error"
constexpr uint32_t MSG_WIRESCAN_INIT_FAILED = 61499;       // "Wirescan Module Initialization Failed"
constexpr uint32_t MSG_DEVICE_NOT_FOUND = 61861;           // "Device is not found"
constexpr uint32_t MSG_SAME_IP_EXISTS = 61558;             // "A device with the same IP address already exists!"
constexpr uint32_t MSG_CONNECT_FAILED = 61470;             // "Failed to connect to device\nPlease confirm IP address"
// Shown with an OK button, followed directly by the new address; it has no string number.
constexpr const char* kRebootText = "Please reboot the device :";

// The outcome of one call sequence: messageId 0 on success, else the message to show, with
// the module's reason (empty when it gave none).
struct WirescanOutcome {
    uint32_t messageId = 0;
    std::string reason;
    bool ok() const { return messageId == 0; }
};

// The count call, then the buffer call. On failure 61496.
WirescanOutcome ReadWirescanAdapters(WirescanModule& module, std::vector<AdapterRecord>& adapters);

// WirescanOpen on the adapter, then the two search calls. On success `found` holds the
// records in the module's order; none found is success with an empty list (the caller shows
// 61861 and empties its list). Failures: 61499 (open), 61497 (search).
WirescanOutcome SearchWirescanDevices(WirescanModule& module, const std::string& adapterId,
                                      std::vector<FoundDevice>& found, int milliseconds = kWirescanSearchMs);

// WirescanOpen on the adapter, then WirescanSetAddress with `request`. Failures: 61499
// (open), 61497 (change).
WirescanOutcome ChangeWirescanAddress(WirescanModule& module, const std::string& adapterId,
                                      const DeviceRecordBytes& request);

// The message text: the string, and the module's reason on a line of its own when there is
// one, so that the person reading it knows what to do.
std::string WirescanMessageText(const WirescanOutcome& outcome, const StringTable& table = strings());

}  // namespace orvane
