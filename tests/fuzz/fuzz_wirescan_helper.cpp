// Feeds arbitrary bytes to the two readers of the helper's protocol: the request reader of
// the program that holds CAP_NET_RAW for any user, and the answer reader of the library.
#include "helperproto.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string refusal;
    if (auto request = wirescan::helper::readRequest(data, size, refusal)) {
        // An accepted request is one of the three kinds with fields in range, and writes back
        // to the very bytes it came from.
        if (request->adapterId.empty() || request->adapterId.size() > wirescan::helper::kMaxAdapterIdLength)
            __builtin_trap();
        std::vector<uint8_t> again = wirescan::helper::writeRequest(*request);
        if (again != std::vector<uint8_t>(data, data + size))
            __builtin_trap();
    } else if (refusal.empty()) {
        __builtin_trap();
    }
    if (auto answer = wirescan::helper::readAnswer(data, size)) {
        if (answer->records.size() > wirescan::kMaxDevices || answer->status.text.size() >= wirescan::helper::kReasonSize)
            __builtin_trap();
    }
    return 0;
}
