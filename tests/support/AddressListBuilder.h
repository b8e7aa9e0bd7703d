// Builds address-list files (the "FP" format of upload type 3) for tests: entries laid
// out one after the other, chained in file order, their value texts after the last
// entry. The offsets of every part are kept so a test can break or re-chain them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testfiles {

constexpr uint16_t kTagName = 0x1001;
constexpr uint16_t kTagProtocol = 0x1002;
constexpr uint16_t kTagAddress = 0x1003;

struct AddressField {
    uint16_t tag;
    std::string value;
};
using AddressEntry = std::vector<AddressField>;

struct AddressList {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> entryAt;               // offset of each entry
    std::vector<std::vector<uint32_t>> valueAt;  // offset of each entry's field values

    // Offset of descriptor `field` of entry `entry`.
    uint32_t descriptorAt(size_t entry, size_t field) const { return entryAt[entry] + 6 + uint32_t(field) * 6; }

    void putBE16(uint32_t at, uint16_t v) {
        bytes[at] = uint8_t(v >> 8);
        bytes[at + 1] = uint8_t(v);
    }
    void putBE32(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(v >> (24 - 8 * i));
    }
    void setCount(uint16_t count) { putBE16(8, count); }
    void setFirstEntry(uint32_t offset) { putBE32(10, offset); }
    void setNext(size_t entry, uint32_t offset) { putBE32(entryAt[entry] + 2, offset); }
    void setValueOffset(size_t entry, size_t field, uint32_t offset) {
        putBE32(descriptorAt(entry, field) + 2, offset);
    }
};

// The last entry's next offset is 0, as the files written by devices' tools have it.
inline AddressList makeAddressList(const std::vector<AddressEntry>& entries) {
    AddressList list;
    std::vector<uint8_t>& b = list.bytes;
    b = {'F', 'P', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t at = 14;
    for (const auto& e : entries) {
        list.entryAt.push_back(at);
        at += 6 + uint32_t(e.size()) * 6;
    }
    b.resize(at);
    list.setCount(uint16_t(entries.size()));
    list.setFirstEntry(entries.empty() ? 0 : list.entryAt[0]);
    for (size_t i = 0; i < entries.size(); ++i) {
        list.putBE16(list.entryAt[i], uint16_t(entries[i].size()));
        list.setNext(i, i + 1 < entries.size() ? list.entryAt[i + 1] : 0);
        list.valueAt.emplace_back();
        for (size_t f = 0; f < entries[i].size(); ++f) {
            uint32_t valueAt = uint32_t(b.size());
            b.insert(b.end(), entries[i][f].value.begin(), entries[i][f].value.end());
            b.push_back(0);
            list.putBE16(list.descriptorAt(i, f), entries[i][f].tag);
            list.setValueOffset(i, f, valueAt);
            list.valueAt[i].push_back(valueAt);
        }
    }
    return list;
}

// The entry a device gets for a typical contact.
inline AddressEntry contact(const std::string& name, const std::string& protocol, const std::string& address) {
    return {{kTagName, name}, {kTagProtocol, protocol}, {kTagAddress, address}};
}

}  // namespace testfiles
