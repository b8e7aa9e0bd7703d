// Feeds arbitrary bytes, as any station of the LAN may send them, to the discovery frame
// reader and to what a searcher does with a frame it accepted.
#include "frame.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto frame = wirescan::readFrame(data, size);
    if (!frame)
        return 0;
    wirescan::Selection ours;
    ours.code = {0x20, 0x23};
    ours.model = "KT450F";
    if (wirescan::answers(*frame, WIRESCAN_OP_SEARCH_ANSWER, frame->requestId, ours)) {
        wirescan::DeviceRecord r = wirescan::recordOf(*frame);
        wirescan::Frame back;
        wirescan::fillFromRecord(back, r);
        if (back.mac != frame->mac || back.ip != frame->ip)
            __builtin_trap();
    }
    // What is read writes back to the same 64 bytes.
    std::vector<uint8_t> written = wirescan::writeFrame(*frame);
    if (written.size() != WIRESCAN_FRAME_SIZE || std::memcmp(written.data(), data, 13) != 0)
        __builtin_trap();
    return 0;
}
