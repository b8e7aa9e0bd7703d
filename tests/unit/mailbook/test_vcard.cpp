/*
 * Checks the way from vCard text to contacts, first at the level of parsed properties and then
 * through the finished Contact. The first test uses ParseVCards and the helpers for escaped and
 * structured values directly. The others go through ContactsFromVCardText, which also decides
 * which cards count as contacts and which name, fax, note and department they get; MailOf then
 * picks the address. The helpers card and only wrap a body into a card and insist on exactly one
 * contact.
 */
#include "contacts.h"
#include "source.h"
#include "vcard.h"

#include <gtest/gtest.h>

using namespace mailbook;

namespace {

// A wrong count is reported but does not stop the test, so an empty result must return a blank
// Contact: front() on an empty vector is undefined.
Contact only(const std::string& text) {
    const std::vector<Contact> c = ContactsFromVCardText(text, "book");
    EXPECT_EQ(c.size(), 1u) << text;
    return c.empty() ? Contact() : c.front();
}

// The body must end with its own line break, since END:VCARD is appended directly behind it.
std::string card(const std::string& version, const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

}  // namespace

TEST(VCard, LinesUnfoldParametersAndEscapes) {
    // The byte order mark is a literal of its own because a hex escape takes in every hex digit
    // that follows, and the B and E of BEGIN are such digits.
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
    // The line that begins with a tab and the one without a colon must not cost the card.
    ASSERT_EQ(cards.size(), 1u);
    const VCard& c = cards[0];
    ASSERT_NE(c.first("FN"), nullptr);
    EXPECT_EQ(c.first("FN")->value, "Jo Smith");
    const VCardProperty* email = c.first("EMAIL");
    ASSERT_NE(email, nullptr);
    EXPECT_EQ(email->group, "item1");
    // The quotes around "work,internet" do not keep it one value: the comma still separates two
    // types.
    EXPECT_EQ(email->types(), (std::vector<std::string>{"work", "internet"}));
    EXPECT_EQ(UnescapeText(c.first("NOTE")->value), "first line\nsecond, with comma; and\\ slash");
    // SplitStructured needs the raw value. Unescaping first would turn "\;" into a plain separator
    // and give three parts instead of two.
    EXPECT_EQ(SplitStructured(c.first("ORG")->value), (std::vector<std::string>{"Example; Corp", "Sales"}));
    EXPECT_EQ(c.first("X-LABEL")->value, "value");
    // Inside quotes the colon does not end the parameters and the semicolon does not start a new
    // one.
    EXPECT_EQ(c.first("X-LABEL")->param("LABEL")->front(), "a:b;c");
    // Carets escape within parameters: ^' is a quote, ^^ a caret and ^n a line break.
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
    // The "=" at the end of the line is a soft break, so "J=" and "osef" join before the bytes are
    // decoded. The name then comes from N, given name first.
    EXPECT_EQ(c.name, "Josef M\xC3\xBCller");
    ASSERT_EQ(c.emails.size(), 1u);
    // Parameters without a name count as types and are put in lower case.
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
    // One, Two and Three. The inline AGENT must not open a nested card, because the single END
    // that follows belongs to One. The nested agent, the group and the line outside any card add
    // no contact, and Three counts although the text ends before its END.
    ASSERT_EQ(contacts.size(), 3u);
    EXPECT_EQ(contacts[0].name, "One");
    EXPECT_EQ(contacts[1].name, "Two");  // the agent's FN does not replace the card's
    EXPECT_EQ(MailOf(contacts[1]), "two@x");
    EXPECT_EQ(contacts[2].name, "Three");
    EXPECT_EQ(contacts[2].book, "b");
}

// A marked preference beats the order, and among numbers the lowest wins. If the chosen entry is
// an X.400 address, the first one starting with "SMTP:" in capitals is taken instead, without that
// prefix; if there is none, the result is empty.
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
    // FN:X gives every card a name, so the cases differ in their body alone.
    for (const auto& c : cases)
        EXPECT_EQ(MailOf(only(card("4.0", "FN:X\r\n" + c.body))), c.mail) << c.what;
}

TEST(VCard, NameFaxNoteAndDepartment) {
    Contact c = only(card("4.0", "N:Smith;Jo;Q.;Dr.;Jr.\r\nTEL;TYPE=voice:1\r\nTEL;VALUE=uri;TYPE=\"work,fax\":tel:+1-555-0101\r\n"
                                 "TEL;TYPE=fax;PREF=1:+1-555-0199\r\nNOTE:Met at the fair\r\nORG:Example;Sales;East\r\n"));
    // N is stored as family, given, additional, prefix, suffix, but is shown as prefix, given,
    // additional, family, suffix.
    EXPECT_EQ(c.name, "Dr. Jo Q. Smith Jr.");  // no FN: from N
    EXPECT_EQ(c.fax, "+1-555-0199");           // the preferred fax
    EXPECT_EQ(c.note, "Met at the fair");
    // The second part of ORG; the third, "East", is dropped.
    EXPECT_EQ(c.department, "Sales");

    c = only(card("3.0", "FN:Only A Name\r\nTEL;TYPE=WORK,FAX:tel:+1-555-0101\r\nORG:Example\r\n"));
    // The "tel:" goes even when the property does not say VALUE=uri.
    EXPECT_EQ(c.fax, "+1-555-0101");
    EXPECT_EQ(c.department, "");

    c = only(card("3.0", "FN:No Fax\r\nTEL;TYPE=CELL:+1\r\n"));
    // Another kind of number is not used in place of a missing fax.
    EXPECT_EQ(c.fax, "");
    // With neither FN nor N the organisation serves as the name.
    EXPECT_EQ(only(card("4.0", "ORG:Org Only;Unit\r\n")).name, "Org Only");
}
