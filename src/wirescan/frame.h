// The discovery frames (payload of EtherType 0x88B5, layout in wirescan.h) and the 25-byte
// device record of the C interface. Readers take any bytes: a frame that does not follow
// the layout is refused, never half read.
#pragma once

#include "wirescan.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wirescan {

// Largest number of devices one search keeps; answers beyond it are dropped.
constexpr size_t kMaxDevices = 4096;
// Longest time a search collects answers or an address change waits for its confirmation.
constexpr int kMaxWaitMs = 60000;

using Mac = std::array<uint8_t, 6>;
using IPv4 = std::array<uint8_t, 4>;  // first octet first
using DeviceRecord = std::array<uint8_t, WIRESCAN_DEVICE_RECORD_SIZE>;

// Which devices answer: the two code bytes and the model name given to WirescanOpen.
struct Selection {
    std::array<uint8_t, 2> code{};
    std::string model;  // 1 to WIRESCAN_MAX_MODEL_LENGTH bytes
};

struct Frame {
    uint8_t operation = 0;
    Selection selection;
    uint32_t requestId = 0;
    uint8_t status = 0;
    Mac mac{};
    IPv4 ip{}, mask{}, gateway{};
};

// The 64 payload bytes of a frame. The model name is cut to WIRESCAN_MAX_MODEL_LENGTH.
std::vector<uint8_t> writeFrame(const Frame& frame);
// The frame in data, or nothing when the bytes are not a frame of this version.
std::optional<Frame> readFrame(const uint8_t* data, size_t size);

// Whether a received frame is the answer of `operation` to our request.
bool answers(const Frame& answer, uint8_t operation, uint32_t requestId, const Selection& selection);

// A search answer as the C interface hands it out, and the fields of an address change.
DeviceRecord recordOf(const Frame& answer);
void fillFromRecord(Frame& frame, const DeviceRecord& record);

// "52:54:00:12:34:56"
std::string macText(const Mac& mac);

}  // namespace wirescan
