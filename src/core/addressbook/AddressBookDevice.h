// A device's address book read into a table and written back: operation 8 and operation 9 of
// the management session, with the records built from and turned into table rows.
#pragma once

#include "core/session/BookServices.h"
#include "core/session/DeviceWrites.h"
#include "core/addressbook/AddressBookMerge.h"
#include "core/addressbook/AddressBookTable.h"
#include "core/addressbook/ImportCounters.h"

#include <string>

namespace orvane {

struct SessionContext;

// The table of a completed operation 8: the groups first, then the entries, in device order.
AddressBookTable AddressBookFromRecords(const SessionContext& context);
// The records of operation 9 from a prepared table: the groups, then the entries, each in
// table order, numbers read from the cells, texts cut to their fields. False when the table
// holds more than the record areas.
bool AddressBookToRecords(const AddressBookTable& table, SessionContext& context);

// Runs operation 8 for the device and fills the table. When the run does not complete,
// shows 129 "Get Address Book failed" (unless showFailure is false) and returns false.
//
// A run that completed with records that are not whole (SessionContext::incomplete) is not the
// device's book: without `incomplete` it fails too, with 129 and the reason on a second line
// (shown whatever showFailure says, since the session showed nothing), so nothing is ever
// written back from it. A caller that only shows the book passes `incomplete`: it then gets
// what arrived, true, and the reason there (empty for a whole read), and shows its warning.
bool ReadAddressBook(const std::string& ip, AddressBookTable& table, const BookServices& services,
                     bool showFailure = true, std::string* incomplete = nullptr);

// The main window's counts for an import from another device: operation 8 for the device;
// when it completes, m_nEntryCount and m_nGroupCount take the book's counts.
bool ReadAddressBookCounts(const std::string& ip, DeviceImportCounters& counters, const BookServices& services);

struct PutAddressBookResult {
    AddressBookWritePlan plan;
    bool sent = false;          // operation 9 was run (the book was within its limits)
    bool completed = false;     // and it completed
    bool backupFailed = false;  // the backup before the write could not be saved: nothing was sent
    bool interrupted = false;   // an interrupt came before the write: nothing was sent
    WriteEnd end = WriteEnd::NotWritten;  // what the device holds after it (DeviceWrites.h)
    std::string backup;         // the backup saved before the write
};

// Cleans up, renumbers, checks the limits (61491, 61492) and, within them, sorts the table
// (unless sortForDevice is false) and writes it with operation 9. With pauseBeforeConnecting
// it first waits 3 s (the import from a file); it always waits 1 s before the limit check.
//
// The write is one unit (RunGuardedWrite): with asRead, the book as the device held it, the
// backup of it is saved under backupOperation just before anything is sent (a failed save: no
// write), and a write that breaks off after the device took the entries puts asRead back
// whole, so the device never keeps new entries under old groups.
PutAddressBookResult PutAddressBook(AddressBookTable& table, const std::string& ip, bool pauseBeforeConnecting,
                                    const BookServices& services, bool sortForDevice = true,
                                    const AddressBookTable* asRead = nullptr, const char* backupOperation = nullptr);

}  // namespace orvane
