/*
 * Packs and parses the two messages exchanged with the helper: a request of fixed size, and an
 * answer whose size follows from its record count. The library writes requests and reads answers,
 * the helper does the reverse, and both use the offsets below. The writers start from zeroed
 * buffers and cut what is too long, while the readers check sizes before touching any field and
 * return nothing for a malformed message. Only readRequest gives a reason, which the helper sends
 * back as text.
 */
#include "helperproto.h"

#include "exchange.h"

#include <algorithm>
#include <cstring>

namespace wirescan::helper {

namespace {

constexpr uint8_t kRequestMagic[4] = {'O', 'W', 'H', 'Q'};
// Differs from the request's magic in the last byte, so neither message can be taken for the
// other.
constexpr uint8_t kAnswerMagic[4] = {'O', 'W', 'H', 'A'};
constexpr uint8_t kVersion = 1;

// Offsets within a request; kKind holds for answers too.
constexpr size_t kKind = 5, kCode = 6, kAdapter = 8, kAdapterSize = 16, kModelLength = 24, kModel = 25,
                 kPad1 = 57, kTime = 60, kRecord = 64, kPad2 = 89;
constexpr size_t kError = 8, kCount = 12, kReason = 16;

// Most significant byte first: 60000 is 0x0000EA60 and is written as 00 00 EA 60.
void put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

uint32_t get32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// True for n = 0, which a model name filling all 32 bytes relies on, as no filler is left to
// check.
bool allZero(const uint8_t* p, size_t n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); }

bool printableName(const std::string& s) {
    // Interface names never hold blanks, slashes or control characters.
    return std::all_of(s.begin(), s.end(), [](char c) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed; as unsigned
        // values they fail the upper bound.
        auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != '/';
    });
}

}  // namespace

std::vector<uint8_t> writeRequest(const Request& request) {
    std::vector<uint8_t> out(kRequestSize, 0);
    std::copy(std::begin(kRequestMagic), std::end(kRequestMagic), out.begin());
    out[4] = kVersion;
    out[kKind] = request.kind;
    out[kCode] = request.selection.code[0];
    out[kCode + 1] = request.selection.code[1];
    // At most 15 of the 16 bytes are used, so a zero always follows the identifier.
    std::memcpy(out.data() + kAdapter, request.adapterId.data(), std::min(request.adapterId.size(), kMaxAdapterIdLength));
    size_t length = std::min<size_t>(request.selection.model.size(), WIRESCAN_MAX_MODEL_LENGTH);
    out[kModelLength] = static_cast<uint8_t>(length);
    std::memcpy(out.data() + kModel, request.selection.model.data(), length);
    put32(out.data() + kTime, request.timeMs);
    // For other kinds the record stays zero, because readRequest refuses them otherwise.
    if (request.kind == kSetAddress)
        std::copy(request.record.begin(), request.record.end(), out.begin() + kRecord);
    return out;
}

