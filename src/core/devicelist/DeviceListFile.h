// The device-list file "CrvdDevLst.nx": an object archive of the document. Little-endian
// throughout: the signature 0x00630062, the record count, then one entry per device: a tag
// (the class record "CCorvid" before the first, 0x8001 before every later one) and the body
// (three length-prefixed texts, the off-line flag written as 1, the pass state).
#pragma once

#include "core/devicelist/Corvid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

constexpr uint32_t DEVICE_LIST_SIGNATURE = 0x00630062;  // the bytes 62 00 63 00
constexpr const char* DEVICE_LIST_FILE_NAME = "CrvdDevLst.nx";

// The whole file for a list, in list order.
std::vector<uint8_t> WriteDeviceListFile(uint32_t signature, const std::vector<CorvidPtr>& records);

struct DeviceListReadResult {
    enum Status {
        Read,            // the records of the file, in file order
        WrongSignature,  // not a device list: an empty list, nothing to report
        Unreadable,      // a damaged list: an empty list and the failed-open message
    };
    Status status = Unreadable;
    std::vector<CorvidPtr> records;  // only with Read
    std::string reason;              // what was wrong, with Unreadable
};

// Reads a whole file. Never reads past the bytes given, whatever they hold.
DeviceListReadResult ReadDeviceListFile(const uint8_t* data, size_t size);

// The length prefix and bytes of one archived text (exposed for the tests of its three forms).
void AppendArchiveText(std::vector<uint8_t>& out, const std::string& text);

}  // namespace orvane
