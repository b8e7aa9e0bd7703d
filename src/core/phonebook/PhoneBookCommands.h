// The phone book on a device: read (operations 20 then 22), written back (21, 24, 23), and
// the export, the import from a file and the copy from another device beneath their windows.
#pragma once

#include "core/session/BookServices.h"
#include "core/session/DeviceWrites.h"
#include "core/phonebook/PhoneBook.h"
#include "core/phonebook/PhoneBookCsv.h"
#include "core/phonebook/PhoneBookMerge.h"

#include <string>
#include <vector>

namespace orvane {

// Operation 20 (the entry table and the further entries), then operation 22 (the groups),
// each its own run. A run that does not complete shows 133 "Get Phone Book failed" or 134
// "Get Phone Group failed" and ends the read: false. A table that did not come whole fails the
// same way, with the reason on a second line, unless `incomplete` is given (a caller that only
// shows the book): then the book as it came, true, and the reason there (empty: whole).
bool ReadPhoneBook(const std::string& ip, PhoneBook& book, const BookServices& services,
                   std::string* incomplete = nullptr);

struct PutPhoneBookResult {
    bool entries = false;  // operation 21 completed
    bool extra = false;    // operation 24
    bool groups = false;   // operation 23
    bool interrupted = false;   // an interrupt came before the write: nothing was sent
    bool backupFailed = false;  // the backup could not be saved: nothing was sent
    WriteEnd end = WriteEnd::NotWritten;  // what the device holds after it (DeviceWrites.h)
    std::string backup;         // the backup saved before the write
    bool completed() const { return entries && extra && groups; }
};

// The entry table, the further entries and the group table, in that order, each its own run
// and each followed by a pause of 2 s whatever its outcome; a run that does not complete
// shows 135 "Put Phone Book failed" (the entry tables) or 136 "Put Phone Group failed". The
// three are one write (RunGuardedWrite): the first that fails ends it, since the tables after
// it belong to a book the device does not hold; with asRead (the book as the device held it)
// its backup is saved under backupOperation first, and a write that broke off after a table
// was taken puts asRead back, all three tables.
PutPhoneBookResult PutPhoneBook(const std::string& ip, const PhoneBook& book, const BookServices& services,
                                const PhoneBook* asRead = nullptr, const char* backupOperation = nullptr);

// ReadPhoneBook, the question before replacing a file (61563), the file (61544).
// The book that was read is left in exported when given.
ExportOutcome ExportPhoneBook(const std::string& ip, const std::string& path, const BookServices& services,
                             PhoneBook* exported = nullptr,
                             std::string* incomplete = nullptr);
// The same with the file chosen once the book has been read (nothing chosen: Cancelled).
ExportOutcome ExportPhoneBook(const std::string& ip, const FilePathChooser& choosePath, const BookServices& services,
                             PhoneBook* exported = nullptr,
                             std::string* incomplete = nullptr);

// How an import or a copy of the phone book ended.
struct PhoneBookImportResult {
    bool deviceRead = false;  // the device's book (the target's and the source's, for a copy) could be read
    bool fileChosen = false;  // (from a file) a file was chosen
    bool read = false;      // the book(s) and the file could be read
    PhoneMergeResult merge;  // what was (or, for a dry run, would be) written
    size_t fileRows = 0;     // (from a file) its rows; those past the book's 230 places are not taken
    bool sent = false;
    bool backupFailed = false;  // the backup before the write could not be saved: nothing sent
    PutPhoneBookResult put;
    bool completed() const { return read && sent && put.completed(); }
};

// The import from a file: ReadPhoneBook, the file (61503 or 61504 with the path: nothing is
// written), the merge, PutPhoneBook. With dryRun the merge is made and nothing is written.
PhoneBookImportResult ImportPhoneBookFile(const std::string& ip, const std::string& path, const BookServices& services,
                                          bool dryRun = false);
// The same with the file chosen once the device's book has been read; nothing chosen ends the
// import there (fileChosen false), nothing written.
PhoneBookImportResult ImportPhoneBookFile(const std::string& ip, const FilePathChooser& choosePath,
                                          const BookServices& services, bool dryRun = false);

// The import from a file in the steps of the desktop's window, which shows what the write
// does before it writes: the device's book, the file, the dry run, and on OK the write.
class PhoneBookFileImport {
public:
    PhoneBookFileImport(std::string ip, const BookServices& services) : m_ip(std::move(ip)), m_services(services) {}
    // ReadPhoneBook (133 or 134 shown when it fails): false.
    bool readDevice();
    // The file after the device's book (61503 or 61504 with the path shown when it cannot be
    // used: false), and the merge of it.
    bool readFile(const std::string& path);
    const PhoneBook& device() const { return m_device; }
    const PhoneBook& incoming() const { return m_incoming; }
    // The dry run: what the write puts on the device.
    const PhoneMergeResult& plan() const { return m_result.merge; }
    // The write of the plan (PutPhoneBook, after the backup of the device's book); once.
    const PhoneBookImportResult& commit();
    const PhoneBookImportResult& result() const { return m_result; }

private:
    std::string m_ip;
    const BookServices& m_services;
    PhoneBook m_device, m_incoming;
    PhoneBookImportResult m_result;
};

// The entries and groups of a file in use, in the order the import window lists them: the
// entries of the entry table, then the groups.
struct PhoneFileRow {
    bool group = false;
    std::string name;
    std::string number;  // entries
    size_t members = 0;  // groups
};
std::vector<PhoneFileRow> PhoneFileRows(const PhoneBook& file);

// The words of a phone book's dry run (the import window's text under its list): what is
// appended, what is dropped for the 200 entries and 20 groups a device holds, what would be
// written.
std::vector<std::string> DescribePhoneBookPlan(const PhoneMergeResult& merge);

// The copy from another device: both books read (the target's first), the merge as from a
// device, PutPhoneBook to the target. With dryRun nothing is written.
PhoneBookImportResult CopyPhoneBook(const std::string& sourceIp, const std::string& targetIp,
                                    const BookServices& services, bool dryRun = false);

}  // namespace orvane
