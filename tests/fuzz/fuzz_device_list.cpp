// The device-list reader on arbitrary bytes: every length, count and tag comes from the file.
// A list that reads is written again and must read back to the same records.
#include "core/devicelist/DeviceListFile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvane::DeviceListReadResult r = orvane::ReadDeviceListFile(data, size);
    if (r.status != orvane::DeviceListReadResult::Read) {
        if (!r.records.empty())
            std::abort();
        return 0;
    }
    const std::vector<uint8_t> again = orvane::WriteDeviceListFile(orvane::DEVICE_LIST_SIGNATURE, r.records);
    orvane::DeviceListReadResult back = orvane::ReadDeviceListFile(again.data(), again.size());
    if (back.status != orvane::DeviceListReadResult::Read || back.records.size() != r.records.size())
        std::abort();
    for (size_t i = 0; i < r.records.size(); ++i)
        if (back.records[i]->GetDeviceName() != r.records[i]->GetDeviceName() ||
            back.records[i]->GetIPAddress() != r.records[i]->GetIPAddress() ||
            back.records[i]->GetMACAddress() != r.records[i]->GetMACAddress() || back.records[i]->GetOffline() != 1)
            std::abort();
    return 0;
}
