// Merging incoming rows into a device's book, and the clean-up, renumbering, limit check and
// sort that prepare a book for writing back. All of it is plain table work: the pauses, the
// messages and the device run belong to PutAddressBook (AddressBookDevice.h), which runs the
// same preparation, so a dry run shows exactly what a write would send.
#pragma once

#include "core/Services.h"
#include "core/addressbook/AddressBookTable.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orvane {

struct AddressMergeResult {
    int entriesAppended = 0;                // every entry appended, group members included
    int groupsAppended = 0;
    std::vector<std::string> skippedGroups;  // incoming groups whose name the book already had (61609)
};

// Appends the selected incoming rows (indices into incoming, in list order) to target.
// A group brings along, as new e-mail entries, the e-mail rows of incoming (selected or not)
// its members name; a member without such a row is dropped. With checkGroupNames a group
// whose name the target already holds is skipped (the file import); the copy between
// devices appends it all the same. Indices outside incoming are passed over.
AddressMergeResult MergeAddressBook(const std::vector<AddressBookRow>& incoming, const std::vector<size_t>& selected,
                                    AddressBookTable& target, bool checkGroupNames = true);

// The steps of the preparation, in order; each returns how many rows it changed.
// Later entries equal to an earlier one in name, address, type and local-user value go; group
// members that named them name the earlier entry.
int RemoveDuplicateEntries(AddressBookTable& table);
// A later group of the same name that holds every member of an earlier one goes.
int RemoveDuplicateGroups(AddressBookTable& table);
// Entries 1, 2, 3 ... and groups 1, 2, 3 ... in table order; members follow their entries.
// A member that names no entry of the table is dropped (it would name some other entry once
// the IDs change). Returns the number of rows whose ID changed.
int RenumberAddressBook(AddressBookTable& table);
// Groups first, then fax entries, then e-mail entries, each by name.
void SortAddressBookForDevice(AddressBookTable& table);

// What a write-back of the table does, as the preparation found it.
struct AddressBookWritePlan {
    int entryDuplicatesRemoved = 0;
    int groupDuplicatesRemoved = 0;
    int renumbered = 0;
    int entries = 0;  // what would be written
    int groups = 0;
    bool tooManyGroups = false;   // 61491
    bool tooManyEntries = false;  // 61492
    bool writable() const { return !tooManyGroups && !tooManyEntries; }
};

// The preparation of a write-back: duplicates, renumbering, the limits and, within them,
// the sort (unless sortForDevice is false: the mail-client import sends the book in table
// order). With a sleeper it takes the protocol's pauses at their places (3 s before the
// renumbering when pauseBeforeConnecting, then 1 s before the limit check); without one it
// is the dry run.
AddressBookWritePlan PrepareAddressBookWrite(AddressBookTable& table, Sleeper* sleeper = nullptr,
                                             bool pauseBeforeConnecting = false, bool sortForDevice = true);

}  // namespace orvane
