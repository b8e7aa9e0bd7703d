// Merging incoming phone entries and groups (from a file, or from another device) into what
// a device holds: the device's entries move together into the first places, the incoming
// ones follow while places are free, and group members follow their entries.
#pragma once

#include "core/phonebook/PhoneBook.h"

#include <string>
#include <vector>

namespace orvane {

enum class PhoneMergeSource {
    File,    // an entry is taken when its name has 1 to 31 characters or it has a number
    Device,  // an entry is taken when it has a name or a number; names the target has get "_1"
};

struct PhoneMergeResult {
    PhoneBook book;            // the device's book with the merged entry and group tables
    int entriesKept = 0;       // the device's own
    int entriesAdded = 0;
    int entriesDropped = 0;    // taken but without a free place
    int entriesRenamed = 0;    // (from a device) renamed to keep apart from an entry of the target
    int groupsKept = 0;        // the device's groups that stayed
    int groupsAdded = 0;
    int groupsDropped = 0;     // without a name or without members, or without a free place
};

// The new contents of the device book's entry and group tables; the further entries and
// the prefix bytes stay as read. Only the entries and groups of incoming are used.
PhoneMergeResult MergePhoneBook(const PhoneBook& device, const PhoneBook& incoming, PhoneMergeSource source);

// The name an entry from another device takes beside the kept entries' names: "_1" added on
// every equal comparison, in the kept entries' order; kept within the 32 bytes a name has,
// and made distinct from every kept name.
std::string DistinctPhoneName(const std::string& name, const std::vector<PhoneEntry>& kept, size_t keptCount);

}  // namespace orvane
