// The writes to devices of this process, as units that begin whole or not at all.
//
// A write (one book or the copier profile replacing what a device holds) runs inside a
// DeviceWriteScope. The scope begins only while no interrupt has been asked for: once one has,
// nothing more starts, so an interrupt before the first byte of a write sends nothing. A write
// that has begun keeps going to its end (every section of the book, and putting the book back
// should the device break off half-way); the front end waits for it before it stops. Each
// scope keeps what went out section by section and the backup that was saved before it, so a
// front end can say per device what was written and which file a restore takes.
//
// The journal is process-wide and safe from any thread: a command line's signal watcher asks
// it while the writes run on their own threads. The sections of a write are noted from the
// thread the write runs on (NoteWriteSection), also from inside a session run on that thread.
#pragma once

#include "core/session/BookServices.h"
#include "core/session/SessionContext.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

constexpr uint32_t MSG_WRITE_PUT_BACK = 61741;     // "%s was not written whole: %s. ... put back ..."
constexpr uint32_t MSG_WRITE_NOT_WHOLE = 61742;    // "%s was not written whole: %s. It may now hold part ..."
constexpr uint32_t MSG_WRITE_BACKUP_HINT = 61743;  // "The backup %s holds what it held before ..."
constexpr uint32_t IDS_CLOSE_AFTER_WRITE = 61744;  // "Orvane closes once the write under way has ended."

// How a write ended, as far as this process knows.
enum class WriteEnd {
    Running,         // not ended yet
    NotWritten,      // nothing the device took: every section refused or never sent
    Written,         // every section acknowledged
    PutBack,         // broke off half-way; the book as read was written back whole
    Inconsistent,    // broke off half-way and could not be put back (or was not, after a cancel)
    Unknown,         // its one section went out and no answer came: taken or not
};

// One section of a write and how far it came.
struct WriteSectionState {
    std::string name;  // "entries", "groups", "phone entries", "profiles", "copier profile" ...
    WriteSection state = WriteSection::NotSent;
};

// What the journal knows of one write.
struct DeviceWriteRecord {
    std::string ip;
    std::string what;    // "address book", "phone book", "scan-to profiles", "copier profile"
    std::string backup;  // the backup saved before it (empty: none)
    std::vector<WriteSectionState> sections;
    std::vector<WriteSectionState> putBack;  // the sections of the book as read, written back
    WriteEnd end = WriteEnd::Running;
    std::string detail;  // how it ended, in a few words, when it did not end Written
};

// The sections of a session write operation, in the order they go: operation 9 has the
// entries and the groups, every other write one section. Empty for a read.
std::vector<std::string> WriteSectionNames(int operation);

class DeviceWriteScope {
public:
    DeviceWriteScope(std::string ip, std::string what);
    ~DeviceWriteScope();  // ends the write as it stands (Running becomes what its sections say)
    DeviceWriteScope(const DeviceWriteScope&) = delete;
    DeviceWriteScope& operator=(const DeviceWriteScope&) = delete;

    // False when an interrupt came before the write: nothing may be sent.
    bool begun() const { return m_begun; }
    void setBackup(const std::string& path);
    // The state of a section by name (added in the order they are first noted).
    void noteSection(const std::string& name, WriteSection state);
    // Every section of a session write from the context after its run.
    void noteSections(const SessionContext& context);
    // From now on the sections noted are those of putting the book as read back.
    void beginPutBack();
    // How it ended; the scope's destructor then only closes it.
    void end(WriteEnd end, std::string detail = {});

    // This write's record as it stands.
    DeviceWriteRecord record() const;
    // Whether the write so far is partial: some section the device took or may have taken,
    // and not all of them acknowledged.
    bool partial() const;
    // Whether some section went out at all (acknowledged or unanswered).
    bool anyTaken() const;

private:
    friend void NoteWriteSection(int operation, size_t index, WriteSection state);
    size_t m_index = 0;  // the journal's record
    bool m_begun = false;
    bool m_ended = false;
    bool m_putBack = false;
    DeviceWriteScope* m_outer = nullptr;  // the scope of this thread around this one, if any
};

// From inside a session write on the thread of a scope: section `index` of `operation` came
// this far. Nothing without a scope on the calling thread.
void NoteWriteSection(int operation, size_t index, WriteSection state);
// After a session run of a write on the scope's thread (the desktop runs the session itself
// on a worker): every section as the context says.
void NoteSessionWrite(const SessionContext& context);
// The backup saved before the write of the calling thread's scope.
void NoteWriteBackup(const std::string& path);

// The steps of one write of a book, which RunGuardedWrite runs in a scope.
struct GuardedWriteSteps {
    std::string ip;
    std::string what;  // "address book" ...
    std::vector<std::string> sections;  // the write's sections in their order (WriteSectionNames)
    // Saves the book as read (no backups configured: true); false when that failed (its
    // message shown): then nothing is written.
    std::function<bool()> backUp;
    // Sends the new book; true when every section was acknowledged.
    std::function<bool()> write;
    // Sends the book as read, whole; true when every section was acknowledged. Empty: the
    // write has no way back.
    std::function<bool()> putBack;
    // Whether the write ended by the user's cancel (the desktop's session window): then
    // nothing more is sent, and the message says what went.
    std::function<bool()> cancelled;
};

struct GuardedWriteResult {
    bool begun = false;         // false: an interrupt came first, nothing was sent
    bool backupFailed = false;  // nothing was sent
    bool sent = false;          // the write began sending
    WriteEnd end = WriteEnd::NotWritten;
    std::string backup;         // the backup saved before it
    bool written() const { return end == WriteEnd::Written; }
};

// A write whose sections did not all reach the device is not left half-done when that can be
// helped: the device gets the book as read back, whole (one attempt, right away), so it holds
// either what it held or the new book. What it then holds is shown through the services'
// Prompter: 61730 when it was put back, 61731 when it holds part of the write or may (with the
// backup that restores it).
GuardedWriteResult RunGuardedWrite(const GuardedWriteSteps& steps, const BookServices& services);

// The same for a write of one session operation: the new records in `write`, the book as read
// in `back` (null: no way back), backUp as in GuardedWriteSteps; the sections are the
// operation's, and the user's cancel is the write's own.
GuardedWriteResult RunGuardedSessionWrite(const std::string& ip, const std::string& what, SessionContext& write,
                                          SessionContext* back, std::function<bool()> backUp,
                                          const BookServices& services);

// The journal of the process.
namespace device_writes {

// From now on no write begins. Returns how many are running (they go on to their end).
size_t Interrupt();
bool Interrupted();
size_t Active();
// Every write of the run so far, in the order they began.
std::vector<DeviceWriteRecord> Records();
// Called on the writing thread, with no lock held, each time a write ends and no other runs.
void SetIdleListener(std::function<void()> listener);

// Tests: forget every record and the interrupt.
void ResetForTesting();

}  // namespace device_writes

// "entries and groups", "phone entries, extra entries and phone groups": the names joined.
std::string JoinSectionNames(const std::vector<std::string>& names);

// What a write's record says in one line: "address book written", "address book: the entries
// were taken, the groups not sent", ... (without the address).
std::string DescribeDeviceWrite(const DeviceWriteRecord& record);

}  // namespace orvane
