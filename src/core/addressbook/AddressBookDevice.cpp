#include "core/addressbook/AddressBookDevice.h"

#include "core/BookFiles.h"
#include "core/session/BookServices.h"
#include "core/session/SessionContext.h"
#include "core/session/SessionFields.h"

#include <algorithm>
#include <memory>

namespace orvane {

AddressBookTable AddressBookFromRecords(const SessionContext& context) {
    AddressBookTable table;
    // A negative count is taken as 0 before the cast; as size_t, -1 would otherwise become the
    // largest possible count.
    const std::vector<AddressGroup> groups =
        DecodeAddressGroups(context.addressGroups, size_t(std::max(context.addressGroupCount, 0)));
    const std::vector<AddressEntry> entries =
        DecodeAddressEntries(context.addressEntries, size_t(std::max(context.addressEntryCount, 0)));
    table.rows.reserve(groups.size() + entries.size());
    for (const AddressGroup& g : groups) {
        AddressBookRow row;
        row[COLUMN_NAME] = g.name;
        row[COLUMN_DESCRIP] = g.description;
        row[COLUMN_TYPE] = "G";
        row[COLUMN_ID] = std::to_string(g.id);
        // Two letters cover all kinds: a group that is not GROUP_KIND_MAIL reads as "e" and is
        // written back as GROUP_KIND_EMAIL.
        row[COLUMN_PROTOCOL] = g.kind == GROUP_KIND_MAIL ? "m" : "e";
        std::vector<std::string> members;
        for (uint16_t m : g.members)
            members.push_back(std::to_string(m));
        row.setMembers(members);
        table.rows.push_back(std::move(row));
    }
    for (const AddressEntry& e : entries) {
        AddressBookRow row;
        row[COLUMN_NAME] = e.name;
        row[COLUMN_ADDR] = e.address;
        row[COLUMN_DESCRIP] = e.description;
        row[COLUMN_TYPE] = e.isEmail() ? "E" : "F";
        row[COLUMN_ID] = std::to_string(e.id);
        row[COLUMN_PROTOCOL] = e.isEmail() ? "e" : "f";
        row[COLUMN_LOCALUSER] = std::to_string(int(e.localUser));
        if (e.isEmail())
            row[COLUMN_PASSWD] = e.password;
        table.rows.push_back(std::move(row));
    }
    return table;
}

bool AddressBookToRecords(const AddressBookTable& table, SessionContext& context) {
    std::vector<AddressGroup> groups;
    std::vector<AddressEntry> entries;
    // Groups and entries may be mixed in the table: each goes to its own list, which keeps the
    // table's order.
    for (const AddressBookRow& r : table.rows) {
        if (r.isGroup()) {
            AddressGroup g;
            // The cast keeps 16 bits, so an ID of 65537 would become 1. PutAddressBook renumbers
            // from 1 and checks the limits before it comes here.
            g.id = uint16_t(r.id());
            g.name = r[COLUMN_NAME];
            g.kind = r[COLUMN_PROTOCOL] == "m" ? GROUP_KIND_MAIL : GROUP_KIND_EMAIL;
            for (const std::string& m : r.members())
                g.members.push_back(uint16_t(ReadDecimal(m)));
            g.description = r[COLUMN_DESCRIP];
            groups.push_back(std::move(g));
        } else {
            AddressEntry e;
            e.id = uint16_t(r.id());
            e.name = r[COLUMN_NAME];
            e.kind = r.isEmail() ? ADDRESS_KIND_EMAIL : ADDRESS_KIND_FAX;
            e.address = r[COLUMN_ADDR];
            e.localUser = int8_t(ReadDecimal(r[COLUMN_LOCALUSER]));
            e.description = r[COLUMN_DESCRIP];
            if (e.isEmail())
                e.password = r[COLUMN_PASSWD];
            entries.push_back(std::move(e));
        }
    }
    // The counts are set only after both areas are encoded. On false the group area may already be
    // filled, so the context must not be run.
    if (!EncodeAddressGroups(groups, context.addressGroups) || !EncodeAddressEntries(entries, context.addressEntries))
        return false;
    context.addressGroupCount = int(groups.size());
    context.addressEntryCount = int(entries.size());
    return true;
}

bool ReadAddressBook(const std::string& ip, AddressBookTable& table, const BookServices& services, bool showFailure,
                     std::string* incomplete) {
    auto context = NewSessionContext(ip, SESSION_OP_GET_ADDRESS_BOOK);
    if (!services.runSession(*context)) {
        if (showFailure)
            services.show(MSG_GET_ADDRESS_BOOK_FAILED, MessageIcon::Error);
        return false;
    }
    if (!context->incomplete.empty() && !incomplete) {
        services.showText(MSG_GET_ADDRESS_BOOK_FAILED,
                          IncompleteReadText(services, MSG_GET_ADDRESS_BOOK_FAILED, context->incomplete),
                          MessageIcon::Error);
        return false;
    }
    if (incomplete)
        *incomplete = context->incomplete;
    table = AddressBookFromRecords(*context);
    return true;
}

bool ReadAddressBookCounts(const std::string& ip, DeviceImportCounters& counters, const BookServices& services) {
    auto context = NewSessionContext(ip, SESSION_OP_GET_ADDRESS_BOOK);
    if (!services.runSession(*context))
        return false;
    // Only the limit warnings take these counts; the book itself is read again before a write.
    counters.m_nEntryCount = context->addressEntryCount;
    counters.m_nGroupCount = context->addressGroupCount;
    return true;
}

PutAddressBookResult PutAddressBook(AddressBookTable& table, const std::string& ip, bool pauseBeforeConnecting,
                                    const BookServices& services, bool sortForDevice, const AddressBookTable* asRead,
                                    const char* backupOperation) {
    PutAddressBookResult result;
    result.plan = PrepareAddressBookWrite(table, services.sleeper, pauseBeforeConnecting, sortForDevice);
    if (result.plan.tooManyGroups)
        services.show(MSG_GROUP_SIZE_EXCEEDS, MessageIcon::Warning);
    if (result.plan.tooManyEntries)
        services.show(MSG_EMAIL_SIZE_EXCEEDS, MessageIcon::Warning);
    if (!result.plan.writable())
        return result;
    auto context = NewSessionContext(ip, SESSION_OP_PUT_ADDRESS_BOOK);
    if (!AddressBookToRecords(table, *context))
        return result;

    std::unique_ptr<SessionContext> back;
    if (asRead) {
        back = NewSessionContext(ip, SESSION_OP_PUT_ADDRESS_BOOK);
        if (!AddressBookToRecords(*asRead, *back))
            back.reset();
    }
    std::function<bool()> backUp;
    if (asRead && backupOperation)
        backUp = [&] { return BackUpBeforeWrite(services, ip, backupOperation, *asRead); };
    const GuardedWriteResult written =
        RunGuardedSessionWrite(ip, "address book", *context, back.get(), backUp, services);
    result.interrupted = !written.begun;
    result.backupFailed = written.backupFailed;
    result.sent = written.sent;
    result.completed = written.written();
    result.end = written.end;
    result.backup = written.backup;
    return result;
}

}  // namespace orvane
