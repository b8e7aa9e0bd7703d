// The counters behind the limit warnings after an import, kept by whoever runs the imports
// for the whole run (the desktop's device list view and main window; orvanectl for one
// command), and the run-wide list of profiles copied from other devices.
#pragma once

#include "core/Services.h"
#include "core/session/SessionFields.h"

#include <vector>

namespace orvane {

// The device list view's two counters for imports from a file. Both start at 1 and count
// one more than the book holds: after a device's book is read they are its entry and group
// counts plus one, and every row a merge appends adds one, duplicates included.
struct AddressBookFileCounters {
    int entryCounter = 1;
    int groupCounter = 1;

    // The import window's counters for a book of the given counts.
    static AddressBookFileCounters afterRead(size_t entries, size_t groups);
    void addAppended(int entries, int groups);
};

// After an import window closed with OK: when its entry counter differs from the view's, the
// view takes both counters and warns (61492 for more than 300 entries, 61491 for more than 20
// groups, warning icons). Returns whether the view took them.
bool WarnAfterFileImport(AddressBookFileCounters& view, const AddressBookFileCounters& window, Prompter& prompter,
                         const StringTable& table);

// The main window's state for imports from another device and from LDAP.
struct DeviceImportCounters {
    int m_nEntryCount = 1;  // the target's entries as last read, plus those a confirmed import appended
    int m_nGroupCount = 1;  // the target's groups as last read
    std::vector<Profile> m_importedProfiles;  // every profile copied from another device in this run

    // Appends copies of the profiles; true when the list then holds more than 40 (61585).
    bool addImportedProfiles(const std::vector<Profile>& chosen);
};

// 61492 when m_nEntryCount is above 300, then 61491 when m_nGroupCount is above 20.
void WarnAddressBookLimits(const DeviceImportCounters& counters, Prompter& prompter, const StringTable& table);

}  // namespace orvane
