// A device's phone book: 200 numbered entries, ten further entries kept apart, and 20 groups
// that name member entries by ID; each table with the four bytes that lead it on the wire.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

constexpr uint32_t PHONE_ID_NONE = 200;  // NewID of a free slot; a free member slot
constexpr size_t PHONE_ENTRY_COUNT = 200;
constexpr size_t PHONE_EXTRA_COUNT = 10;
constexpr size_t PHONE_GROUP_COUNT = 20;
constexpr size_t PHONE_GROUP_MEMBERS = 50;
constexpr size_t PHONE_TEXT_WIDTH = 32;  // Name and PhoneNo keep at most 32 bytes

// String numbers of the phone-book messages.
constexpr unsigned MSG_GET_PHONE_BOOK_FAILED = 133;   // "Get Phone Book failed"
constexpr unsigned MSG_GET_PHONE_GROUP_FAILED = 134;  // "Get Phone Group failed"
constexpr unsigned MSG_PUT_PHONE_BOOK_FAILED = 135;   // "Put Phone Book failed"
constexpr unsigned MSG_PUT_PHONE_GROUP_FAILED = 136;  // "Put Phone Group failed"

struct PhoneEntry {
    std::string name;
    std::string phoneNo;
    uint32_t newId = PHONE_ID_NONE;
    uint32_t newCount = 0;

    // A slot is free when it has neither a name nor a number.
    bool isFree() const { return name.empty() && phoneNo.empty(); }
};

struct PhoneGroup {
    std::string name;
    std::array<uint16_t, PHONE_GROUP_MEMBERS> members{};  // PHONE_ID_NONE marks a free member slot
    uint32_t phoneCount = 0;

    bool inUse() const { return !name.empty(); }
    // The number of member slots that do not hold PHONE_ID_NONE.
    size_t memberCount() const;
};

using PhonePrefix = std::array<uint8_t, 4>;

struct PhoneBook {
    PhonePrefix entryPrefix{};
    std::array<PhoneEntry, PHONE_ENTRY_COUNT> entries{};
    PhonePrefix extraPrefix{};
    std::array<PhoneEntry, PHONE_EXTRA_COUNT> extra{};
    PhonePrefix groupPrefix{};
    std::array<PhoneGroup, PHONE_GROUP_COUNT> groups{};
};

// A group slot as the merge and the file reader make it free: no name, no count, members 0.
inline PhoneGroup FreePhoneGroup() { return PhoneGroup{}; }

}  // namespace orvane
