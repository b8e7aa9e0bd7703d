#pragma once
// The transfer port as the device speaks it: its words, its query commands and the sizes of
// what it sends and takes. Written from the protocol, on the device's side of the wire; the
// simulator keeps its own copy so that a wrong number in the client is never mirrored here.

#include <cstddef>
#include <cstdint>

namespace mfpsim::wire {

// Every word is a signed 32-bit integer, least significant byte first, in both directions.
inline uint32_t getLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void putLE32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// The request head: the verb, then the command.
constexpr int32_t kVerbUpload = 1;  // the client sends data to the device
constexpr int32_t kVerbQuery = 2;   // the client asks the device for data

// Query commands (the second word after verb 2).
constexpr int32_t kQueryRemoteStatus = 30;  // length word, status word, status text
constexpr int32_t kQueryProductId = 31;     // length word, product identifier word
constexpr int32_t kQueryProductInfo = 32;   // length word, two words
constexpr int32_t kQueryDeviceInfo = 43;    // length word, two words, MAC text, name text

// The two text fields of the device-information reply.
constexpr size_t kMacField = 16;
constexpr size_t kNameField = 20;

// Uploads arrive in pieces of this size (the last one shorter).
constexpr size_t kUploadPiece = 1024;

// A colour table upload (types 2 and 28) and the copier colour profile are this long.
constexpr size_t kColourTable = 131072;

}  // namespace mfpsim::wire
