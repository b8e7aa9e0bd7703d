#include "core/phonebook/PhoneBookCommands.h"

#include "core/session/BookServices.h"

#include "core/session/SessionContext.h"
#include "core/session/SessionFields.h"

#include <memory>

namespace orvane {

namespace {

bool putTable(const std::string& ip, int operation, const PhoneBook& book, uint32_t failureMessage,
              const BookServices& services) {
    auto context = NewSessionContext(ip, operation);
    bool encoded = false;
    switch (operation) {
    case SESSION_OP_PUT_PHONE_BOOK: encoded = EncodePhoneEntries(book.entries, context->phoneEntries); break;
    case SESSION_OP_PUT_PHONE_EXTRA: encoded = EncodePhoneExtra(book.extra, context->phoneExtra); break;
    default: encoded = EncodePhoneGroups(book.groups, context->phoneGroups); break;
    }
    const bool completed = encoded && services.runSession(*context);
    NoteSessionWrite(*context);
    if (!completed)
        services.show(failureMessage, MessageIcon::Error);
    services.pause(2);
    return completed;
}

// The three tables in their order, up to the first that fails.
bool putTables(const std::string& ip, const PhoneBook& book, const BookServices& services, PutPhoneBookResult* r) {
    const bool entries = putTable(ip, SESSION_OP_PUT_PHONE_BOOK, book, MSG_PUT_PHONE_BOOK_FAILED, services);
    const bool extra = entries && putTable(ip, SESSION_OP_PUT_PHONE_EXTRA, book, MSG_PUT_PHONE_BOOK_FAILED, services);
    const bool groups = extra && putTable(ip, SESSION_OP_PUT_PHONE_GROUPS, book, MSG_PUT_PHONE_GROUP_FAILED, services);
    if (r) {
        r->entries = entries;
        r->extra = extra;
        r->groups = groups;
    }
    return entries && extra && groups;
}

// A table of the read that did not come whole: the read's message with the reason (true: the
// read fails), or the reason handed to a caller that only shows the book.
bool refuseIncomplete(const SessionContext& context, uint32_t message, const BookServices& services,
                      std::string* incomplete) {
    if (context.incomplete.empty())
        return false;
    if (incomplete) {
        if (incomplete->empty())
            *incomplete = context.incomplete;
        return false;
    }
    services.showText(message, IncompleteReadText(services, message, context.incomplete), MessageIcon::Error);
    return true;
}

}  // namespace

bool ReadPhoneBook(const std::string& ip, PhoneBook& book, const BookServices& services, std::string* incomplete) {
    if (incomplete)
        incomplete->clear();
    auto entries = NewSessionContext(ip, SESSION_OP_GET_PHONE_BOOK);
    if (!services.runSession(*entries)) {
        services.show(MSG_GET_PHONE_BOOK_FAILED, MessageIcon::Error);
        return false;
    }
    if (refuseIncomplete(*entries, MSG_GET_PHONE_BOOK_FAILED, services, incomplete))
        return false;
    auto groups = NewSessionContext(ip, SESSION_OP_GET_PHONE_GROUPS);
    if (!services.runSession(*groups)) {
        services.show(MSG_GET_PHONE_GROUP_FAILED, MessageIcon::Error);
        return false;
    }
    if (refuseIncomplete(*groups, MSG_GET_PHONE_GROUP_FAILED, services, incomplete))
        return false;
    book.entries = DecodePhoneEntries(entries->phoneEntries);
    book.extra = DecodePhoneExtra(entries->phoneExtra);
    book.groups = DecodePhoneGroups(groups->phoneGroups);
    return true;
}

PutPhoneBookResult PutPhoneBook(const std::string& ip, const PhoneBook& book, const BookServices& services,
                                const PhoneBook* asRead, const char* backupOperation) {
    PutPhoneBookResult r;
    GuardedWriteSteps steps;
    steps.ip = ip;
    steps.what = "phone book";
    for (int op : {SESSION_OP_PUT_PHONE_BOOK, SESSION_OP_PUT_PHONE_EXTRA, SESSION_OP_PUT_PHONE_GROUPS})
        steps.sections.push_back(WriteSectionNames(op).front());
    if (asRead && backupOperation)
        steps.backUp = [&] { return BackUpBeforeWrite(services, ip, backupOperation, *asRead); };
    steps.write = [&] { return putTables(ip, book, services, &r); };
    if (asRead)
        steps.putBack = [&] { return putTables(ip, *asRead, services, nullptr); };
    const GuardedWriteResult written = RunGuardedWrite(steps, services);
    r.interrupted = !written.begun;
    r.backupFailed = written.backupFailed;
    r.end = written.end;
    r.backup = written.backup;
    return r;
}

ExportOutcome ExportPhoneBook(const std::string& ip, const std::string& path, const BookServices& services,
                             PhoneBook* exported, std::string* incomplete) {
    return ExportPhoneBook(ip, FixedPath(path), services, exported, incomplete);
}

ExportOutcome ExportPhoneBook(const std::string& ip, const FilePathChooser& choosePath, const BookServices& services,
                             PhoneBook* exported, std::string* incomplete) {
    return ExportBook(
        choosePath, exported, [&](PhoneBook& book) { return ReadPhoneBook(ip, book, services, incomplete); },
        [](const PhoneBook& book, const std::string& file) { return WritePhoneBookCsv(book, file); },
        MessageIcon::Information, services);
}

namespace {

// The write of a merge that was made from what the device held.
void putMerge(const std::string& ip, const PhoneBook& device, PhoneMergeSource source, const BookServices& services,
              PhoneBookImportResult& result) {
    const char* operation =
        source == PhoneMergeSource::File ? backup_op::PHONE_BOOK_IMPORT : backup_op::PHONE_BOOK_COPY;
    result.put = PutPhoneBook(ip, result.merge.book, services, &device, operation);
    result.backupFailed = result.put.backupFailed;
    result.sent = !result.put.backupFailed && !result.put.interrupted;
}

// Everything has been read: the merge, and unless it is a dry run the write.
PhoneBookImportResult mergeAndPut(const std::string& ip, const PhoneBook& device, const PhoneBook& incoming,
                                  PhoneMergeSource source, const BookServices& services, bool dryRun) {
    PhoneBookImportResult result;
    result.read = true;
    result.merge = MergePhoneBook(device, incoming, source);
    if (!dryRun)
        putMerge(ip, device, source, services, result);
    return result;
}

// The file of an import; false with its message shown when it cannot be used.
bool readImportFile(const std::string& path, PhoneBook& incoming, const BookServices& services,
                    size_t* rowsRead = nullptr) {
    const FileResult read = ReadPhoneBookCsv(path, incoming, PhoneCsvRead::Incoming, rowsRead);
    if (!read.ok()) {
        services.showText(read.messageId, read.textWithDetail(services.texts()), MessageIcon::Information);
        return false;
    }
    return true;
}

std::string phoneEntries(long long n) { return CountText(n, "entry", "entries"); }
std::string phoneGroups(long long n) { return CountText(n, "group", "groups"); }

}  // namespace

bool PhoneBookFileImport::readDevice() {
    m_result = {};
    m_result.deviceRead = ReadPhoneBook(m_ip, m_device, m_services);
    return m_result.deviceRead;
}

bool PhoneBookFileImport::readFile(const std::string& path) {
    m_result.fileChosen = true;
    m_incoming = PhoneBook{};
    if (!m_result.deviceRead || !readImportFile(path, m_incoming, m_services))
        return false;
    m_result.read = true;
    m_result.merge = MergePhoneBook(m_device, m_incoming, PhoneMergeSource::File);
    return true;
}

const PhoneBookImportResult& PhoneBookFileImport::commit() {
    if (m_result.read && !m_result.sent && !m_result.backupFailed && !m_result.put.interrupted)
        putMerge(m_ip, m_device, PhoneMergeSource::File, m_services, m_result);
    return m_result;
}

std::vector<PhoneFileRow> PhoneFileRows(const PhoneBook& file) {
    std::vector<PhoneFileRow> rows;
    for (const PhoneEntry& e : file.entries.slots)
        if (!IsFreePhoneEntry(e))
            rows.push_back({false, e.name, e.phoneNo, 0});
    for (const PhoneGroup& g : file.groups.slots)
        if (IsPhoneGroupInUse(g))
            rows.push_back({true, g.name, std::string(), PhoneGroupMemberCount(g)});
    return rows;
}

std::vector<std::string> DescribePhoneBookPlan(const PhoneMergeResult& m) {
    std::vector<std::string> lines;
    lines.push_back("Appended: " + phoneEntries(m.entriesAdded) + ", " + phoneGroups(m.groupsAdded) +
                    " (after the device's " + phoneEntries(m.entriesKept) + " and " + phoneGroups(m.groupsKept) + ")");
    lines.push_back("Dropped: " + phoneEntries(m.entriesDropped) + " beyond the " + std::to_string(PHONE_ENTRY_COUNT) +
                    " places, " + phoneGroups(m.groupsDropped) + " without members or beyond the " +
                    std::to_string(PHONE_GROUP_COUNT) + " places");
    lines.push_back("Would write " + phoneEntries(m.entriesKept + m.entriesAdded) + " and " +
                    phoneGroups(m.groupsKept + m.groupsAdded) + ".");
    return lines;
}

PhoneBookImportResult ImportPhoneBookFile(const std::string& ip, const std::string& path, const BookServices& services,
                                          bool dryRun) {
    return ImportPhoneBookFile(ip, FixedPath(path), services, dryRun);
}

PhoneBookImportResult ImportPhoneBookFile(const std::string& ip, const FilePathChooser& choosePath,
                                          const BookServices& services, bool dryRun) {
    PhoneBookImportResult result;
    PhoneBook device;
    if (!ReadPhoneBook(ip, device, services))
        return result;
    result.deviceRead = true;
    const std::optional<std::string> path = choosePath();
    if (!path)
        return result;
    result.fileChosen = true;
    PhoneBook incoming;
    size_t fileRows = 0;
    if (!readImportFile(*path, incoming, services, &fileRows))
        return result;
    PhoneBookImportResult merged = mergeAndPut(ip, device, incoming, PhoneMergeSource::File, services, dryRun);
    merged.deviceRead = merged.fileChosen = true;
    merged.fileRows = fileRows;
    return merged;
}

PhoneBookImportResult CopyPhoneBook(const std::string& sourceIp, const std::string& targetIp,
                                    const BookServices& services, bool dryRun) {
    PhoneBookImportResult result;
    PhoneBook target, source;
    // When the target cannot be read, the source is not contacted at all; deviceRead stays false
    // if either read fails.
    if (!ReadPhoneBook(targetIp, target, services) || !ReadPhoneBook(sourceIp, source, services))
        return result;
    result = mergeAndPut(targetIp, target, source, PhoneMergeSource::Device, services, dryRun);
    result.deviceRead = true;
    return result;
}

}  // namespace orvane
