#include "core/ldap/LdapImport.h"

#include "core/session/BookServices.h"

#include <utility>

namespace orvane {

// Only accepted rows use up a number: with three rows, selection {0, 9, 2} and entry number 7, the
// IDs are 7 and 8 and 9 is returned. A repeated index is appended again.
int AppendLdapRows(const std::vector<LdapResultRow>& rows, const std::vector<size_t>& selected,
                   AddressBookTable& book, int entryNumber) {
    for (size_t index : selected) {
        if (index >= rows.size())
            continue;
        const LdapResultRow& r = rows[index];
        book.rows.push_back(NewEmailEntry(r.name, r.email, r.description, entryNumber++));
    }
    return entryNumber;
}

LdapImport::LdapImport(std::string ip, LdapServerConfig server, int entryNumber, const BookServices& services,
                       const DirectoryCalls& calls)
    : m_ip(std::move(ip)), m_server(std::move(server)), m_entryNumber(entryNumber), m_services(services),
      m_calls(calls) {}

bool LdapImport::open() { return ReadAddressBook(m_ip, m_book, m_services, false); }

const LdapSearchOutcome& LdapImport::search(LdapSearchRequest request, const LdapSearchHooks& hooks) {
    request.server = m_server;
    m_last = RunLdapSearch(m_calls, request, hooks);
    // Without a sent query the old rows stay, so indices selected from them keep their meaning.
    if (m_last.sent)
        m_rows = m_last.rows;
    return m_last;
}

AddressBookImportPlan LdapImport::plan(const std::vector<size_t>& selected) const {
    AddressBookImportPlan plan;
    plan.book = m_book;
    const size_t before = plan.book.rows.size();
    AppendLdapRows(m_rows, selected, plan.book, m_entryNumber);
    // Counted from the table, not from selected, so indices that were passed over are not
    // included.
    plan.merge.entriesAppended = int(plan.book.rows.size() - before);
    plan.write = PrepareAddressBookWrite(plan.book);
    return plan;
}

PutAddressBookResult LdapImport::commit(const std::vector<size_t>& selected) {
    // OK is offered only with a row selected; without one there is nothing to write.
    if (selected.empty())
        return {};
    m_completed = true;
    const AddressBookTable asRead = m_book;
    m_entryNumber = AppendLdapRows(m_rows, selected, m_book, m_entryNumber);
    return PutAddressBook(m_book, m_ip, false, m_services, true, &asRead, backup_op::LDAP_IMPORT);
}

}  // namespace orvane
