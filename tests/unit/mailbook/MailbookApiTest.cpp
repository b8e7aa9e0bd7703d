// The five calls through the library's exports, with a picker as the host supplies it.
#include "mailbook.h"

#include "ScratchDir.h"
#include "MailbookFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kNames[] = {"cn", "mail", "fax", "description", "department"};

// What the picker does and saw.
struct PickerScript {
    std::vector<int> picks;  // indexes to answer with
    bool cancel = false;
    int answerCount = -2;  // -2: picks.size()
    int calls = 0;
    uintptr_t window = 0;
    std::vector<std::string> names, emails, books;
};
PickerScript g_pick;

int picker(void* context, uintptr_t window, const MAILBOOK_Contact* contacts, int count, int* picks, int capacity) {
    auto* p = static_cast<PickerScript*>(context);
    ++p->calls;
    p->window = window;
    for (int i = 0; i < count; ++i) {
        p->names.push_back(contacts[i].name);
        p->emails.push_back(contacts[i].email);
        p->books.push_back(contacts[i].book);
    }
    if (p->cancel)
        return -1;
    EXPECT_EQ(capacity, count);
    for (size_t i = 0; i < p->picks.size() && i < static_cast<size_t>(capacity); ++i)
        picks[i] = p->picks[i];
    return p->answerCount == -2 ? static_cast<int>(p->picks.size()) : p->answerCount;
}

std::string vcard(const std::string& name, const std::string& emailLines, const std::string& more = "") {
    return "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + name + "\r\n" + emailLines + more + "END:VCARD\r\n";
}

class Mailbook : public ::testing::Test {
protected:
    void SetUp() override {
        g_pick = PickerScript();
        MAILBOOK_Uninit();
        MAILBOOK_SetPicker(picker, &g_pick);
        source(vcard("Jo Smith", "EMAIL:jo@example.com\r\n", "TEL;TYPE=fax:+1 555 0101\r\nNOTE:Sales\r\n"
                                                           "ORG:Example;Field\r\n") +
               vcard("Exchange User", "EMAIL;TYPE=x400;PREF=1:c=US;s=User\r\nEMAIL:SMTP:user@corp.com\r\n") +
               vcard("Lower Proxy", "EMAIL;TYPE=x400:c=US\r\nEMAIL:smtp:lower@corp.com\r\n") +
               vcard("Jo Smith", "EMAIL:jo.other@example.com\r\n") +  // the same name twice
               vcard(std::string(200, 'N'), "EMAIL:long@example.com\r\n"));
    }
    void TearDown() override {
        MAILBOOK_Release();
        MAILBOOK_Uninit();
        MAILBOOK_SetPicker(nullptr, nullptr);
        MAILBOOK_SetSource(nullptr);
    }
    void source(const std::string& text) {
        fixtures::writeText(m_dir.file("book.vcf"), text);
        MAILBOOK_SetSource(m_dir.file("book.vcf").c_str());
    }
    static bool initAndQuery(std::vector<int> picks, const char* const* names = kNames, int count = 5) {
        g_pick.picks = std::move(picks);
        return MAILBOOK_Init(nullptr, nullptr, nullptr, 0) && MAILBOOK_Query(nullptr, names, count);
    }
    // One GetData into a 4,096-byte buffer: the texts, or nothing with the code.
    static bool next(std::vector<std::string>& texts, unsigned* code = nullptr, int count = 5, int size = 4096) {
        alignas(void*) static char buffer[4096];
        std::memset(buffer, 0x55, sizeof buffer);
        if (!MAILBOOK_GetData(buffer, size)) {
            if (code)
                *code = MAILBOOK_GetLastError();
            return false;
        }
        texts.clear();
        const char* const* pointers = reinterpret_cast<const char* const*>(buffer);
        const char* expected = buffer + sizeof(char*) * count;  // texts packed after the pointers
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(pointers[i], expected) << "text " << i;
            texts.emplace_back(pointers[i]);
            expected += texts.back().size() + 1;
        }
        return true;
    }

    testsupport::ScratchDir m_dir{"mailbook"};
};

}  // namespace

TEST_F(Mailbook, ThePickerSeesEveryEntryWithTheAddressMailGives) {
    g_pick.picks = {0};
    ASSERT_TRUE(MAILBOOK_Init("a", nullptr, "c", 0x1234));
    ASSERT_TRUE(MAILBOOK_Query("ignored", kNames, 5)) << std::hex << MAILBOOK_GetLastError();
    EXPECT_EQ(g_pick.calls, 1);
    EXPECT_EQ(g_pick.window, 0x1234u);
    ASSERT_EQ(g_pick.names.size(), 5u);
    EXPECT_EQ(g_pick.emails[1], "user@corp.com");
    EXPECT_EQ(g_pick.books[0], "book");
}

