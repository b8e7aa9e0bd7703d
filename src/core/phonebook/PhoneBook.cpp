/*
 * Counts the occupied slots of a phone book and builds the free entries, groups and books that the
 * CSV reader and the merge start from.
 */
#include "core/phonebook/PhoneBook.h"

#include <algorithm>

namespace orvane {

size_t PhoneGroupMemberCount(const PhoneGroup& g) {
    // Looks at every member slot, since used ones need not be adjacent; phoneCount plays no part.
    return size_t(std::count_if(g.members.begin(), g.members.end(), [](uint16_t m) { return m != PHONE_ID_NONE; }));
}

size_t PhoneEntriesInUse(const PhoneBook& book) {
    size_t n = 0;
    for (const PhoneEntries* table : {&book.entries, &book.extra})
        n += size_t(std::count_if(table->slots.begin(), table->slots.end(),
                                  [](const PhoneEntry& e) { return !IsFreePhoneEntry(e); }));
    return n;
}

size_t PhoneGroupsInUse(const PhoneBook& book) {
    return size_t(std::count_if(book.groups.slots.begin(), book.groups.slots.end(), IsPhoneGroupInUse));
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
    // The tables are filled to full size because the CSV reader assigns slots by row number.
    b.entries.slots.assign(PHONE_ENTRY_COUNT, FreePhoneEntry());
    b.extra.slots.assign(PHONE_EXTRA_COUNT, FreePhoneEntry());
    b.groups.slots.assign(PHONE_GROUP_COUNT, FreePhoneGroup());
    return b;
}

}  // namespace orvane
