/*
 * Gives the book commands their shared steps: showing messages, building a session context,
 * confirming and writing an export file, and saving a backup before a write. Prompts, pauses and
 * sessions go through the pointers and the function held in BookServices, so the same command code
 * serves whichever front end filled them. The three BackUpBeforeWrite overloads differ only in the
 * hook method they pick and share one path for success and failure. A saved backup's path is
 * handed to the write journal of DeviceWrites.
 */
#include "core/session/BookServices.h"

#include "core/BookFiles.h"
#include "core/UserFiles.h"
#include "core/session/DeviceWrites.h"
#include "core/session/SessionRunner.h"

namespace orvane {

const StringTable& BookServices::texts() const { return strings ? *strings : orvane::strings(); }

MessageAnswer BookServices::show(uint32_t id, MessageIcon icon, MessageButtons buttons,
                                 const std::vector<std::string>& args) const {
    // Without args the table's text goes out as it stands, so a "%s" in it is not filled.
    const std::string text = args.empty() ? texts().text(id) : FillText(texts().text(id), args);
    return prompter->message(id, text, icon, buttons);
}

void BookServices::showText(uint32_t id, const std::string& text, MessageIcon icon) const {
    prompter->message(id, text, icon, MessageButtons::Ok);
}

void BookServices::pause(unsigned seconds) const { sleeper->sleepSeconds(seconds); }

std::string IncompleteReadText(const BookServices& services, uint32_t messageId, const std::string& reason) {
    return services.texts().text(messageId) + ":\n" + reason;
}

BookServices BookServicesOver(const SessionServices& session) {
    BookServices s;
    // The session services are captured by copy, so the caller's struct may go away, but the
    // objects it points to must outlive the result. The backups pointer stays null here: a caller
    // that wants backups sets it afterwards.
    s.runSession = [session](SessionContext& context) { return RunSession(context, session).completed; };
    s.prompter = session.prompter;
    s.sleeper = session.sleeper;
    s.strings = session.strings;
    return s;
}

std::unique_ptr<SessionContext> NewSessionContext(const std::string& ip, int operation) {
    auto context = std::make_unique<SessionContext>();
    context->deviceAddress = ip;
    context->port = SESSION_PORT;
    context->operation = operation;
    return context;
}

FilePathChooser FixedPath(const std::string& path) {
    return [path] { return std::optional<std::string>(path); };
}

bool ConfirmReplaceFile(const std::string& path, const BookServices& services) {
    return ConfirmOutputFile(path, *services.prompter, services.texts());
}

ExportOutcome WriteExportFile(const std::string& path, const std::function<FileResult(const std::string&)>& write,
                              MessageIcon icon, const BookServices& services) {
    // A No ends the export before write runs, so the existing file is not touched.
    if (!ConfirmReplaceFile(path, services))
        return ExportOutcome::NotReplaced;
    const FileResult written = write(path);
    if (written.ok())
        return ExportOutcome::Written;
    services.showText(written.messageId, written.textWithDetail(services.texts()), icon);
    return ExportOutcome::CannotCreate;
}

std::string BackupFailedText(const StringTable& strings, const std::string& ip, const std::string& reason) {
    return FillText(strings.text(MSG_BACKUP_FAILED), {ip, reason});
}

// ---- the step before a write ----

namespace {

template <typename Save>
bool backUp(const BookServices& services, const std::string& ip, Save save) {
    // Without a hook the step counts as passed and the write goes ahead with no backup path noted.
    if (!services.backups)
        return true;
    const BackupSaveResult saved = save(*services.backups);
    if (saved.ok) {
        // The path lands in the write scope open on this thread, where RunGuardedWrite picks it up
        // for its failure message. Outside a scope the note has no effect.
        NoteWriteBackup(saved.path);  // the file a restore takes, should the write break off
        return true;
    }
    services.showText(MSG_BACKUP_FAILED, BackupFailedText(services.texts(), ip, saved.message), MessageIcon::Error);
    return false;
}

}  // namespace

bool BackUpBeforeWrite(const BookServices& services, const std::string& ip, const char* operation,
                       const AddressBookTable& asRead) {
    return backUp(services, ip, [&](const BackupHook& b) { return b.saveAddressBook(ip, operation, asRead); });
}

bool BackUpBeforeWrite(const BookServices& services, const std::string& ip, const char* operation,
                       const PhoneBook& asRead) {
    return backUp(services, ip, [&](const BackupHook& b) { return b.savePhoneBook(ip, operation, asRead); });
}

bool BackUpBeforeWrite(const BookServices& services, const std::string& ip, const char* operation,
                       const std::vector<Profile>& asRead) {
    return backUp(services, ip, [&](const BackupHook& b) { return b.saveProfiles(ip, operation, asRead); });
}

}  // namespace orvane