TEST_F(Mailbook, RecordsOfThePickedEntriesInPickOrder) {
    ASSERT_TRUE(initAndQuery({1, 0}));
    std::vector<std::string> t;
    ASSERT_TRUE(next(t));
    EXPECT_EQ(t, (std::vector<std::string>{"Exchange User", "user@corp.com", "", "", ""}));  // no fax: empty
    ASSERT_TRUE(next(t));
    EXPECT_EQ(t, (std::vector<std::string>{"Jo Smith", "jo@example.com", "+1 555 0101", "Sales", "Field"}));
    unsigned code = 0;
    EXPECT_FALSE(next(t, &code));
    EXPECT_EQ(code, MAILBOOK_ERROR_NO_DATA);
    EXPECT_FALSE(next(t, &code));
    EXPECT_EQ(code, MAILBOOK_ERROR_NO_DATA);
}

TEST_F(Mailbook, ALowerCaseProxyIsNotTakenAndTwoPicksOfOneNameBothCome) {
    ASSERT_TRUE(initAndQuery({2, 0, 3}));
    std::vector<std::string> t;
    ASSERT_TRUE(next(t));
    EXPECT_EQ(t[0], "Lower Proxy");
    EXPECT_EQ(t[1], "");
    ASSERT_TRUE(next(t));
    EXPECT_EQ(t[1], "jo@example.com");
    ASSERT_TRUE(next(t));  // the import decides which of the two Jo Smiths it keeps
    EXPECT_EQ(t[0], "Jo Smith");
    EXPECT_EQ(t[1], "jo.other@example.com");
}

TEST_F(Mailbook, NamesAreCaseSensitive) {
    const char* names[] = {"cn", "Mail"};
    ASSERT_TRUE(initAndQuery({0}, names, 2));
    std::vector<std::string> t;
    unsigned code = 0;
    EXPECT_FALSE(next(t, &code, 2));
    EXPECT_EQ(code, MAILBOOK_E_UNKNOWN_ATTRIBUTE);
    EXPECT_FALSE(next(t, &code, 2));  // still on the same entry
    EXPECT_EQ(code, MAILBOOK_E_UNKNOWN_ATTRIBUTE);
}

TEST_F(Mailbook, ANameTooLongForTheBufferFailsAndReleasesTheList) {
    ASSERT_TRUE(initAndQuery({4, 0}));
    std::vector<std::string> t;
    unsigned code = 0;
    EXPECT_FALSE(next(t, &code, 5, 5 * sizeof(char*) + 150));
    EXPECT_EQ(code, MAILBOOK_TYPE_E_BUFFERTOOSMALL);
    EXPECT_FALSE(next(t, &code));
    EXPECT_EQ(code, MAILBOOK_ERROR_NO_DATA) << "the picked entries were released";
}

TEST_F(Mailbook, WithoutNamesGetDataOnlyMovesOn) {
    ASSERT_TRUE(initAndQuery({0, 1}, nullptr, 0));
    char buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(MAILBOOK_GetData(buffer, sizeof buffer), 1);
    EXPECT_EQ(MAILBOOK_GetData(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 1) << "nothing written";
    EXPECT_EQ(MAILBOOK_GetData(buffer, sizeof buffer), 0);
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_ERROR_NO_DATA);
}

TEST_F(Mailbook, PickerOutcomes) {
    ASSERT_TRUE(MAILBOOK_Init(nullptr, nullptr, nullptr, 0));
    g_pick.cancel = true;
    EXPECT_FALSE(MAILBOOK_Query(nullptr, kNames, 5));
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_E_CANCELLED);
    g_pick.cancel = false;
    g_pick.picks = {};
    EXPECT_FALSE(MAILBOOK_Query(nullptr, kNames, 5));
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_ERROR_NO_DATA);
    g_pick.picks = {7};
    EXPECT_FALSE(MAILBOOK_Query(nullptr, kNames, 5));
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_E_INVALIDARG);
    g_pick.picks = {0};
    g_pick.answerCount = 99;
    EXPECT_FALSE(MAILBOOK_Query(nullptr, kNames, 5));
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_E_INVALIDARG);
    MAILBOOK_SetPicker(nullptr, nullptr);
    EXPECT_FALSE(MAILBOOK_Query(nullptr, kNames, 5));
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_E_NO_PICKER);
    // After each of these the session is still initialised: a query can follow.
    MAILBOOK_SetPicker(picker, &g_pick);
    g_pick.answerCount = -2;
    EXPECT_TRUE(MAILBOOK_Query(nullptr, kNames, 5));
}

TEST_F(Mailbook, SourceFailures) {
    MAILBOOK_SetSource(m_dir.file("missing.vcf").c_str());
    EXPECT_FALSE(MAILBOOK_Init(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_E_FAIL);
    EXPECT_FALSE(MAILBOOK_Query(nullptr, kNames, 5));
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_E_UNEXPECTED);

    source("no cards in here\n");
    ASSERT_TRUE(MAILBOOK_Init(nullptr, nullptr, nullptr, 0));
    EXPECT_FALSE(MAILBOOK_Query(nullptr, kNames, 5));
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_E_SOURCE_FORMAT);
    EXPECT_EQ(g_pick.calls, 0);
    // A source that cannot be read ends the session, as a refused logon does.
    EXPECT_FALSE(MAILBOOK_Query(nullptr, kNames, 5));
    EXPECT_EQ(MAILBOOK_GetLastError(), MAILBOOK_E_UNEXPECTED);
}

