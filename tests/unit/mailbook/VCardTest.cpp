#include "contacts.h"
#include "source.h"
#include "vcard.h"

#include <gtest/gtest.h>

using namespace mailbook;

namespace {

Contact only(const std::string& text) {
    const std::vector<Contact> c = ContactsFromVCardText(text, "book");
    EXPECT_EQ(c.size(), 1u) << text;
    return c.empty() ? Contact() : c.front();
}

std::string card(const std::string& version, const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

}  // namespace

TEST(VCard, LinesUnfoldParametersAndEscapes) {
    const std::string text =
        "\xEF\xBB\xBF"
        "BEGIN:VCARD\r\n"
        "VERSION:4.0\r\n"
        "FN:Jo\r\n  Smith\r\n"                               // folded: one space removed
        "item1.EMAIL;TYPE=\"work,internet\";PREF=1:jo@example.com\r\n"
        "NOTE;LANGUAGE=en:first line\\nsecond\\, with comma\\; and\\\\ slash\r\n"
        "ORG:Example\\; Corp;Sales\r\n"
        "X-LABEL;LABEL=\"a:b;c\":value\r\n"
        "X-CARET;P=^'quoted^' ^^ ^n:v\r\n"
        "\tshould-not-start-a-property\r\n"
        "no colon on this line\r\n"
        "END:VCARD\r\n";
    const std::vector<VCard> cards = ParseVCards(text);
    ASSERT_EQ(cards.size(), 1u);
    const VCard& c = cards[0];
    ASSERT_NE(c.first("FN"), nullptr);
    EXPECT_EQ(c.first("FN")->value, "Jo Smith");
    const VCardProperty* email = c.first("EMAIL");
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->group, "item1");
    EXPECT_EQ(email->types(), (std::vector<std::string>{"work", "internet"}));
    EXPECT_EQ(UnescapeText(c.first("NOTE")->value), "first line\nsecond, with comma; and\\ slash");
    EXPECT_EQ(SplitStructured(c.first("ORG")->value), (std::vector<std::string>{"Example; Corp", "Sales"}));
    EXPECT_EQ(c.first("X-LABEL")->value, "value");
    EXPECT_EQ(c.first("X-LABEL")->param("LABEL")->front(), "a:b;c");
    EXPECT_EQ(c.first("X-CARET")->param("P")->front(), "\"quoted\" ^ \n");
}

TEST(VCard, Version21QuotedPrintableAndBareParameters) {
    const std::string text =
        "BEGIN:VCARD\nVERSION:2.1\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=\nosef\n"
        "EMAIL;INTERNET;PREF:jm@example.de\n"
        "TEL;FAX;WORK:+49 30 1234\n"
        "NOTE;QUOTED-PRINTABLE:line one=0D=0Aline two\n"
        "END:VCARD\n";
    const Contact c = only(text);
    EXPECT_EQ(c.name, "Josef M\xC3\xBCller");
    ASSERT_EQ(c.emails.size(), 1u);
    EXPECT_EQ(c.emails[0].types, (std::vector<std::string>{"internet", "pref"}));
    EXPECT_EQ(MailOf(c), "jm@example.de");
    EXPECT_EQ(c.fax, "+49 30 1234");
    EXPECT_EQ(c.note, "line one\r\nline two");
}

TEST(VCard, CardsNestedCardsGroupsAndACardWithoutItsEnd) {
    const std::string text = card("3.0", "FN:One\r\nAGENT:BEGIN:VCARD\r\n") +  // 2.1-style agent, inline
                             "BEGIN:VCARD\r\nFN:Two\r\nAGENT;VALUE=uri:x\r\nBEGIN:VCARD\r\nFN:Agent\r\nEND:VCARD\r\n"
                             "EMAIL:two@x\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:group\r\nFN:Team\r\nEND:VCARD\r\n"
                             "FN:outside any card\r\n"
                             "BEGIN:VCARD\r\nFN:Three\r\nEMAIL:three@x";
    const std::vector<Contact> contacts = ContactsFromVCardText(text, "b");
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[0].name, "One");
    EXPECT_EQ(contacts[1].name, "Two");  // the agent's FN does not replace the card's
    EXPECT_EQ(MailOf(contacts[1]), "two@x");
    EXPECT_EQ(contacts[2].name, "Three");
    EXPECT_EQ(contacts[2].book, "b");
}

