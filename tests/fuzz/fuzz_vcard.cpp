// The vCard reader on arbitrary bytes: folding, quoted-printable, quotes and escapes all come
// from the file. Every card it finds becomes a contact whose texts hold no byte it did not read.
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
        const std::string mail = mailbook::MailOf(c);
        if (mail.size() > size || c.name.size() > size || c.note.size() > size)
            std::abort();
        for (const auto& p : card.properties) {
            p.types();
            mailbook::SplitStructured(p.value);
        }
    }
    const auto contacts = mailbook::ContactsFromVCardText(text, "fuzz");
    if (contacts.size() > cards.size())
        std::abort();
    return 0;
}
