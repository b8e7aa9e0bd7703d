// A device's address book read into a table and written back: operation 8 and operation 9 of
// the management session, with the records built from and turned into table rows.
#pragma once

#include "core/BookServices.h"
#include "core/addressbook/AddressBookMerge.h"
#include "core/addressbook/AddressBookTable.h"
#include "core/addressbook/ImportCounters.h"

#include <functional>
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
bool ReadAddressBook(const std::string& ip, AddressBookTable& table, const BookServices& services,
                     bool showFailure = true);

// The main window's counts for an import from another device: operation 8 for the device;
// when it completes, m_nEntryCount and m_nGroupCount take the book's counts.
bool ReadAddressBookCounts(const std::string& ip, DeviceImportCounters& counters, const BookServices& services);

struct PutAddressBookResult {
    AddressBookWritePlan plan;
    bool sent = false;          // operation 9 was run (the book was within its limits)
    bool completed = false;     // and it completed
    bool backupFailed = false;  // beforeSend said no: nothing was sent
};

// Cleans up, renumbers, checks the limits (61491, 61492) and, within them, sorts the table
// (unless sortForDevice is false) and writes it with operation 9. With pauseBeforeConnecting
// it first waits 3 s (the import from a file); it always waits 1 s before the limit check.
// beforeSend, when given, runs once the write is certain to go ahead, just before anything is
// sent (the backup of the book as read); when it gives false nothing is sent.
PutAddressBookResult PutAddressBook(AddressBookTable& table, const std::string& ip, bool pauseBeforeConnecting,
                                    const BookServices& services, bool sortForDevice = true,
                                    const std::function<bool()>& beforeSend = {});

}  // namespace orvane
