// What the address-book, phone-book and profile commands need from a front end: a way to run
// one session operation (the desktop behind its progress window, the command line in the
// blocking form), the Prompter for their messages and questions, the Sleeper for the
// protocol's pauses, and the strings. The commands themselves are the same for every front end.
#pragma once

#include "core/BookFiles.h"
#include "core/Services.h"
#include "core/session/BackupHook.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

struct SessionContext;
struct SessionServices;

// The device pages a command opens once it has written (the device's address followed by
// the path).
constexpr const char* ADDRESS_BOOK_PAGE = "/WEB/abIndex.htm";
constexpr const char* PROFILES_PAGE = "/WEB/pfIndex.htm";
constexpr const char* PHONE_BOOK_PAGE = "/WEB/phoneIndex.htm";

struct BookServices {
    // Runs the context's operation to its end; true when it completed (the completion flag).
    // The session reports its own failures (connection, refusal) as it runs.
    std::function<bool(SessionContext&)> runSession;
    Prompter* prompter = nullptr;
    Sleeper* sleeper = nullptr;
    const StringTable* strings = nullptr;  // null: strings()
    // Where every write saves what the device held just before it sends (the backup module's
    // DeviceBackups, core/backup/DeviceBackups.h); null: no backups.
    const BackupHook* backups = nullptr;

    const StringTable& texts() const;
    // Shows the message of the string table with that number (with its "%s" filled from args).
    MessageAnswer show(uint32_t id, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok,
                       const std::vector<std::string>& args = {}) const;
    // Shows a text built by the caller under the number it came from.
    void showText(uint32_t id, const std::string& text, MessageIcon icon) const;
    void pause(unsigned seconds) const;
};

// The text of a read whose records did not come whole (SessionContext::incomplete): the read's
// failure message and a colon, then the reason on a line of its own ("Get Address Book
// failed:\nthe device sent 200 bytes, not a whole number of 128-byte entries").
std::string IncompleteReadText(const BookServices& services, uint32_t messageId, const std::string& reason);

// The step every write takes just before it sends: with services.backups set, saves the book
// as read under the operation's name; when that fails shows MSG_BACKUP_FAILED (error icon) and
// returns false, and the write is not made. True without backups.
bool BackUpBeforeWrite(const BookServices& services, const std::string& ip, const char* operation,
                       const AddressBookTable& asRead);
bool BackUpBeforeWrite(const BookServices& services, const std::string& ip, const char* operation,
                       const PhoneBook& asRead);
bool BackUpBeforeWrite(const BookServices& services, const std::string& ip, const char* operation,
                       const std::vector<Profile>& asRead);

// Services that run each operation with RunSession over the given session services (the
// blocking form; its Prompter and Sleeper serve the commands too).
BookServices BookServicesOver(const SessionServices& session);

// A fresh context for one operation on the device's management port.
std::unique_ptr<SessionContext> NewSessionContext(const std::string& ip, int operation);

// The file of an export or an import, asked for once the device's data has been read (the
// desktop's file dialog); nothing when the user cancelled.
using FilePathChooser = std::function<std::optional<std::string>()>;

// A chooser that always gives path (the command line names the file up front).
FilePathChooser FixedPath(const std::string& path);

// Before a file is replaced: when path is an existing regular file (through its links), asks
// 61563 "File already exists, overwrite?" (Yes/No, question icon); true when the file may be
// written. "-", a FIFO or a device is written to without a question (core/UserFiles.h).
bool ConfirmReplaceFile(const std::string& path, const BookServices& services);

// How an export ended.
enum class ExportOutcome {
    Written,
    ReadFailed,    // the device's data could not be read; no file
    Cancelled,     // no file was chosen
    NotReplaced,   // the file exists and the answer to 61563 was No
    CannotCreate,  // 61544 was shown
};

// The file step of an export once the device's data is read: the question before replacing
// an existing file (61563), then write(path); when that fails its message is shown with icon.
ExportOutcome WriteExportFile(const std::string& path, const std::function<FileResult(const std::string&)>& write,
                              MessageIcon icon, const BookServices& services);

// The whole export of one book: read(book) from the device (false: ReadFailed, no file asked
// for), the book left in exported when given, the file chosen, then WriteExportFile with
// write(book, path).
template <class Book, class Read, class Write>
ExportOutcome ExportBook(const FilePathChooser& choosePath, Book* exported, Read read, Write write, MessageIcon icon,
                         const BookServices& services) {
    Book book{};
    if (!read(book))
        return ExportOutcome::ReadFailed;
    if (exported)
        *exported = book;
    const std::optional<std::string> path = choosePath();
    if (!path)
        return ExportOutcome::Cancelled;
    return WriteExportFile(
        *path, [&](const std::string& file) { return write(book, file); }, icon, services);
}

}  // namespace orvane
