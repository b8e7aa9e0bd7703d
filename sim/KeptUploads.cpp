#include "KeptUploads.h"

namespace mfpsim {

void keepUpload(SimDevice& device, int32_t command, const std::vector<uint8_t>& data) {
    device.update([&](DeviceState& s) {
        s.kept[command] = data;
        // A profile of another size is not one the device could use; it keeps the one it has.
        if (command == kCmdColourProfile && data.size() == kColourProfileSize)
            s.tables[kCmdColourProfile] = data;
    });
    if (const auto& sink = device.keptSink())
        sink(device.address(), command, data);
}

}  // namespace mfpsim
