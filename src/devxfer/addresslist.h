// Internal: the address-list file that upload type 3 turns into the device's 128-byte
// entry blocks. Kept apart from the socket code so that any bytes a file can hold can be
// fed to it directly (unit tests, fuzzing).
//
// The file is big-endian throughout and every offset counts from its start:
//   0-1 "FP", 2-7 unused, 8-9 entry count, 10-13 offset of the first entry;
//   entry:      0-1 field count n, 2-5 offset of the next entry, 6.. n descriptors;
//   descriptor: 0-1 tag, 2-5 offset of a zero-terminated value text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace devxfer {

constexpr size_t kAddressBlockSize = 128;
constexpr size_t kAddressListHeadSize = 14;

constexpr uint16_t kAddressTagName = 0x1001;
constexpr uint16_t kAddressTagProtocol = 0x1002;
constexpr uint16_t kAddressTagAddress = 0x1003;

struct AddressListHead {
    uint16_t count = 0;       // entries the file says it holds
    uint32_t firstEntry = 0;  // offset of the first entry of the chain
};

// Reads the head of an address-list file. False when the bytes are not one: too short
// for the head, or not starting with "FP".
bool readAddressListHead(const unsigned char* data, size_t size, AddressListHead& head);

// How many entries go to a device that takes `capacity` of them: the smaller of the two,
// and 0 for a device that answers a negative capacity.
int32_t addressEntriesToSend(int32_t capacity, uint16_t count);

// Builds the blocks of the first `entries` entries of the chain that starts at
// head.firstEntry, one 128-byte block each, appended to `blocks` in chain order.
// The blocks share one image: a field that an entry lacks keeps the value of the
// entry before it. Returns false, leaving `blocks` as it was, when an entry, a
// descriptor or a value it uses lies outside the file, or a value text is not
// terminated inside it; nothing outside data[0, size) is read.
bool buildAddressBlocks(const unsigned char* data, size_t size, const AddressListHead& head, int32_t entries,
                        std::vector<unsigned char>& blocks);

}  // namespace devxfer
