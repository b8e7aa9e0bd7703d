// The mail-client import (command 32839): addresses picked in the mail client's address book
// (through the directory's mail case: Init with five zero arguments, the host's picker in
// Query) appended to the selected device's book as e-mail entries, unless the book already
// has an e-mail entry of that name or address; the book cleaned up, renumbered and written
// back in table order; then the device's address-book page. The desktop supplies a picker
// dialog, orvanectl its --select; everything else, the messages included, happens here.
#pragma once

#include "core/session/BookServices.h"
#include "core/addressbook/AddressBookDevice.h"
#include "core/addressbook/AddressBookMerge.h"
#include "core/addressbook/ImportCounters.h"
#include "core/ldap/Directory.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

constexpr uint32_t MSG_MAPI_INIT_ERROR = 61663;      // "MAPI initialize error."
constexpr uint32_t MSG_MAPI_NOT_FOUND = 61664;       // "Unable to load MAPI32.dll."
constexpr uint32_t MSG_LOOKUP_INIT_FAILED = 61665;   // "Initialize LOOKUP module failed."
constexpr uint32_t MSG_QUERY_DATA_FAILED = 61666;    // "Query data failed."
constexpr uint32_t MSG_GET_DATA_FAILED = 61667;      // "Get data failed."

// The message of a failed Init: 61663 for E_FAIL (no address book found), 61664 for a missing
// module, 61665 for any other code.
uint32_t MailInitFailureMessage(uint32_t code);

// How far the directory part of the import came.
enum class MailImportStage {
    BookReadFailed,  // 129 shown; nothing asked from the mail client
    InitFailed,      // 61663 / 61664 / 61665 shown
    QueryFailed,     // 61666 shown, or nothing for a cancelled picker; no page
    GetDataFailed,   // 61667 shown; nothing written
    Collected,       // the picked records are in; the write may follow
};

// One record GetData returned and what the import does with it.
struct MailPickedRecord {
    enum Fate { Appended, NoAddress, SameName, SameAddress };
    std::string name, email, description;  // the texts of "cn", "mail" and "description"
    Fate fate = Appended;
};

// What a write after the collected records does: the records with their fate, the counters'
// warnings before the clean-up, the clean-up, and the book as it would be sent (in table
// order: the device's entries as read, then the appended ones).
struct MailImportPlan {
    std::vector<MailPickedRecord> records;
    int entriesAppended = 0;
    AddressBookFileCounters counters;  // the device's counts plus one, plus every appended entry
    bool warnEntries = false;          // 61492 before the clean-up (a warning only)
    bool warnGroups = false;           // 61491 before the clean-up
    AddressBookWritePlan write;
    AddressBookTable book;
};

// The attribute names the import asks for, in this order.
const std::vector<std::string>& MailImportAttributes();

class MailClientImport {
public:
    MailClientImport(std::string ip, const BookServices& services, const DirectoryCalls& calls = LookupDirectory());

    // The device's book (129 when it cannot be read), then the directory: Init, Query (the
    // picker), GetData until it returns 0, Release, Uninit, with the messages of each failure.
    // A failed Query ends the directory work without Release or Uninit (the next Init starts
    // afresh).
    MailImportStage collect();
    // Called when Init finds no address book (E_FAIL) before 61663 is shown: the front end may
    // let the user choose one (and hand it to the directory); true tries Init once more.
    void setSourceChooser(std::function<bool()> choose) { m_chooseSource = std::move(choose); }
    MailImportStage stage() const { return m_stage; }
    // The records GetData returned, each as its five texts.
    const std::vector<std::vector<std::string>>& records() const { return m_records; }
    const AddressBookTable& deviceBook() const { return m_book; }
    // Whether the device's address-book page is opened at the end: always, unless Query failed.
    bool opensPage() const { return !m_bQueryFailed; }

    // The dry run of commit() after a collect() that came to its end: no message, no pause,
    // nothing sent.
    MailImportPlan plan() const;
    // The counters' warnings, the clean-up, the 1 s pause, the limit check (61491 / 61492 and
    // nothing written beyond them) and operation 9 in table order. Nothing unless collected,
    // and only once.
    PutAddressBookResult commit();

private:
    std::string m_ip;
    BookServices m_services;
    const DirectoryCalls& m_calls;
    AddressBookTable m_book;
    std::vector<std::vector<std::string>> m_records;
    MailImportStage m_stage = MailImportStage::BookReadFailed;
    bool m_bQueryFailed = false;
    bool m_written = false;  // a collected book is written at most once
    std::function<bool()> m_chooseSource;
};

struct MailImportResult {
    MailImportStage stage = MailImportStage::BookReadFailed;
    MailImportPlan plan;       // when collected
    PutAddressBookResult put;  // when collected
    bool openPage = true;      // the page "/WEB/abIndex.htm" of the device is to be opened
};

// The whole command on the device: collect() and, when the records are in, commit().
// chooseSource: as MailClientImport::setSourceChooser (may be empty).
MailImportResult ImportMailClientAddresses(const std::string& ip, const BookServices& services,
                                           const DirectoryCalls& calls = LookupDirectory(),
                                           std::function<bool()> chooseSource = {});

}  // namespace orvane