// Every transition of the state table, seen from outside: idle refuses Query; initialised
// answers GetData with no data and accepts Query; selected hands out records; exhausted
// answers no data until Release.
TEST_F(Mailbook, StateTable) {
    std::vector<std::string> t;
    unsigned code = 0;
    const auto isIdle = [&] {
        const bool refused = !MAILBOOK_Query(nullptr, kNames, 5) && MAILBOOK_GetLastError() == MAILBOOK_E_UNEXPECTED;
        return refused;
    };
    EXPECT_TRUE(isIdle()) << "at start";
    ASSERT_TRUE(MAILBOOK_Init(nullptr, nullptr, nullptr, 0));                          // idle -> initialised
    EXPECT_FALSE(next(t, &code));                                                       // initialised: no list
    EXPECT_EQ(code, MAILBOOK_ERROR_NO_DATA);
    g_pick.picks = {0};
    ASSERT_TRUE(MAILBOOK_Query(nullptr, kNames, 5));                                    // -> selected
    EXPECT_TRUE(next(t));
    EXPECT_FALSE(next(t, &code));                                                       // -> exhausted
    EXPECT_EQ(code, MAILBOOK_ERROR_NO_DATA);
    EXPECT_EQ(MAILBOOK_Release(), 1);                                                   // -> initialised
    g_pick.cancel = true;
    EXPECT_FALSE(MAILBOOK_Query(nullptr, kNames, 5));                                   // failure -> initialised
    g_pick.cancel = false;
    g_pick.picks = {4};
    ASSERT_TRUE(MAILBOOK_Query(nullptr, kNames, 5));                                    // -> selected
    EXPECT_FALSE(next(t, &code, 5, 64));                                                // size failure
    EXPECT_EQ(code, MAILBOOK_TYPE_E_BUFFERTOOSMALL);
    ASSERT_TRUE(MAILBOOK_Query(nullptr, kNames, 5)) << "initialised after a size failure";
    EXPECT_TRUE(next(t));
    EXPECT_EQ(MAILBOOK_Uninit(), 1);                                                    // -> idle
    EXPECT_TRUE(isIdle());
    EXPECT_EQ(MAILBOOK_Release(), 1);                                                   // harmless in any state
    EXPECT_EQ(MAILBOOK_Uninit(), 1);
}

TEST_F(Mailbook, ThunderbirdBookAsTheSource) {
    fixtures::writeThunderbirdBook(m_dir.file("abook.sqlite"),
                                   {{"c1", {{"DisplayName", "From Thunderbird"}, {"PrimaryEmail", "tb@example.com"}}}});
    MAILBOOK_SetSource(m_dir.file("abook.sqlite").c_str());
    ASSERT_TRUE(initAndQuery({0}));
    std::vector<std::string> t;
    ASSERT_TRUE(next(t));
    EXPECT_EQ(t[0], "From Thunderbird");
    EXPECT_EQ(t[1], "tb@example.com");
    EXPECT_EQ(g_pick.books[0], "abook");
}

// The sample address book of the tests and the demo (tests/fixtures/mail/contacts.vcf): every
// case a mail-client import meets, read through the five calls with everything picked.
TEST_F(Mailbook, TheSampleAddressBook) {
    MAILBOOK_SetSource(ORVANE_FIXTURES "/mail/contacts.vcf");
    std::vector<int> all;
    for (int i = 0; i < 17; ++i)
        all.push_back(i);
    ASSERT_TRUE(initAndQuery(all)) << std::hex << MAILBOOK_GetLastError();
    ASSERT_EQ(g_pick.names.size(), 17u);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> t;
    while (next(t))
        records.push_back(t);
    ASSERT_EQ(records.size(), 17u);
    EXPECT_EQ(records[0], (std::vector<std::string>{"Ada Lovelace", "ada@example.com", "+44-20-7946-0001", "Analyst",
                                                    "Research"}));
    EXPECT_EQ(records[1][1], "person@corp.example");  // the SMTP proxy of an X.400 address
    EXPECT_EQ(records[2][1], "");                     // "smtp:" is not taken
    EXPECT_EQ(records[3][1], "");                     // no address at all
    EXPECT_EQ(records[3][2], "+44-20-7946-0003");
    EXPECT_EQ(records[4][0], records[5][0]);          // two entries of one name
    EXPECT_GT(records[6][0].size(), 16u);             // longer than a device's name field
    EXPECT_EQ(records[16][1], "person10@example.com");
}
