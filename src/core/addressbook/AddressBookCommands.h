// The address-book commands beneath their windows: the export to a file, the import from a
// file and the copy from another device. A front end chooses the file and the rows and shows
// what a write will do (plan()); everything else happens here, the messages included.
#pragma once

#include "core/session/BookServices.h"
#include "core/addressbook/AddressBookCsv.h"
#include "core/addressbook/AddressBookDevice.h"
#include "core/addressbook/AddressBookMerge.h"
#include "core/addressbook/ImportCounters.h"

#include <string>
#include <vector>

namespace orvane {

// Reads the device's book (129 when it cannot), asks before replacing an existing file
// (61563) and writes the file (61544 when it cannot be created).
// The book that was read is left in exported when given.
ExportOutcome ExportAddressBook(const std::string& ip, const std::string& path, const BookServices& services,
                               AddressBookTable* exported = nullptr,
                             std::string* incomplete = nullptr);
// The same with the file chosen once the book has been read (nothing chosen: Cancelled).
ExportOutcome ExportAddressBook(const std::string& ip, const FilePathChooser& choosePath, const BookServices& services,
                               AddressBookTable* exported = nullptr,
                             std::string* incomplete = nullptr);

// What a write after merging the chosen rows does: the merge, the preparation, and the book
// as it would be sent (sorted; unsorted when a limit stops the write).
struct AddressBookImportPlan {
    AddressMergeResult merge;
    AddressBookWritePlan write;
    AddressBookTable book;
    // The rows chosen from the file (or the source device), and the target's book as read.
    int chosenEntries = 0, chosenGroups = 0;
    int deviceEntries = 0, deviceGroups = 0;
    // What the write adds to the target's book: what was appended less the duplicates left out.
    int newEntries() const { return merge.entriesAppended - write.entryDuplicatesRemoved; }
    int newGroups() const { return merge.groupsAppended - write.groupDuplicatesRemoved; }
};

// The dry run in words, as orvanectl prints it and the import windows show it under their list:
// what is taken of the rows chosen (and the groups not taken for a name the book has), what of
// that is new and what is on the device already, then the device's book before and after the
// write, or why nothing would be written.
std::vector<std::string> DescribeAddressBookPlan(const AddressBookImportPlan& plan);

// The import window's work: the device's book, the file's rows, and on OK the merge and the
// write-back with its pauses.
class AddressBookFileImport {
public:
    AddressBookFileImport(std::string ip, std::string path, const BookServices& services);

    // Reads the device's book (129), then the file (61503 or 61504 with the path, information
    // icon). False when either fails: nothing will be written.
    bool open();
    // The file's rows, in file order.
    const std::vector<AddressBookRow>& rows() const { return m_rows; }
    const AddressBookTable& deviceBook() const { return m_book; }
    // The dry run of commit(): no message, no pause, nothing sent.
    AddressBookImportPlan plan(const std::vector<size_t>& selected) const;
    // The merge (61609 for each group whose name the device has), PutAddressBook with its
    // pause before connecting, then a pause of 3 s.
    PutAddressBookResult commit(const std::vector<size_t>& selected);
    // The window's counters: the device's counts plus one, plus every row the merge appended.
    const AddressBookFileCounters& counters() const { return m_counters; }

private:
    std::string m_ip, m_path;
    BookServices m_services;
    AddressBookTable m_book;
    std::vector<AddressBookRow> m_rows;
    AddressBookFileCounters m_counters;
};

// The copy of another device's address book into the target: the target's counts first, both
// books read, the merge without the group-name check, the write without the pause before
// connecting, and the main window's entry counter.
class AddressBookDeviceCopy {
public:
    AddressBookDeviceCopy(std::string sourceIp, std::string targetIp, DeviceImportCounters& counters,
                          const BookServices& services);

    // The target's counts (a failure is not reported here; the counts keep their values),
    // then the source's book and the target's. The reads show no message of their own (the
    // session reports why); false when either does not complete.
    bool open();
    // The source's rows in the order of a device's book: groups first, then entries.
    const std::vector<AddressBookRow>& rows() const { return m_rows; }
    const AddressBookTable& targetBook() const { return m_targetBook; }
    AddressBookImportPlan plan(const std::vector<size_t>& selected) const;
    // The merge, the write, then a pause of 3 s; m_nEntryCount becomes the target's count as
    // read at the start plus every entry the merge appended (duplicates removed later included).
    PutAddressBookResult commit(const std::vector<size_t>& selected);
    // In every case at the end: WarnAddressBookLimits.
    void finish() const;

private:
    std::string m_source, m_targetIp;
    DeviceImportCounters& m_counters;
    BookServices m_services;
    int m_entryCountAtStart = 1;
    std::vector<AddressBookRow> m_rows;
    AddressBookTable m_targetBook;
};

}  // namespace orvane
