/*
 * Turns frames into their 64 wire bytes and back, and moves addresses between a frame and a
 * 25-byte device record. Fields sit at the fixed offsets below, which writer and reader share.
 * Received bytes go through readFrame first, then answers() matches the result to a request, and
 * recordOf keeps its addresses. For an address change, fillFromRecord goes the other way before
 * writeFrame. Nothing here keeps state between calls.
 */
#include "frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace wirescan {

namespace {

constexpr uint8_t kMagic[4] = {'O', 'R', 'V', 'W'};

// Offsets of the payload (wirescan.h).
constexpr size_t kVersion = 4, kOperation = 5, kCode = 6, kRequestId = 8, kModelLength = 12, kModel = 13,
                 kStatus = 45, kMac = 46, kIp = 52, kMask = 56, kGateway = 60;

// Offsets of the device record.
constexpr size_t kRecMac = 1, kRecIp = 7, kRecMask = 13, kRecGateway = 19;

// Does no bounds check: at + N must lie within out. The last field, the gateway, ends at 60 + 4 =
// 64, exactly the frame size.
template <size_t N>
void put(std::vector<uint8_t>& out, size_t at, const std::array<uint8_t, N>& bytes) {
    std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

// Knows no size either, so the caller must have checked that at + N bytes can be read.
template <size_t N>
std::array<uint8_t, N> take(const uint8_t* data, size_t at) {
    std::array<uint8_t, N> out{};
    std::memcpy(out.data(), data + at, N);
    return out;
}

}  // namespace

std::vector<uint8_t> writeFrame(const Frame& frame) {
    std::vector<uint8_t> out(WIRESCAN_FRAME_SIZE, 0);
    std::copy(std::begin(kMagic), std::end(kMagic), out.begin());
    out[kVersion] = WIRESCAN_FRAME_VERSION;
    out[kOperation] = frame.operation;
    out[kCode] = frame.selection.code[0];
    out[kCode + 1] = frame.selection.code[1];
    // Most significant byte first: 0x01020304 is written as 01 02 03 04 at offsets 8 to 11.
    out[kRequestId] = static_cast<uint8_t>(frame.requestId >> 24);
    out[kRequestId + 1] = static_cast<uint8_t>(frame.requestId >> 16);
    out[kRequestId + 2] = static_cast<uint8_t>(frame.requestId >> 8);
    out[kRequestId + 3] = static_cast<uint8_t>(frame.requestId);
    // Without the cut a longer name would run over the status byte: 13 + 32 = 45, which is where
    // that begins.
    size_t length = std::min<size_t>(frame.selection.model.size(), WIRESCAN_MAX_MODEL_LENGTH);
    out[kModelLength] = static_cast<uint8_t>(length);
    std::memcpy(out.data() + kModel, frame.selection.model.data(), length);
    out[kStatus] = frame.status;
    put(out, kMac, frame.mac);
    put(out, kIp, frame.ip);
    put(out, kMask, frame.mask);
    put(out, kGateway, frame.gateway);
    return out;
}

std::optional<Frame> readFrame(const uint8_t* data, size_t size) {
    // A longer buffer is accepted, since a received frame may carry padding after the payload.
    if (data == nullptr || size < WIRESCAN_FRAME_SIZE)
        return std::nullopt;
    if (std::memcmp(data, kMagic, sizeof kMagic) != 0 || data[kVersion] != WIRESCAN_FRAME_VERSION)
        return std::nullopt;
    uint8_t operation = data[kOperation];
    if (operation < WIRESCAN_OP_SEARCH || operation > WIRESCAN_OP_SET_ADDRESS_ANSWER)
        return std::nullopt;
    // The bound also keeps the name read below inside the 64 bytes checked above.
    size_t length = data[kModelLength];
    if (length < 1 || length > WIRESCAN_MAX_MODEL_LENGTH)
        return std::nullopt;
    Frame f;
    f.operation = operation;
    f.selection.code = {data[kCode], data[kCode + 1]};
    f.requestId = (static_cast<uint32_t>(data[kRequestId]) << 24) | (static_cast<uint32_t>(data[kRequestId + 1]) << 16) |
                  (static_cast<uint32_t>(data[kRequestId + 2]) << 8) | data[kRequestId + 3];
    f.selection.model.assign(reinterpret_cast<const char*>(data + kModel), length);
    f.status = data[kStatus];
    f.mac = take<6>(data, kMac);
    f.ip = take<4>(data, kIp);
    f.mask = take<4>(data, kMask);
    f.gateway = take<4>(data, kGateway);
    return f;
}

// Status is not compared, so a refusal matches as well and the caller must look at the status
// itself.
bool answers(const Frame& answer, uint8_t operation, uint32_t requestId, const Selection& selection) {
    return answer.operation == operation && answer.requestId == requestId &&
           answer.selection.code == selection.code && answer.selection.model == selection.model;
}

DeviceRecord recordOf(const Frame& answer) {
    DeviceRecord r{};
    std::copy(answer.mac.begin(), answer.mac.end(), r.begin() + kRecMac);
    std::copy(answer.ip.begin(), answer.ip.end(), r.begin() + kRecIp);
    std::copy(answer.mask.begin(), answer.mask.end(), r.begin() + kRecMask);
    std::copy(answer.gateway.begin(), answer.gateway.end(), r.begin() + kRecGateway);
    return r;
}

// Sets the four addresses only; operation, selection, request identifier and status stay as the
// caller set them.
void fillFromRecord(Frame& frame, const DeviceRecord& record) {
    frame.mac = take<6>(record.data(), kRecMac);
    frame.ip = take<4>(record.data(), kRecIp);
    frame.mask = take<4>(record.data(), kRecMask);
    frame.gateway = take<4>(record.data(), kRecGateway);
}

std::string macText(const Mac& mac) {
    // Six pairs of digits and five colons make 17 characters, plus the terminating zero.
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace wirescan
