// The address-list reader of upload type 3 on any bytes a file can hold. The first four
// bytes are the capacity word the device answers (little-endian, as on the wire); the
// rest is the file.
#include "addresslist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    int32_t capacity = 0;
    uint32_t raw = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    std::memcpy(&capacity, &raw, sizeof capacity);
    // A copy of exactly the file's length, so that any read past it is caught.
    std::vector<unsigned char> file(data + 4, data + size);

    devxfer::AddressListHead head;
    if (!devxfer::readAddressListHead(file.data(), file.size(), head))
        return 0;
    const int32_t entries = devxfer::addressEntriesToSend(capacity, head.count);
    if (entries < 0 || entries > head.count || (capacity >= 0 && entries > capacity))
        std::abort();
    std::vector<unsigned char> blocks;
    if (devxfer::buildAddressBlocks(file.data(), file.size(), head, entries, blocks)) {
        if (blocks.size() != size_t(entries) * devxfer::kAddressBlockSize)
            std::abort();
        for (size_t at = 0; at < blocks.size(); at += devxfer::kAddressBlockSize)
            if (blocks[at + 4] != 0xFF || blocks[at + 5] != 0xFF || blocks[at + 100] != 0 || blocks[at + 112] != 0)
                std::abort();
    } else if (!blocks.empty()) {
        std::abort();
    }
    return 0;
}
