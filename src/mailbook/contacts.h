// The entries of the mail client's address books as this library keeps them, whatever book
// they came from, and the rules that turn them into the texts of a directory record.
#pragma once

#include <string>
#include <vector>

namespace mailbook {

struct EmailAddress {
    std::string value;
    std::vector<std::string> types;  // lower case: "internet", "x400", "work", "pref", ...
    int pref = 0;                    // 1 (most preferred) to 100; 0 when not given
};

struct Contact {
    std::string name;                  // the display name
    std::vector<EmailAddress> emails;  // in the order of the book
    std::string fax, note, department;
    std::string organisation, nickname;  // for a name where the book gives none
    std::string book;  // the address book it came from
};

// A contact without a name gets one as a mail client shows it: its organisation, else its
// nickname, else its e-mail address; never an empty one while any of them is there.
void ApplyNameFallback(Contact& contact);

// True when an address of these types is an Internet (SMTP) address: when its types name no
// other mail system (X.400 and the other systems of vCard 2.1), or name "internet".
bool IsInternetAddress(const EmailAddress& address);

// The preferred address (the lowest PREF, else the first marked "pref"), else the first; null
// when there is none.
const EmailAddress* PreferredAddress(const Contact& contact);

// The text of "mail": the preferred address when it is an Internet address; else the first
// address that begins with "SMTP:" exactly, without those five characters; else empty.
std::string MailOf(const Contact& contact);

}  // namespace mailbook
