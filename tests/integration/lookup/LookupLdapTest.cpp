// liblookup against a real slapd: logons, searches, the NOT form, limits and failures, and the
// hand-over of the mail client's case to mailbook.
#include "core/ldap/Directory.h"
#include "core/ldap/QueryFilter.h"
#include "lookup.h"
#include "mailbook.h"

#include "ScratchDir.h"
#include "Slapd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using testsupport::Slapd;

namespace {

// The order fixes the columns of a record: names() relies on cn being first. query() passes the
// length as a plain 5, so a change here needs one there too.
const char* const kAttributes[] = {"cn", "mail", "facsimileTelephoneNumber", "description", "departmentNumber"};

using Records = std::vector<std::vector<std::string>>;

// The lookup module keeps one session for the process, not one per object, so each test has to
// leave it closed. The server is shared as well, and a test that alters its state must put it
// back.
class LookupLdap : public ::testing::Test {
protected:
    void SetUp() override {
        m_slapd = Slapd::shared(ORVANE_FIXTURES "/ldap");
        if (!m_slapd)
            GTEST_SKIP() << Slapd::unavailableReason();
        // Set before each test, so the 300 that one test uses does not carry over into the next.
        LOOKUP_SetTimeLimit(10000);
        // This server speaks without TLS (its TLS cases are test_lookup_tls's).
        LOOKUP_SetSecurity(LOOKUP_SECURITY_ALLOW_PLAIN_BIND, nullptr);
    }
    // GoogleTest runs this after a failed or skipped test too. Results are released before the
    // session is closed.
    void TearDown() override {
        LOOKUP_Release();
        LOOKUP_Uninit();
    }

    // The account and password are passed even when auth is false; only the last argument decides
    // whether they are used.
    static bool init(const std::string& server, bool auth = false, const char* account = Slapd::kReaderDn,
                     const char* password = Slapd::kReaderPassword) {
        return LOOKUP_Init(server.c_str(), account, password, 0, auth ? 1 : 0) != 0;
    }
    static bool query(const std::string& filter, const char* base = Slapd::kBase, bool auth = false) {
        return LOOKUP_Query(filter.c_str(), kAttributes, 5, base, auth ? 1 : 0) != 0;
    }
    // Reads until the module has no more records and hands back the code it stopped with. A
    // complete result ends with LOOKUP_ERROR_NO_DATA, so that code means success here.
    static Records fetch(unsigned* finalCode = nullptr) {
        const orvane::DirectoryFetch f = orvane::FetchDirectoryRecords(orvane::LookupDirectory());
        if (finalCode)
            *finalCode = f.finalCode;
        return f.records;
    }
    // A set, because the server may return entries in any order. It also merges equal names, so
    // tests about the number of entries count the records instead.
    static std::set<std::string> names(const Records& records) {
        std::set<std::string> out;
        for (const auto& r : records)
            out.insert(r[0]);
        return out;
    }

    Slapd* m_slapd = nullptr;
};

// The search text matches inside longer names, so "smith" finds "Ann Smithers" too. A missing
// attribute must keep its column as an empty text, or the later ones would shift.
TEST_F(LookupLdap, PeopleSearchGivesTheFiveAttributesWithFirstValues) {
    ASSERT_TRUE(init(m_slapd->hostPort())) << std::hex << LOOKUP_GetLastError();
    ASSERT_TRUE(query(*orvane::ConvertQueryToFilter(*orvane::PeopleQuery("smith", "")).filter))
        << std::hex << LOOKUP_GetLastError();
    unsigned code = 0;
    const Records records = fetch(&code);
    EXPECT_EQ(code, LOOKUP_ERROR_NO_DATA);
    ASSERT_EQ(names(records), (std::set<std::string>{"Jo Smith", "Ann Smithers"}));
    for (const auto& r : records) {
        ASSERT_EQ(r.size(), 5u);
        if (r[0] == "Jo Smith")
            EXPECT_EQ(r, (std::vector<std::string>{"Jo Smith", "jo.smith@example.com", "+1 555 0101",
                                                   "Sales, first floor", "Sales"}));
        else  // two mail values: the first; no fax, no department: empty texts
            EXPECT_EQ(r, (std::vector<std::string>{"Ann Smithers", "ann@example.com", "", "Accounts", ""}));
    }
    // After the last record the same answer again.
    char buffer[64];
    EXPECT_EQ(LOOKUP_GetData(buffer, sizeof buffer), 0);
    EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_ERROR_NO_DATA);
}

TEST_F(LookupLdap, ServerNameAsHostPortOrUri) {
    for (const std::string& server : {m_slapd->hostPort(), m_slapd->uri(), m_slapd->uri() + "/"}) {
        ASSERT_TRUE(init(server)) << server << ": " << std::hex << LOOKUP_GetLastError();
        ASSERT_TRUE(query("(cn=Bob Jones)")) << server;
        EXPECT_EQ(names(fetch()), std::set<std::string>{"Bob Jones"}) << server;
        // The loop needs its own clean-up, as TearDown runs only once, after the last form of the
        // name.
        LOOKUP_Release();
        LOOKUP_Uninit();
    }
}

