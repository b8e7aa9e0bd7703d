// The vCard reader on arbitrary bytes: folding, quoted-printable, base64, charsets, quotes and
// escapes all come from the file. Every card it finds becomes a contact whose texts are no
// longer than what a conversion to UTF-8 can make of the bytes it read.
#include "contacts.h"
#include "source.h"
#include "vcard.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto cards = mailbook::ParseVCards(text);
    for (const auto& card : cards) {
        mailbook::Contact c;
        if (!mailbook::ContactFromVCard(card, c))
            continue;
        mailbook::ApplyNameFallback(c);
        // A byte of any charset is at most one character of at most four bytes in UTF-8.
        const size_t most = 4 * size;
        const std::string mail = mailbook::MailOf(c);
        if (mail.size() > most || c.name.size() > most || c.note.size() > most)
            std::abort();
        for (const auto& p : card.properties) {
            p.types();
            mailbook::SplitStructured(mailbook::TextValue(p));
        }
    }
    const auto contacts = mailbook::ContactsFromVCardText(text, "fuzz");
    if (contacts.size() > cards.size())
        std::abort();
    return 0;
}
