// The LDAP search window's work beneath it: the device's book read when it opens, the
// searches, and OK: the chosen result rows appended as e-mail entries numbered from the entry
// number handed in, the book written back without the pause before connecting. The desktop's
// search window and `orvanectl ldap import` only choose the search and the rows.
#pragma once

#include "core/session/BookServices.h"
#include "core/addressbook/AddressBookCommands.h"
#include "core/ldap/Directory.h"
#include "core/ldap/LdapSearch.h"
#include "core/ldap/LdapServerConfig.h"

#include <string>
#include <vector>

namespace orvane {

// Appends the selected result rows (indices into rows, in list order; others passed over) to
// the book: name, e-mail address, description, type "E", protocol "e", local user "0", and as
// ID the entry number, one more for each row. Returns the entry number after the last row.
int AppendLdapRows(const std::vector<LdapResultRow>& rows, const std::vector<size_t>& selected,
                   AddressBookTable& book, int entryNumber);

class LdapImport {
public:
    LdapImport(std::string ip, LdapServerConfig server, int entryNumber, const BookServices& services,
               const DirectoryCalls& calls = LookupDirectory());

    // Reads the device's book (operation 8). No message of its own when the read does not
    // complete (the session window has said why): the window then closes as if cancelled.
    bool open();
    // The server's settings the searches use (the desktop sets a password asked for here when
    // the file's could not be read).
    LdapServerConfig& server() { return m_server; }
    // One search: its request's server is this import's. The result list is replaced by the
    // rows that came, also when the search ends with an error; a refused search keeps the list.
    const LdapSearchOutcome& search(LdapSearchRequest request, const LdapSearchHooks& hooks = {});
    const LdapSearchOutcome& lastSearch() const { return m_last; }
    // The result list, in its order.
    const std::vector<LdapResultRow>& rows() const { return m_rows; }
    const AddressBookTable& deviceBook() const { return m_book; }

    // The dry run of commit(): no message, no pause, nothing sent.
    AddressBookImportPlan plan(const std::vector<size_t>& selected) const;
    // OK with at least one row selected: sets the completion flag, appends the rows and writes
    // the book back (61491 / 61492 and nothing written beyond the limits). Without a row it
    // does nothing.
    PutAddressBookResult commit(const std::vector<size_t>& selected);

    // Set by commit() with at least one row selected.
    bool completed() const { return m_completed; }
    // The entry number for the next import: the one handed in, plus the rows OK appended.
    int entryNumber() const { return m_entryNumber; }
    const std::string& ip() const { return m_ip; }

private:
    std::string m_ip;
    LdapServerConfig m_server;
    int m_entryNumber;
    BookServices m_services;
    const DirectoryCalls& m_calls;
    AddressBookTable m_book;
    LdapSearchOutcome m_last;
    std::vector<LdapResultRow> m_rows;
    bool m_completed = false;
};

}  // namespace orvane