TEST_F(LookupLdap, NotTermsOfTheShortFormAreSentInTheStandardForm) {
    // "(!cn=Ann*)" alone is a filter error for LDAP: the conversion writes "(!(cn=Ann*))", and
    // the module sends a short form that a caller of its own hands it in the standard form.
    const auto f = orvane::ConvertQueryToFilter("cn=*smith*&!cn=Ann*");
    ASSERT_EQ(*f.filter, "(&(cn=*smith*)(!(cn=Ann*)))");
    ASSERT_TRUE(init(m_slapd->hostPort()));
    ASSERT_TRUE(query(*f.filter)) << std::hex << LOOKUP_GetLastError();
    EXPECT_EQ(names(fetch()), std::set<std::string>{"Jo Smith"});
    ASSERT_TRUE(query("(&(cn=*smith*)(!cn=Ann*))")) << std::hex << LOOKUP_GetLastError();
    EXPECT_EQ(names(fetch()), std::set<std::string>{"Jo Smith"});

    ASSERT_TRUE(query("(&(cn=*smith*)(!(cn=Ann*)))"));  // the standard form stays as it is
    EXPECT_EQ(names(fetch()), std::set<std::string>{"Jo Smith"});
}

TEST_F(LookupLdap, UsingAuthLogsOnAndSeesWhatOnlyAccountsMaySee) {
    ASSERT_TRUE(init(m_slapd->hostPort(), false));
    ASSERT_TRUE(query("(mail=dave@example.com)"));
    // The search itself succeeds: entries that the logon may not see are simply absent, with no
    // error.
    EXPECT_TRUE(fetch().empty()) << "anonymous searches do not see the Staff branch";
    LOOKUP_Uninit();

    ASSERT_TRUE(init(m_slapd->hostPort(), true)) << std::hex << LOOKUP_GetLastError();
    ASSERT_TRUE(query("(mail=dave@example.com)", Slapd::kBase, true));
    EXPECT_EQ(names(fetch()), std::set<std::string>{"Dave Inside"});
}

// The query reports success although the server stopped early. The limit shows only in the final
// code, so a caller that ignores it would take three entries for the full result.
TEST_F(LookupLdap, ASearchTheServerCutsShortGivesItsEntriesThenItsCode) {
    ASSERT_TRUE(init(m_slapd->hostPort(), true));  // the reading account may see three entries
    ASSERT_TRUE(query("(objectClass=inetOrgPerson)", Slapd::kBase, true)) << std::hex << LOOKUP_GetLastError();
    unsigned code = 0;
    EXPECT_EQ(fetch(&code).size(), 3u);
    EXPECT_EQ(code, 0x4u);  // size limit exceeded
}

TEST_F(LookupLdap, WrongCredentialsFailInitWith0x31) {
    EXPECT_FALSE(init(m_slapd->hostPort(), true, Slapd::kReaderDn, "not-the-password"));
    EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_LDAP_INVALID_CREDENTIALS);
    // Unticked, the same wrong password is not used at all.
    EXPECT_TRUE(init(m_slapd->hostPort(), false, Slapd::kReaderDn, "not-the-password"));
}

TEST_F(LookupLdap, NoResultsEndsAtOnceWithNoData) {
    ASSERT_TRUE(init(m_slapd->hostPort()));
    ASSERT_TRUE(query("(cn=nobody by that name)"));
    unsigned code = 0;
    EXPECT_TRUE(fetch(&code).empty());
    EXPECT_EQ(code, LOOKUP_ERROR_NO_DATA);
}

TEST_F(LookupLdap, UnreachableServerFailsInitWith0x51) {
    EXPECT_FALSE(init(Slapd::deadHostPort()));
    EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_LDAP_SERVER_DOWN);
    // The failed init leaves no session behind, and the query's own code replaces the one from the
    // init.
    EXPECT_FALSE(query("(cn=*)"));  // no session: nothing is sent
    EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_E_UNEXPECTED);
}

TEST_F(LookupLdap, ASearchPastItsTimeLimitFailsWith0x55) {
    LOOKUP_SetTimeLimit(300);
    ASSERT_TRUE(init(m_slapd->hostPort()));
    // Paused after the logon, so the connection stands and only the search has to wait.
    m_slapd->pause();
    const auto start = std::chrono::steady_clock::now();
    const bool ok = query("(cn=*)");
    // The code and the time are taken first, and the server is resumed before anything is checked.
    // Nothing between pause and resume can leave the test early, which would stall the shared
    // server for the tests after it.
    const unsigned code = LOOKUP_GetLastError();
    const auto took = std::chrono::steady_clock::now() - start;
    m_slapd->resume();
    EXPECT_FALSE(ok);
    EXPECT_EQ(code, LOOKUP_LDAP_TIMEOUT);
    // A wide bound around the limit of 300 milliseconds, to allow for a busy machine.
    EXPECT_LT(took, std::chrono::seconds(10));
}

