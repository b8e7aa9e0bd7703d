#include "addresslist.h"

#include "transport.h"

#include <algorithm>
#include <cstring>

namespace devxfer {

namespace {

constexpr size_t kEntryHeadSize = 6;
constexpr size_t kDescriptorSize = 6;

// Block layout as the device reads it.
constexpr size_t kNameAt = 6;
constexpr size_t kNameWidth = 19;  // bytes 6-24
constexpr size_t kKindAt = 26;
constexpr size_t kAddressAt = 28;
constexpr size_t kAddressWidth = 83;  // bytes 28-110
constexpr size_t kAddressCutAt = 100;

// `len` bytes at `offset` lie inside the file (without overflowing the sum).
bool inside(size_t size, uint64_t offset, uint64_t len) { return offset <= size && len <= size - offset; }

// The zero-terminated text at `offset`, or null when it does not start, or end, inside the file.
const char* valueText(const unsigned char* data, size_t size, uint32_t offset) {
    if (offset >= size || !std::memchr(data + offset, 0, size - offset))
        return nullptr;
    return reinterpret_cast<const char*>(data + offset);
}

// Copies up to `width` characters of the text and zero-fills the rest of the field, so a
// shorter value leaves nothing of the one before it.
void putField(unsigned char* field, size_t width, const char* text) {
    size_t n = strnlen(text, width);
    std::memcpy(field, text, n);
    std::memset(field + n, 0, width - n);
}

// Applies one entry's fields to the block; false when the entry reaches outside the file.
bool applyEntry(const unsigned char* data, size_t size, uint32_t entry, unsigned char* block, uint32_t& next) {
    if (!inside(size, entry, kEntryHeadSize))
        return false;
    const unsigned char* e = data + entry;
    uint16_t fields = getBE16(e);
    next = getBE32(e + 2);
    if (!inside(size, uint64_t(entry) + kEntryHeadSize, uint64_t(fields) * kDescriptorSize))
        return false;
    for (uint16_t i = 0; i < fields; ++i) {
        const unsigned char* d = e + kEntryHeadSize + size_t(i) * kDescriptorSize;
        uint16_t tag = getBE16(d);
        if (tag != kAddressTagName && tag != kAddressTagProtocol && tag != kAddressTagAddress)
            continue;  // not ours: its value is never looked at
        const char* value = valueText(data, size, getBE32(d + 2));
        if (!value)
            return false;
        if (tag == kAddressTagName)
            putField(block + kNameAt, kNameWidth, value);
        else if (tag == kAddressTagProtocol)
            block[kKindAt] = std::strcmp(value, "FAXESS") == 0 ? 'f' : 'e';
        else
            putField(block + kAddressAt, kAddressWidth, value);
    }
    block[4] = 0xFF;
    block[5] = 0xFF;
    block[27] = 0;
    // The device takes the address as ending here; what a longer address carries past
    // this byte still travels in the rest of the area.
    block[kAddressCutAt] = 0;
    block[112] = 0;
    return true;
}

}  // namespace

bool readAddressListHead(const unsigned char* data, size_t size, AddressListHead& head) {
    if (!data || size < kAddressListHeadSize || data[0] != 'F' || data[1] != 'P')
        return false;
    head.count = getBE16(data + 8);
    head.firstEntry = getBE32(data + 10);
    return true;
}

int32_t addressEntriesToSend(int32_t capacity, uint16_t count) {
    return std::max<int32_t>(0, std::min<int32_t>(capacity, count));
}

bool buildAddressBlocks(const unsigned char* data, size_t size, const AddressListHead& head, int32_t entries,
                        std::vector<unsigned char>& blocks) {
    const size_t before = blocks.size();
    if (entries <= 0)
        return true;
    blocks.reserve(before + size_t(entries) * kAddressBlockSize);
    unsigned char block[kAddressBlockSize] = {};
    uint32_t entry = head.firstEntry;
    for (int32_t i = 0; i < entries; ++i) {
        uint32_t next = 0;
        if (!applyEntry(data, size, entry, block, next)) {
            blocks.resize(before);
            return false;
        }
        blocks.insert(blocks.end(), block, block + kAddressBlockSize);
        entry = next;
    }
    return true;
}

}  // namespace devxfer