TEST(VCard, TheMailRule) {
    const struct {
        const char* what;
        std::string body;
        const char* mail;
    } cases[] = {
        {"one address", "EMAIL:a@x\r\n", "a@x"},
        {"first without a preference", "EMAIL:a@x\r\nEMAIL:b@x\r\n", "a@x"},
        {"4.0 PREF", "EMAIL;PREF=2:a@x\r\nEMAIL;PREF=1:b@x\r\nEMAIL:c@x\r\n", "b@x"},
        {"3.0 TYPE=pref", "EMAIL;TYPE=INTERNET:a@x\r\nEMAIL;TYPE=INTERNET,PREF:b@x\r\n", "b@x"},
        {"home and work types are Internet addresses", "EMAIL;TYPE=home:h@x\r\n", "h@x"},
        {"X.400 preferred: the first SMTP proxy",
         "EMAIL;TYPE=X400,PREF:c=US;a=;p=Corp;o=Mail;s=Jo\r\nEMAIL;TYPE=X400:X400:other\r\nEMAIL:SMTP:jo@corp.com\r\n"
         "EMAIL:SMTP:second@corp.com\r\n",
         "jo@corp.com"},
        {"\"smtp:\" in lower case is not taken", "EMAIL;TYPE=X400:c=US\r\nEMAIL;TYPE=X400:smtp:jo@corp.com\r\n", ""},
        {"X.400 without a proxy", "EMAIL;TYPE=X400:c=US;s=Jo\r\n", ""},
        {"no address", "TEL:123\r\n", ""},
        {"an empty EMAIL is no address", "EMAIL:\r\nEMAIL:b@x\r\n", "b@x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailOf(only(card("4.0", "FN:X\r\n" + c.body))), c.mail) << c.what;
}

TEST(VCard, NameFaxNoteAndDepartment) {
    Contact c = only(card("4.0", "N:Smith;Jo;Q.;Dr.;Jr.\r\nTEL;TYPE=voice:1\r\nTEL;VALUE=uri;TYPE=\"work,fax\":tel:+1-555-0101\r\n"
                                 "TEL;TYPE=fax;PREF=1:+1-555-0199\r\nNOTE:Met at the fair\r\nORG:Example;Sales;East\r\n"));
    EXPECT_EQ(c.name, "Dr. Jo Q. Smith Jr.");  // no FN: from N
    EXPECT_EQ(c.fax, "+1-555-0199");           // the preferred fax
    EXPECT_EQ(c.note, "Met at the fair");
    EXPECT_EQ(c.department, "Sales");

    c = only(card("3.0", "FN:Only A Name\r\nTEL;TYPE=WORK,FAX:tel:+1-555-0101\r\nORG:Example\r\n"));
    EXPECT_EQ(c.fax, "+1-555-0101");
    EXPECT_EQ(c.department, "");

    c = only(card("3.0", "FN:No Fax\r\nTEL;TYPE=CELL:+1\r\n"));
    EXPECT_EQ(c.fax, "");
    EXPECT_EQ(only(card("4.0", "ORG:Org Only;Unit\r\n")).name, "Org Only");
}

// Names as other programs write them: 2.1 CHARSET parameters, base64 text values, and the
// UTF-8 of 3.0 and 4.0. The expected names are UTF-8.
TEST(VCard, CharsetsAndBase64TextValues) {
    const struct {
        const char* what;
        std::string version, body;
        const char* name;
    } cases[] = {
        {"2.1 Latin-1, quoted-printable", "2.1", "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n",
         "J\xC3\xBCrgen M\xC3\xBCller"},
        {"2.1 Latin-1, 8-bit", "2.1", "FN;CHARSET=ISO-8859-1:J\xFCrgen M\xFCller\r\n", "J\xC3\xBCrgen M\xC3\xBCller"},
        {"2.1 bare CHARSET word in lower case", "2.1", "FN;charset=iso-8859-1;QUOTED-PRINTABLE:Ren=E9e\r\n",
         "Ren\xC3\xA9"
         "e"},
        {"Windows-1252: euro sign and curly quotes", "2.1", "FN;CHARSET=Windows-1252:Caf\xE9 \x80 \x93Q\x94\r\n",
         "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9CQ\xE2\x80\x9D"},
        {"KOI8-R", "2.1", "FN;CHARSET=KOI8-R:\xE9\xD7\xC1\xCE \xF0\xC5\xD4\xD2\xCF\xD7\r\n",
         "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2"},
        // The second byte of this Shift_JIS character is a backslash: converted before the
        // escapes are read, "\x95\x5Cn" is the character and an n, not a line break.
        {"Shift_JIS with a backslash byte", "2.1", "FN;CHARSET=SHIFT_JIS:\x95\x5Cn\r\n", "\xE8\xA1\xA8n"},
        {"UTF-8 declared", "2.1", "FN;CHARSET=UTF-8:J\xC3\xBCrgen\r\n", "J\xC3\xBCrgen"},
        {"UTF-8 declared, Latin-1 written", "2.1", "FN;CHARSET=UTF-8:J\xFCrgen\r\n", "J\xC3\xBCrgen"},
        {"no CHARSET, UTF-8 as 3.0 and 4.0 write it", "3.0", "FN:Zo\xC3\xAB Ng\r\n", "Zo\xC3\xAB Ng"},
        {"no CHARSET, Latin-1 bytes", "2.1", "FN:J\xFCrgen\r\n", "J\xC3\xBCrgen"},
        {"an unknown CHARSET with UTF-8", "2.1", "FN;CHARSET=X-UNHEARD-OF:Zo\xC3\xAB\r\n", "Zo\xC3\xAB"},
        {"a byte with no character in its charset", "2.1",
         "FN;CHARSET=WINDOWS-1252:A\x81"
         "B\r\n",
         "A\xEF\xBF\xBD"
         "B"},
        {"3.0 ENCODING=b", "3.0", "FN;ENCODING=b:SsO8cmdlbiBNw7xsbGVy\r\n", "J\xC3\xBCrgen M\xC3\xBCller"},
        {"3.0 ENCODING=B folded, without padding", "3.0", "FN;ENCODING=B:Wm/Dqy\r\n BOZw\r\n", "Zo\xC3\xAB Ng"},
        {"2.1 BASE64 with CHARSET, a structured N", "2.1",
         "N;CHARSET=ISO-8859-1;ENCODING=BASE64:TfxsbGVyO0r8cmdlbg==\r\n", "J\xC3\xBCrgen M\xC3\xBCller"},
        {"2.1 BASE64 continued on lines of its own", "2.1", "FN;BASE64:SsO8cmdl\r\nbiBNw7xsbGVy\r\n\r\n",
         "J\xC3\xBCrgen M\xC3\xBCller"},
        {"a value that is no base64 stays", "3.0", "FN;ENCODING=b:not base64!\r\n", "not base64!"},
    };
    for (const auto& c : cases) {
        const Contact contact = only(card(c.version, c.body + "EMAIL:x@example.com\r\n"));
        EXPECT_EQ(contact.name, c.name) << c.what;
        EXPECT_EQ(MailOf(contact), "x@example.com") << c.what;
    }
    // Notes, organisations and addresses are converted too.
    const Contact c = only(card("2.1", "FN:X\r\nORG;CHARSET=ISO-8859-1:B\xFCro;Abteilung S\xFC"
                                       "d\r\n"
                                       "NOTE;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Gr=FC=DFe\r\n"
                                       "EMAIL;INTERNET;CHARSET=ISO-8859-1:j\xFC@example.de\r\n"));
    EXPECT_EQ(c.department, "Abteilung S\xC3\xBC"
                            "d");
    EXPECT_EQ(c.note, "Gr\xC3\xBC\xC3\x9F"
                      "e");
    EXPECT_EQ(MailOf(c), "j\xC3\xBC@example.de");
}

// A card without FN and N is shown as a mail client shows it, so that an import does not
// take every such card for "the same name" and keep only the first.
TEST(VCard, ANameForCardsWithoutFnOrN) {
    const struct {
        const char* what;
        std::string body;
        const char* name;
    } cases[] = {
        {"the organisation", "ORG:Acme GmbH;Sales\r\nNICKNAME:Ace\r\nEMAIL:a@x\r\n", "Acme GmbH"},
        {"the nickname", "NICKNAME:Ace,The Ace\r\nEMAIL:a@x\r\n", "Ace"},
        {"the e-mail address", "EMAIL;TYPE=work:b@x\r\nEMAIL;PREF=1:a@x\r\n", "a@x"},
        {"an N of empty parts is no name", "N:;;;;\r\nNICKNAME:Ace\r\n", "Ace"},
        {"an empty FN is no name", "FN:\r\nEMAIL:a@x\r\n", "a@x"},
        {"an X.400 address when it is the only one", "EMAIL;TYPE=X400:c=US;s=Jo\r\n", "c=US;s=Jo"},
        {"FN wins", "FN:Jo\r\nORG:Acme\r\nEMAIL:a@x\r\n", "Jo"},
        {"N before the organisation", "N:Smith;Jo\r\nORG:Acme\r\n", "Jo Smith"},
        {"nothing to name it by", "TEL:+1 555\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(only(card("3.0", c.body)).name, c.name) << c.what;

    const std::vector<Contact> three = ContactsFromVCardText(
        card("3.0", "EMAIL:one@x\r\n") + card("3.0", "EMAIL:two@x\r\n") + card("4.0", "ORG:Three Ltd\r\n"), "b");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].name, "one@x");
    EXPECT_EQ(three[1].name, "two@x");
    EXPECT_EQ(three[2].name, "Three Ltd");
}

// What worked before stays: a photo inline (folded base64 of 3.0, and 2.1's lines of its own up
// to a blank line) does not swallow or spoil the properties after it; LF and CRLF alike.
TEST(VCard, PhotosDoNotDisturbTheCard) {
    const std::string v30 =
        card("3.0", "FN:Pic One\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n AAAQABAAD/2wBD\r\n"
                    "EMAIL:one@x\r\n");
    std::string v21 = "BEGIN:VCARD\nVERSION:2.1\nPHOTO;JPEG;ENCODING=BASE64:\n/9j/4AAQSkZJRgABAQ\nAAAQABAAD/2wBD\n\n"
                      "FN;CHARSET=ISO-8859-1:P\xEF"
                      "c Two\nEMAIL;INTERNET:two@x\nEND:VCARD\n";
    const std::vector<Contact> contacts = ContactsFromVCardText(v30 + v21, "b");
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0].name, "Pic One");
    EXPECT_EQ(MailOf(contacts[0]), "one@x");
    EXPECT_EQ(contacts[1].name, "P\xC3\xAF"
                                "c Two");
    EXPECT_EQ(MailOf(contacts[1]), "two@x");
}