// An empty text and a null pointer both count as no base.
TEST_F(LookupLdap, EmptyBaseSearchesTheServersNamingContext) {
    ASSERT_TRUE(init(m_slapd->hostPort()));
    ASSERT_TRUE(query("(cn=Bob Jones)", "")) << std::hex << LOOKUP_GetLastError();
    EXPECT_EQ(names(fetch()), std::set<std::string>{"Bob Jones"});
    ASSERT_TRUE(query("(cn=Bob Jones)", nullptr));
    EXPECT_EQ(names(fetch()), std::set<std::string>{"Bob Jones"});
}

// A missing base is an error from the query itself, unlike a filter that matches nothing, where
// the query succeeds and the fetch comes back empty.
TEST_F(LookupLdap, BaseThatDoesNotExistFailsQueryWithTheServersCode) {
    ASSERT_TRUE(init(m_slapd->hostPort()));
    EXPECT_FALSE(query("(cn=*)", "ou=Nowhere,dc=example,dc=com"));
    EXPECT_EQ(LOOKUP_GetLastError(), 0x20u);  // no such object
}

TEST_F(LookupLdap, AFilterTheServerCannotParseFailsWith0x57) {
    ASSERT_TRUE(init(m_slapd->hostPort()));
    EXPECT_FALSE(query("(cn=a"));
    EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_LDAP_FILTER_ERROR);
}

// A caller cannot retry with a larger buffer: the failed call has dropped the results, so the
// second one finds no data although the record was never delivered. The query has to be sent
// again.
TEST_F(LookupLdap, ARecordTooLargeForTheBufferFailsAndReleasesTheResults) {
    ASSERT_TRUE(init(m_slapd->hostPort()));
    ASSERT_TRUE(query("(cn=Jo Smith)"));
    alignas(void*) char small[48];
    EXPECT_EQ(LOOKUP_GetData(small, sizeof small), 0);
    EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_TYPE_E_BUFFERTOOSMALL);
    alignas(void*) char big[4096];
    EXPECT_EQ(LOOKUP_GetData(big, sizeof big), 0);
    EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_ERROR_NO_DATA);
}

// ---- the mail client's case ----

int pickAll(void*, uintptr_t, const MAILBOOK_Contact*, int count, int* picks, int capacity) {
    // Picks every contact offered and never writes past capacity. For the one contact below it
    // sets picks[0] to 0 and returns 1.
    for (int i = 0; i < count && i < capacity; ++i)
        picks[i] = i;
    return count;
}

TEST(LookupMail, FiveZeroArgumentsHandTheSessionToMailbook) {
    testsupport::ScratchDir dir("lookup-mail");
    {
        // The stream is a temporary, closed at the end of this statement, so the whole card is on
        // disk before mailbook is pointed at it.
        std::ofstream(dir.file("people.vcf")) << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Eve Example\r\n"
                                                 "EMAIL:eve@example.com\r\nNOTE:From the phone\r\nEND:VCARD\r\n";
    }
    MAILBOOK_SetSource(dir.file("people.vcf").c_str());
    MAILBOOK_SetPicker(pickAll, nullptr);
    // No server, account, password or logon: this combination selects the address book instead of
    // a directory server.
    ASSERT_EQ(LOOKUP_Init(nullptr, nullptr, nullptr, 0, 0), 1) << std::hex << LOOKUP_GetLastError();
    const char* names[] = {"cn", "mail", "fax", "description", "department"};
    ASSERT_EQ(LOOKUP_Query(nullptr, names, 5, nullptr, 0), 1) << std::hex << LOOKUP_GetLastError();
    unsigned code = 0;
    const orvane::DirectoryFetch f = orvane::FetchDirectoryRecords(orvane::LookupDirectory());
    code = f.finalCode;
    EXPECT_EQ(code, LOOKUP_ERROR_NO_DATA);
    ASSERT_EQ(f.records.size(), 1u);
    // The columns follow the order of names. The card's NOTE fills the description, and the fax
    // and department it lacks become empty texts.
    EXPECT_EQ(f.records[0], (std::vector<std::string>{"Eve Example", "eve@example.com", "", "From the phone", ""}));
    // No fixture here, so the session is closed by hand. Otherwise the second init would not start
    // from a closed module.
    LOOKUP_Release();
    LOOKUP_Uninit();

    // No address book: mailbook's E_FAIL comes through.
    MAILBOOK_SetSource(dir.file("missing.vcf").c_str());
    EXPECT_EQ(LOOKUP_Init(nullptr, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(LOOKUP_GetLastError(), MAILBOOK_E_FAIL);
}

}  // namespace