std::optional<Request> readRequest(const uint8_t* data, size_t size, std::string& refusal) {
    auto refuse = [&](const std::string& why) -> std::optional<Request> {
        refusal = why;
        return std::nullopt;
    };
    // The size must match exactly, and every read below relies on it.
    if (data == nullptr || size != kRequestSize)
        return refuse("a request is exactly " + std::to_string(kRequestSize) + " bytes, this one has " +
                      std::to_string(size));
    if (std::memcmp(data, kRequestMagic, 4) != 0 || data[4] != kVersion)
        return refuse("not a request of this helper's protocol (magic or version)");
    Request r;
    r.kind = data[kKind];
    if (r.kind != kProbe && r.kind != kSearch && r.kind != kSetAddress)
        return refuse("unknown request kind " + std::to_string(r.kind) + ": only probe, search and address change");
    r.selection.code = {data[kCode], data[kCode + 1]};
    const uint8_t* adapter = data + kAdapter;
    // With no zero in the field the length comes out as 16 and is refused. For "eth0" it is 4, and
    // the other 12 bytes must be zero.
    size_t adapterLength = std::find(adapter, adapter + kAdapterSize, 0) - adapter;
    if (adapterLength == 0 || adapterLength > kMaxAdapterIdLength || !allZero(adapter + adapterLength, kAdapterSize - adapterLength))
        return refuse("the adapter identifier must be 1 to 15 bytes, zero-filled");
    r.adapterId.assign(reinterpret_cast<const char*>(adapter), adapterLength);
    if (!printableName(r.adapterId))
        return refuse("the adapter identifier holds characters no interface name has");
    size_t modelLength = data[kModelLength];
    // The range is tested first: with a length above 32 the subtraction would wrap to a huge
    // count.
    if (modelLength < 1 || modelLength > WIRESCAN_MAX_MODEL_LENGTH ||
        !allZero(data + kModel + modelLength, WIRESCAN_MAX_MODEL_LENGTH - modelLength))
        return refuse("the model name must be 1 to 32 bytes, zero-filled");
    r.selection.model.assign(reinterpret_cast<const char*>(data + kModel), modelLength);
    if (!allZero(data + kPad1, kTime - kPad1) || !allZero(data + kPad2, kRequestSize - kPad2))
        return refuse("reserved bytes must be zero");
    r.timeMs = get32(data + kTime);
    // A probe must carry time 0. The upper limit for the other kinds also means the helper can
    // convert the time to int without loss.
    if (r.kind == kProbe) {
        if (r.timeMs != 0)
            return refuse("a probe takes no time");
    } else if (r.timeMs < 1 || r.timeMs > static_cast<uint32_t>(kMaxWaitMs)) {
        return refuse("the time must lie between 1 and " + std::to_string(kMaxWaitMs) + " ms");
    }
    std::copy(data + kRecord, data + kRecord + WIRESCAN_DEVICE_RECORD_SIZE, r.record.begin());
    if (r.kind != kSetAddress && !allZero(r.record.data(), r.record.size()))
        return refuse("only an address change carries a device record");
    return r;
}

std::vector<uint8_t> writeAnswer(const Answer& answer) {
    // Records beyond 4096 are left out, as readAnswer would refuse a larger count.
    size_t count = std::min(answer.records.size(), kMaxDevices);
    std::vector<uint8_t> out(kAnswerHeadSize + count * WIRESCAN_DEVICE_RECORD_SIZE, 0);
    std::copy(std::begin(kAnswerMagic), std::end(kAnswerMagic), out.begin());
    out[4] = kVersion;
    out[kKind] = answer.kind;
    put32(out.data() + kError, static_cast<uint32_t>(answer.status.code));
    put32(out.data() + kCount, static_cast<uint32_t>(count));
    // Cuts the reason to 255 bytes, which leaves the terminating zero that readAnswer insists on.
    std::memcpy(out.data() + kReason, answer.status.text.data(), std::min(answer.status.text.size(), kReasonSize - 1));
    for (size_t i = 0; i < count; ++i)
        std::copy(answer.records[i].begin(), answer.records[i].end(),
                  out.begin() + static_cast<std::ptrdiff_t>(kAnswerHeadSize + i * WIRESCAN_DEVICE_RECORD_SIZE));
    return out;
}

std::optional<Answer> readAnswer(const uint8_t* data, size_t size) {
    if (data == nullptr || size < kAnswerHeadSize)
        return std::nullopt;
    if (std::memcmp(data, kAnswerMagic, 4) != 0 || data[4] != kVersion)
        return std::nullopt;
    uint32_t count = get32(data + kCount);
    // The count is limited before it is multiplied, and the size must then fit exactly: two
    // records need 272 + 2 x 25 = 322 bytes.
    if (count > kMaxDevices || size != kAnswerHeadSize + count * WIRESCAN_DEVICE_RECORD_SIZE)
        return std::nullopt;
    const uint8_t* reason = data + kReason;
    const uint8_t* end = std::find(reason, reason + kReasonSize, 0);
    // No zero within the 256 bytes means the text is unterminated, and the answer is refused.
    if (end == reason + kReasonSize)
        return std::nullopt;
    uint32_t code = get32(data + kError);
    // WIRESCAN_ERR_MEMORY is the highest code, so 0 to 11 pass and the conversion to int below
    // keeps the value.
    if (code > WIRESCAN_ERR_MEMORY)
        return std::nullopt;
    Answer a;
    // The kind is taken over unchecked; run() compares it with the request's.
    a.kind = data[kKind];
    a.status.code = static_cast<int>(code);
    a.status.text.assign(reinterpret_cast<const char*>(reason), static_cast<size_t>(end - reason));
    a.records.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        std::memcpy(a.records[i].data(), data + kAnswerHeadSize + i * WIRESCAN_DEVICE_RECORD_SIZE,
                    WIRESCAN_DEVICE_RECORD_SIZE);
    return a;
}

}  // namespace wirescan::helper
