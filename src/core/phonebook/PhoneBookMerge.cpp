#include "core/phonebook/PhoneBookMerge.h"

#include <algorithm>
#include <vector>

namespace orvane {

namespace {

// A name with a suffix, the name cut so that the whole fits the 32 bytes a name keeps.
std::string withSuffix(const std::string& name, const std::string& suffix) {
    return name.substr(0, std::min(name.size(), PHONE_TEXT_WIDTH - suffix.size())) + suffix;
}

bool namedByAny(const std::string& name, const std::vector<PhoneEntry>& kept, size_t keptCount) {
    return std::any_of(kept.begin(), kept.begin() + std::ptrdiff_t(keptCount),
                       [&](const PhoneEntry& e) { return e.name == name; });
}

// Members that name an entry's former ID are pointed at its new ID (the first such entry of
// places first..last). Every member slot in use is looked at, wherever it sits in the group.
void followEntries(PhoneGroup& g, const std::vector<PhoneEntry>& places, const std::vector<uint32_t>& former,
                   size_t first, size_t last) {
    for (uint16_t& m : g.members) {
        if (m == PHONE_ID_NONE)
            continue;
        for (size_t i = first; i < last; ++i)
            if (former[i] == m) {
                m = uint16_t(places[i].newId);
                break;
            }
    }
}

template <class T>
const T* slotOrNull(const std::vector<T>& slots, size_t i) {
    return i < slots.size() ? &slots[i] : nullptr;
}

}  // namespace

std::string DistinctPhoneName(const std::string& name, const std::vector<PhoneEntry>& kept, size_t keptCount) {
    keptCount = std::min(keptCount, kept.size());
    if (name.empty())
        return name;  // an entry without a name has nothing to tell apart
    std::string renamed = name;
    for (size_t i = 0; i < keptCount; ++i)
        if (kept[i].name == renamed)
            renamed = withSuffix(renamed, "_1");
    // The pass ends on a name an earlier kept entry may have, or one the cut made equal.
    for (int n = 2; renamed != name && namedByAny(renamed, kept, keptCount); ++n)
        renamed = withSuffix(name, "_" + std::to_string(n));
    return renamed;
}

PhoneMergeResult MergePhoneBook(const PhoneBook& device, const PhoneBook& incoming, PhoneMergeSource source) {
    PhoneMergeResult result;
    result.book = device;
    std::vector<PhoneEntry> places(PHONE_ENTRY_COUNT, FreePhoneEntry());
    std::vector<uint32_t> former(PHONE_ENTRY_COUNT, PHONE_ID_NONE);
    std::vector<bool> used(PHONE_ENTRY_COUNT, false);  // NewIDs given

    size_t k = 0;
    for (size_t slot = 0; slot < PHONE_ENTRY_COUNT; ++slot) {
        const PhoneEntry* e = slotOrNull(device.entries.slots, slot);
        if (!e || IsFreePhoneEntry(*e))
            continue;
        former[k] = e->newId;
        places[k] = *e;
        places[k].newId = uint32_t(slot);
        used[slot] = true;
        ++k;
    }
    result.entriesKept = int(k);

    std::vector<PhoneGroup> deviceGroups;
    for (const PhoneGroup& g : device.groups.slots)
        if (IsPhoneGroupInUse(g)) {
            deviceGroups.push_back(g);
            followEntries(deviceGroups.back(), places, former, 0, k);
        }

    // Appended entries take their place in the list as ID unless a kept entry (which keeps
    // its former slot) already has that number; then the next number nobody has.
    size_t next = k;
    for (size_t row = 0; row < PHONE_ENTRY_COUNT && row < incoming.entries.slots.size(); ++row) {
        const PhoneEntry& e = incoming.entries.slots[row];
        const bool taken = source == PhoneMergeSource::File
                               ? (!e.name.empty() && e.name.size() < PHONE_TEXT_WIDTH) || !e.phoneNo.empty()
                               : !IsFreePhoneEntry(e);
        if (!taken)
            continue;
        if (next >= PHONE_ENTRY_COUNT) {
            ++result.entriesDropped;
            continue;
        }
        PhoneEntry placed = e;
        if (source == PhoneMergeSource::Device) {
            placed.name = DistinctPhoneName(e.name, places, k);
            result.entriesRenamed += placed.name != e.name;
        }
        size_t id = next;
        while (used[id % PHONE_ENTRY_COUNT])  // fewer than 200 numbers are given: one is free
            ++id;
        id %= PHONE_ENTRY_COUNT;
        used[id] = true;
        former[next] = e.newId;
        placed.newId = uint32_t(id);
        places[next++] = std::move(placed);
        ++result.entriesAdded;
    }

    std::vector<PhoneGroup> incomingGroups;
    for (size_t row = 0; row < PHONE_GROUP_COUNT && row < incoming.groups.slots.size(); ++row)
        if (IsPhoneGroupInUse(incoming.groups.slots[row])) {
            incomingGroups.push_back(incoming.groups.slots[row]);
            followEntries(incomingGroups.back(), places, former, k, next);
        }

    result.book.groups.slots.assign(PHONE_GROUP_COUNT, FreePhoneGroup());
    size_t q = 0;
    auto place = [&](const PhoneGroup& g, int& counter) {
        if (PhoneGroupMemberCount(g) == 0 || q >= PHONE_GROUP_COUNT) {
            ++result.groupsDropped;
            return;
        }
        result.book.groups.slots[q++] = g;
        ++counter;
    };
    for (const PhoneGroup& g : deviceGroups)
        place(g, result.groupsKept);
    for (const PhoneGroup& g : incomingGroups)
        place(g, result.groupsAdded);
    result.book.entries.slots = std::move(places);
    return result;
}

}  // namespace orvane
