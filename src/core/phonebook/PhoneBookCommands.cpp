#include "core/phonebook/PhoneBookCommands.h"

#include "core/backup/DeviceBackups.h"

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
    if (!completed)
        services.show(failureMessage, MessageIcon::Error);
    services.pause(2);
    return completed;
}

}  // namespace

bool ReadPhoneBook(const std::string& ip, PhoneBook& book, const BookServices& services) {
    auto entries = NewSessionContext(ip, SESSION_OP_GET_PHONE_BOOK);
    if (!services.runSession(*entries)) {
        services.show(MSG_GET_PHONE_BOOK_FAILED, MessageIcon::Error);
        return false;
    }
    auto groups = NewSessionContext(ip, SESSION_OP_GET_PHONE_GROUPS);
    if (!services.runSession(*groups)) {
        services.show(MSG_GET_PHONE_GROUP_FAILED, MessageIcon::Error);
        return false;
    }
    book.entries = DecodePhoneEntries(entries->phoneEntries);
    book.extra = DecodePhoneExtra(entries->phoneExtra);
    book.groups = DecodePhoneGroups(groups->phoneGroups);
    return true;
}

PutPhoneBookResult PutPhoneBook(const std::string& ip, const PhoneBook& book, const BookServices& services) {
    PutPhoneBookResult r;
    r.entries = putTable(ip, SESSION_OP_PUT_PHONE_BOOK, book, MSG_PUT_PHONE_BOOK_FAILED, services);
    r.extra = putTable(ip, SESSION_OP_PUT_PHONE_EXTRA, book, MSG_PUT_PHONE_BOOK_FAILED, services);
    r.groups = putTable(ip, SESSION_OP_PUT_PHONE_GROUPS, book, MSG_PUT_PHONE_GROUP_FAILED, services);
    return r;
}

ExportOutcome ExportPhoneBook(const std::string& ip, const std::string& path, const BookServices& services,
                             PhoneBook* exported) {
    return ExportPhoneBook(ip, FixedPath(path), services, exported);
}

ExportOutcome ExportPhoneBook(const std::string& ip, const FilePathChooser& choosePath, const BookServices& services,
                             PhoneBook* exported) {
    return ExportBook(
        choosePath, exported, [&](PhoneBook& book) { return ReadPhoneBook(ip, book, services); },
        [](const PhoneBook& book, const std::string& file) { return WritePhoneBookCsv(book, file); },
        MessageIcon::Information, services);
}

namespace {

// Everything has been read: the merge, and unless it is a dry run the write.
PhoneBookImportResult mergeAndPut(const std::string& ip, const PhoneBook& device, const PhoneBook& incoming,
                                  PhoneMergeSource source, const BookServices& services, bool dryRun) {
    PhoneBookImportResult result;
    result.read = true;
    result.merge = MergePhoneBook(device, incoming, source);
    if (dryRun)
        return result;
    const char* operation = source == PhoneMergeSource::File ? backup_op::PHONE_BOOK_IMPORT : backup_op::PHONE_BOOK_COPY;
    if (!BackUpBeforeWrite(services, ip, operation, device)) {
        result.backupFailed = true;
        return result;
    }
    result.sent = true;
    result.put = PutPhoneBook(ip, result.merge.book, services);
    return result;
}

}  // namespace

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
    const FileResult read = ReadPhoneBookCsv(*path, incoming);
    if (!read.ok()) {
        services.showText(read.messageId, read.textWithDetail(services.texts()), MessageIcon::Information);
        return result;
    }
    PhoneBookImportResult merged = mergeAndPut(ip, device, incoming, PhoneMergeSource::File, services, dryRun);
    merged.deviceRead = merged.fileChosen = true;
    return merged;
}

PhoneBookImportResult CopyPhoneBook(const std::string& sourceIp, const std::string& targetIp,
                                    const BookServices& services, bool dryRun) {
    PhoneBookImportResult result;
    PhoneBook target, source;
    if (!ReadPhoneBook(targetIp, target, services) || !ReadPhoneBook(sourceIp, source, services))
        return result;
    result = mergeAndPut(targetIp, target, source, PhoneMergeSource::Device, services, dryRun);
    result.deviceRead = true;
    return result;
}

}  // namespace orvane
