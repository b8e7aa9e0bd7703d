#include "core/phonebook/PhoneBook.h"

#include <algorithm>

namespace orvane {

size_t PhoneGroupMemberCount(const PhoneGroup& g) {
    return size_t(std::count_if(g.members.begin(), g.members.end(), [](uint16_t m) { return m != PHONE_ID_NONE; }));
}

PhoneEntry FreePhoneEntry() {
    PhoneEntry e;
    e.newId = PHONE_ID_NONE;
    e.newCount = 0;
    return e;
}

PhoneGroup FreePhoneGroup() { return PhoneGroup{}; }

PhoneBook FreePhoneBook() {
    PhoneBook b;
    b.entries.slots.assign(PHONE_ENTRY_COUNT, FreePhoneEntry());
    b.extra.slots.assign(PHONE_EXTRA_COUNT, FreePhoneEntry());
    b.groups.slots.assign(PHONE_GROUP_COUNT, FreePhoneGroup());
    return b;
}

}  // namespace orvane
