/*
 * Chooses a contact's mail text and display name by fixed orders of preference. The name fallback
 * relies on the mail text, which in turn takes the preferred address and tests its types. Nothing
 * is kept between calls.
 */
#include "contacts.h"

#include <algorithm>

namespace mailbook {

bool IsInternetAddress(const EmailAddress& address) {
    static const char* const otherSystems[] = {"x400", "aol",    "applelink", "attmail",  "cis", "eworld",
                                               "ibmmail", "mcimail", "powershare", "prodigy", "tlx"};
    const auto has = [&](const std::string& t) {
        return std::find(address.types.begin(), address.types.end(), t) != address.types.end();
    };
    // Tested first, so types "internet" and "x400" together still count as Internet.
    if (has("internet"))
        return true;
    for (const char* other : otherSystems)
        if (has(other))
            return false;
    return true;
}

// The result points into contact.emails and dangles once that vector changes or dies.
const EmailAddress* PreferredAddress(const Contact& contact) {
    const EmailAddress* best = nullptr;
    // The strict comparison keeps the earlier of equals: prefs 0, 20, 5, 5 give the third address.
    for (const EmailAddress& a : contact.emails)
        if (a.pref > 0 && (!best || a.pref < best->pref))
            best = &a;
    if (best)
        return best;
    for (const EmailAddress& a : contact.emails)
        if (std::find(a.types.begin(), a.types.end(), "pref") != a.types.end())
            return &a;
    return contact.emails.empty() ? nullptr : &contact.emails.front();
}

std::string MailOf(const Contact& contact) {
    const EmailAddress* preferred = PreferredAddress(contact);
    if (preferred && IsInternetAddress(*preferred))
        return preferred->value;
    for (const EmailAddress& a : contact.emails)
        if (a.value.compare(0, 5, "SMTP:") == 0)
            return a.value.substr(5);
    return {};
}

void ApplyNameFallback(Contact& contact) {
    if (!contact.name.empty())
        return;
    contact.name = !contact.organisation.empty() ? contact.organisation : contact.nickname;
    if (contact.name.empty())
        contact.name = MailOf(contact);
    // Reached when, say, the sole address is x400 without the "SMTP:" prefix, so MailOf gave
    // nothing.
    if (contact.name.empty() && !contact.emails.empty())
        contact.name = contact.emails.front().value;
}

}  // namespace mailbook
