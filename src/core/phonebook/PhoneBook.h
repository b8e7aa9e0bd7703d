// A device's phone book: 200 numbered entries, ten further entries kept apart, and 20 groups
// that name member entries by ID; each table with the four bytes that lead it on the wire.
// The entries and groups are the session's decoded phone records, bytes nobody names
// included, so they travel unchanged from a read to a later write.
#pragma once

#include "core/session/SessionFields.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

constexpr size_t PHONE_ENTRY_COUNT = SESSION_PHONE_ENTRIES;        // 200
constexpr size_t PHONE_EXTRA_COUNT = SESSION_PHONE_EXTRA_ENTRIES;  // 10
constexpr size_t PHONE_GROUP_COUNT = SESSION_PHONE_GROUPS;         // 20
constexpr size_t PHONE_TEXT_WIDTH = PhoneEntryRecord::kTextMax;    // Name and PhoneNo keep at most 32 bytes

// String numbers of the phone-book messages.
constexpr unsigned MSG_GET_PHONE_BOOK_FAILED = 133;   // "Get Phone Book failed"
constexpr unsigned MSG_GET_PHONE_GROUP_FAILED = 134;  // "Get Phone Group failed"
constexpr unsigned MSG_PUT_PHONE_BOOK_FAILED = 135;   // "Put Phone Book failed"
constexpr unsigned MSG_PUT_PHONE_GROUP_FAILED = 136;  // "Put Phone Group failed"

struct PhoneBook {
    PhoneEntries entries;  // 200 slots
    PhoneEntries extra;    // 10 slots
    PhoneGroups groups;    // 20 slots
};

// An entry slot is free when it has neither a name nor a number.
inline bool IsFreePhoneEntry(const PhoneEntry& e) { return e.name.empty() && e.phoneNo.empty(); }
// A group slot is in use when it has a name.
inline bool IsPhoneGroupInUse(const PhoneGroup& g) { return !g.name.empty(); }
// The number of member slots that do not hold PHONE_ID_NONE.
size_t PhoneGroupMemberCount(const PhoneGroup& g);

// The entry slots in use, of the entry table and the further entries together.
size_t PhoneEntriesInUse(const PhoneBook& book);
// The group slots in use.
size_t PhoneGroupsInUse(const PhoneBook& book);

// A free entry as the merge and the file reader make it: no name, no number, NewID 200,
// NewCount 0.
PhoneEntry FreePhoneEntry();
// A free group as they make it: no name, PhoneCount 0, every member slot 0.
PhoneGroup FreePhoneGroup();
// A book of free slots only: 200 entries, 10 further entries, 20 groups.
PhoneBook FreePhoneBook();

}  // namespace orvane
