#include "core/mailimport/MailClientImport.h"

#include "core/session/BookServices.h"

#include <utility>

namespace orvane {

namespace {

// The picked records appended to the book: skipped without an address, or when an e-mail
// entry of the book (the appended ones included) has the same name or the same address.
void appendRecords(const std::vector<std::vector<std::string>>& records, AddressBookTable& book,
                   AddressBookFileCounters& counters, std::vector<MailPickedRecord>& fates) {
    // The positions follow MailImportAttributes: 0 is the name, 1 the address and 3 the
    // description; fax and department are not used. A record with fewer texts gets empty ones in
    // their place.
    for (const std::vector<std::string>& texts : records) {
        MailPickedRecord r;
        r.name = texts.size() > 0 ? texts[0] : std::string();
        r.email = texts.size() > 1 ? texts[1] : std::string();
        r.description = texts.size() > 3 ? texts[3] : std::string();
        if (r.email.empty()) {
            r.fate = MailPickedRecord::NoAddress;
        } else {
            // Accepted records are pushed onto the same rows, so of two picks with the same
            // address the first is appended and the second is skipped. The first matching row
            // decides the fate, and within a row the name is compared before the address.
            for (const AddressBookRow& row : book.rows) {
                if (!row.isEmail())
                    continue;
                if (row[COLUMN_NAME] == r.name) {
                    r.fate = MailPickedRecord::SameName;
                    break;
                }
                if (row[COLUMN_ADDR] == r.email) {
                    r.fate = MailPickedRecord::SameAddress;
                    break;
                }
            }
        }
        if (r.fate == MailPickedRecord::Appended) {
            // The counter is passed on before it is raised, so it has to be advanced after each
            // appended entry and not once at the end.
            book.rows.push_back(NewEmailEntry(r.name, r.email, r.description, counters.entryCounter));
            counters.addAppended(1, 0);
        }
        fates.push_back(std::move(r));
    }
}

MailImportPlan appendAndWarn(const AddressBookTable& device, const std::vector<std::vector<std::string>>& records) {
    MailImportPlan plan;
    plan.book = device;
    plan.counters = AddressBookFileCounters::afterRead(device.entryCount(), device.groupCount());
    const AddressBookFileCounters before = plan.counters;
    appendRecords(records, plan.book, plan.counters, plan.records);
    plan.entriesAppended = plan.counters.entryCounter - before.entryCounter;
    // The counter is one ahead of the number of entries: with 10 on the device it starts at 11,
    // two appended records make it 13, and 13 - 1 = 12 is compared with the limit.
    plan.warnEntries = plan.counters.entryCounter - 1 > ADDRESS_MAX_ENTRIES;
    plan.warnGroups = plan.counters.groupCounter - 1 > ADDRESS_MAX_GROUPS;
    return plan;
}

}  // namespace

uint32_t MailInitFailureMessage(uint32_t code) {
    if (code == DIRECTORY_E_FAIL)
        return MSG_MAPI_INIT_ERROR;
    if (code == DIRECTORY_ERROR_MOD_NOT_FOUND)
        return MSG_MAPI_NOT_FOUND;
    return MSG_LOOKUP_INIT_FAILED;
}

// The list is static, so the pointers collect() takes from its texts stay valid during the query.
// Its order has to match the positions read in appendRecords.
const std::vector<std::string>& MailImportAttributes() {
    static const std::vector<std::string> names{"cn", "mail", "fax", "description", "department"};
    return names;
}

// The services are copied, but the directory calls are kept as a reference and must outlive this
// object.
MailClientImport::MailClientImport(std::string ip, const BookServices& services, const DirectoryCalls& calls)
    : m_ip(std::move(ip)), m_services(services), m_calls(calls) {}

MailImportStage MailClientImport::collect() {
    // Clears the results of an earlier run, so a repeated collect() that fails leaves no old
    // records behind, and one that succeeds may be committed again.
    m_records.clear();
    m_bQueryFailed = false;
    m_written = false;
    if (!ReadAddressBook(m_ip, m_book, m_services))
        return m_stage = MailImportStage::BookReadFailed;
    bool initialised = m_calls.init(nullptr, nullptr, nullptr, 0, 0) != 0;
    uint32_t code = initialised ? 0 : m_calls.lastError();
    // The second attempt replaces the error code, so the message describes the latest failure.
    // There is no third attempt, even if the second one also finds no address book.
    if (!initialised && code == DIRECTORY_E_FAIL && m_chooseSource && m_chooseSource()) {
        initialised = m_calls.init(nullptr, nullptr, nullptr, 0, 0) != 0;
        code = initialised ? 0 : m_calls.lastError();
    }
    if (!initialised) {
        m_services.show(MailInitFailureMessage(code), MessageIcon::Information);
        return m_stage = MailImportStage::InitFailed;
    }
    const char* names[DIRECTORY_RECORD_TEXTS];
    for (int i = 0; i < DIRECTORY_RECORD_TEXTS; ++i)
        names[i] = MailImportAttributes()[size_t(i)].c_str();
    if (!m_calls.query(nullptr, names, DIRECTORY_RECORD_TEXTS, nullptr, 0)) {
        // A cancelled picker is the user's own choice and shows no message, but it ends in the
        // same stage as a real failure, and no page is opened.
        if (m_calls.lastError() != DIRECTORY_E_CANCELLED)
            m_services.show(MSG_QUERY_DATA_FAILED, MessageIcon::Information);
        m_bQueryFailed = true;
        return m_stage = MailImportStage::QueryFailed;
    }
    DirectoryFetch fetch = FetchDirectoryRecords(m_calls);
    // Running out of data is the normal end of the fetch. With any other final code the records
    // received so far are dropped, so a partial selection is not written.
    if (fetch.finalCode != DIRECTORY_ERROR_NO_DATA) {
        m_services.show(MSG_GET_DATA_FAILED, MessageIcon::Information);
        m_calls.release();
        m_calls.uninit();
        return m_stage = MailImportStage::GetDataFailed;
    }
    m_calls.release();
    m_calls.uninit();
    m_records = std::move(fetch.records);
    return m_stage = MailImportStage::Collected;
}

// Works on copies and changes nothing in the object, so it can be called before commit() without
// affecting it.
MailImportPlan MailClientImport::plan() const {
    MailImportPlan plan = appendAndWarn(m_book, m_records);
    plan.write = PrepareAddressBookWrite(plan.book, nullptr, false, false);
    return plan;
}

PutAddressBookResult MailClientImport::commit() {
    if (m_stage != MailImportStage::Collected || m_written)
        return {};
    m_written = true;
    MailImportPlan plan = appendAndWarn(m_book, m_records);
    if (plan.warnEntries)
        m_services.show(MSG_EMAIL_SIZE_EXCEEDS, MessageIcon::Warning);
    if (plan.warnGroups)
        m_services.show(MSG_GROUP_SIZE_EXCEEDS, MessageIcon::Warning);
    // m_book is still the book as read: the records went into the plan's copy.
    return PutAddressBook(plan.book, m_ip, false, m_services, false, &m_book, backup_op::MAIL_IMPORT);
}

MailImportResult ImportMailClientAddresses(const std::string& ip, const BookServices& services,
                                           const DirectoryCalls& calls, std::function<bool()> chooseSource) {
    MailClientImport import(ip, services, calls);
    import.setSourceChooser(std::move(chooseSource));
    MailImportResult result;
    result.stage = import.collect();
    // At any other stage the plan and the write result keep their default values, so the caller
    // has to look at the stage first.
    if (result.stage == MailImportStage::Collected) {
        result.plan = import.plan();
        result.put = import.commit();
    }
    result.openPage = import.opensPage();
    return result;
}

}  // namespace orvane
