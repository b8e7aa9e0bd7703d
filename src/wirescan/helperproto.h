// The messages between the library and orvane-wirescan-helper. The helper runs with
// CAP_NET_RAW on behalf of any user, so its input is one fixed-size request of three kinds
// only, every field checked before anything is sent on the network.
//
// Request (96 bytes; numbers in network order):
//    0  4  magic "OWHQ"          24  1  model name length, 1 to 32
//    4  1  version, 1            25 32  model name, zero-filled
//    5  1  kind: 1 probe,        57  3  zero
//          2 search, 3 address   60  4  time in ms, 1 to 60000 (probe: ignored, zero)
//    6  2  model code            64 25  device record (address change; zero otherwise)
//    8 16  adapter identifier,   89  7  zero
//          zero-filled, 1 to 15 bytes
//
// Answer (272 + 25 x count bytes):
//    0  4  magic "OWHA"           8  4  error code (WIRESCAN_OK or WIRESCAN_ERR_...)
//    4  1  version, 1            12  4  count of device records, 0 to 4096
//    5  1  kind of the request   16 256 reason, zero-terminated
//    6  2  zero                 272     the device records (search answers)
#pragma once

#include "frame.h"
#include "status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wirescan::helper {

constexpr size_t kRequestSize = 96;
constexpr size_t kAnswerHeadSize = 272;
constexpr size_t kReasonSize = 256;
constexpr size_t kMaxAdapterIdLength = 15;  // IFNAMSIZ - 1

enum Kind : uint8_t { kProbe = 1, kSearch = 2, kSetAddress = 3 };

struct Request {
    uint8_t kind = kProbe;
    std::string adapterId;
    Selection selection;
    uint32_t timeMs = 0;
    DeviceRecord record{};
};

struct Answer {
    uint8_t kind = 0;
    Status status;
    std::vector<DeviceRecord> records;
};

std::vector<uint8_t> writeRequest(const Request& request);
// The request in the bytes, or the reason it is refused.
std::optional<Request> readRequest(const uint8_t* data, size_t size, std::string& refusal);

std::vector<uint8_t> writeAnswer(const Answer& answer);
// The answer in the bytes, or nothing when they are not exactly one answer.
std::optional<Answer> readAnswer(const uint8_t* data, size_t size);

}  // namespace wirescan::helper
