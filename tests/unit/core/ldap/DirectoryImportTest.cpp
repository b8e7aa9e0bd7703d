// The LDAP import beneath the search window and the mail-client import, with a scripted
// directory and a device book without a network: the rows and IDs they append, what they
// write, the messages of every failure, the pauses, and whether the page is to be opened.
#include "core/ldap/LdapImport.h"
#include "core/ldap/QueryFilter.h"
#include "core/mailimport/MailClientImport.h"

#include "AddressBookRows.h"
#include "FakeBookDevice.h"
#include "ScriptedDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvane;
using bookrows::entry;
using testsupport::DirectoryScript;
using testsupport::FakeBookDevice;

namespace {

DirectoryScript& g = testsupport::directoryScript();
const DirectoryCalls& kDirectory = testsupport::ScriptedDirectory();

std::vector<std::string> column(const AddressBookTable& t, int c) {
    std::vector<std::string> out;
    for (const AddressBookRow& r : t.rows)
        out.push_back(r[c]);
    return out;
}

// A record of the five texts the mail import asks for.
std::vector<std::string> record(const std::string& name, const std::string& mail, const std::string& description = "",
                                const std::string& fax = "", const std::string& department = "") {
    return {name, mail, fax, description, department};
}

class DirectoryImport : public ::testing::Test {
protected:
    void SetUp() override { g = DirectoryScript(); }
    FakeBookDevice device;
};

}  // namespace

// ---- LDAP -------------------------------------------------------------------------------------

TEST_F(DirectoryImport, LdapRowsTakeTheirIdsFromTheEntryNumberAndTheWindowHandsBackTheNext) {
    device.book.rows = {entry("Zed", "zed@x", 1), entry("Fax", "123", 2, "F")};
    g.records = {record("Ann", "ann@x", "Accounts"), record("NoMail", ""), record("Bob", "bob@x", "Sales")};
    LdapServerConfig server;
    server.m_strServerName = "ldap1";
    LdapImport import("10.0.0.1", server, 7, device.services, kDirectory);
    ASSERT_TRUE(import.open());
    LdapSearchRequest request;
    request.name = "*";
    EXPECT_TRUE(import.search(request).sent);
    EXPECT_EQ(g.initArgs[0], "ldap1");  // the import's server, whatever the request held
    ASSERT_EQ(import.rows().size(), 2u);
    EXPECT_EQ(import.rows()[0].name, "Bob");  // the list's order: the records reversed

    AddressBookTable appended;
    EXPECT_EQ(AppendLdapRows(import.rows(), {0, 1, 5}, appended, 7), 9);
    EXPECT_EQ(column(appended, COLUMN_ID), (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(column(appended, COLUMN_TYPE), (std::vector<std::string>{"E", "E"}));
    EXPECT_EQ(column(appended, COLUMN_PROTOCOL), (std::vector<std::string>{"e", "e"}));
    EXPECT_EQ(column(appended, COLUMN_LOCALUSER), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(column(appended, COLUMN_DESCRIP), (std::vector<std::string>{"Sales", "Accounts"}));

    const AddressBookImportPlan plan = import.plan({0, 1});
    EXPECT_EQ(plan.merge.entriesAppended, 2);
    EXPECT_EQ(plan.write.entries, 4);
    EXPECT_TRUE(device.writes.empty()) << "the dry run sends nothing";
    EXPECT_FALSE(import.completed());

    const PutAddressBookResult put = import.commit({0, 1});
    EXPECT_TRUE(put.completed);
    EXPECT_TRUE(import.completed());
    EXPECT_EQ(import.entryNumber(), 9);
    ASSERT_EQ(device.writes.size(), 1u);
    // Renumbered and sorted as every write-back: fax entries, then e-mail entries by name.
    EXPECT_EQ(column(device.writes[0], COLUMN_NAME), (std::vector<std::string>{"Fax", "Ann", "Bob", "Zed"}));
    EXPECT_EQ(column(plan.book, COLUMN_NAME), column(device.writes[0], COLUMN_NAME));
    // No pause before connecting: only the second before the limit check.
    EXPECT_EQ(device.sleeper.requests(), (std::vector<unsigned>{1}));
}

TEST_F(DirectoryImport, LdapOkWithoutARowWritesNothingAndABookThatCannotBeReadSaysNothing) {
    g.records = {record("Ann", "ann@x")};
    LdapImport import("10.0.0.1", LdapServerConfig(), 3, device.services, kDirectory);
    ASSERT_TRUE(import.open());
    import.search(LdapSearchRequest{LdapServerConfig(), "", false, LdapSearchTab::People, "a", "", "", ""});
    EXPECT_FALSE(import.commit({}).sent);
    EXPECT_FALSE(import.completed());
    EXPECT_EQ(import.entryNumber(), 3);
    EXPECT_EQ(device.operations, (std::vector<int>{SESSION_OP_GET_ADDRESS_BOOK}));

    FakeBookDevice unreadable;
    unreadable.readFails = true;
    LdapImport closed("10.0.0.2", LdapServerConfig(), 1, unreadable.services, kDirectory);
    EXPECT_FALSE(closed.open());
    EXPECT_TRUE(unreadable.prompter.messages().empty()) << "the session window has said why";
}

TEST_F(DirectoryImport, AnLdapSearchRefusedBeforeSendingKeepsTheListedRows) {
    g.records = {record("Ann", "ann@x")};
    LdapImport import("10.0.0.1", LdapServerConfig(), 1, device.services, kDirectory);
    ASSERT_TRUE(import.open());
    LdapSearchRequest request;
    request.name = "ann";
    import.search(request);
    ASSERT_EQ(import.rows().size(), 1u);
    request.name.clear();
    EXPECT_EQ(import.search(request).messageId, MSG_QUERY_EMPTY);
    EXPECT_EQ(import.rows().size(), 1u);
}

// ---- mail client --------------------------------------------------------------------------------

TEST_F(DirectoryImport, MailImportAsksTheMailCaseAndAppendsUnlessAnEmailEntryHasTheNameOrAddress) {
    device.book.rows = {bookrows::group("Team", 1, {1, 3}), entry("Anna", "anna@x", 1), entry("Bob Fax", "123", 2, "F"),
                        entry("Carl", "carl@x", 3)};
    g.records = {record("Dora", "anna@x"),                     // the address of an e-mail entry
                 record("Bob Fax", "bob@x", "Sales", "555", "Dept"),  // a fax entry's name: added
                 record("Carl", "carl2@x"),                    // the name of an e-mail entry
                 record("NoMail", "", "", "555"),              // no address
                 record("Eve", "eve@x"),                       // added
                 record("Eve", "eve2@x"),                      // the name of one added just before
                 record("Frank", "eve@x")};                    // the address of one added before
    MailClientImport import("10.0.0.1", device.services, kDirectory);
    ASSERT_EQ(import.collect(), MailImportStage::Collected);
    EXPECT_EQ(g.initArgs, (std::vector<std::string>{"(null)", "(null)", "(null)", "0"}));
    EXPECT_EQ(g.initAuth, 0);
    EXPECT_EQ(g.filter, "(null)");
    EXPECT_EQ(g.queryAttributes, (std::vector<std::string>{"cn", "mail", "fax", "description", "department"}));
    EXPECT_EQ(g.queryCount, 5);
    EXPECT_EQ(g.baseDn, "(null)");
    EXPECT_EQ(g.queryAuth, 0);
    EXPECT_EQ(g.calls.back(), "uninit");
    EXPECT_EQ(g.calls[g.calls.size() - 2], "release");

    const MailImportPlan plan = import.plan();
    std::vector<MailPickedRecord::Fate> fates;
    for (const MailPickedRecord& r : plan.records)
        fates.push_back(r.fate);
    using F = MailPickedRecord::Fate;
    EXPECT_EQ(fates, (std::vector<F>{F::SameAddress, F::Appended, F::SameName, F::NoAddress, F::Appended, F::SameName,
                                      F::SameAddress}));
    EXPECT_EQ(plan.entriesAppended, 2);
    EXPECT_EQ(plan.counters.entryCounter, 3 + 1 + 2);

    const PutAddressBookResult put = import.commit();
    EXPECT_TRUE(put.completed);
    ASSERT_EQ(device.writes.size(), 1u);
    const AddressBookTable& sent = device.writes[0];
    // The table's order, not sorted by name: the device's entries as read, then the new ones;
    // renumbered, with the group's members following.
    EXPECT_EQ(column(sent, COLUMN_NAME), (std::vector<std::string>{"Team", "Anna", "Bob Fax", "Carl", "Bob Fax", "Eve"}));
    EXPECT_EQ(column(sent, COLUMN_ID), (std::vector<std::string>{"1", "1", "2", "3", "4", "5"}));
    EXPECT_EQ(sent.rows[0].members(), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(sent.rows[4][COLUMN_TYPE], "E");
    EXPECT_EQ(sent.rows[4][COLUMN_ADDR], "bob@x");
    EXPECT_EQ(sent.rows[4][COLUMN_DESCRIP], "Sales");  // the fourth text; fax and department unused
    EXPECT_EQ(column(plan.book, COLUMN_NAME), column(sent, COLUMN_NAME));
    EXPECT_EQ(device.sleeper.requests(), (std::vector<unsigned>{1}));
    EXPECT_TRUE(device.prompter.messages().empty());
    EXPECT_TRUE(import.opensPage());
    EXPECT_FALSE(import.commit().sent) << "written once";
}

TEST_F(DirectoryImport, MailImportFailuresShowTheirMessagesAndDecideThePage) {
    struct Case {
        const char* what;
        unsigned initError, queryError, finalCode;
        MailImportStage stage;
        std::vector<uint32_t> messages;
        bool page;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"no address book", 0x80004005, 0, 232, MailImportStage::InitFailed, {61663}, true, {"init"}},
        {"module missing", 126, 0, 232, MailImportStage::InitFailed, {61664}, true, {"init"}},
        {"other Init code", 0x1234, 0, 232, MailImportStage::InitFailed, {61665}, true, {"init"}},
        {"picker cancelled", 0, 0x90000030, 232, MailImportStage::QueryFailed, {}, false, {"init", "query"}},
        {"Query failed", 0, 0x90000040, 232, MailImportStage::QueryFailed, {61666}, false, {"init", "query"}},
        {"nothing picked", 0, 232, 232, MailImportStage::QueryFailed, {61666}, false, {"init", "query"}},
        {"GetData failed", 0, 0, 0x80028016, MailImportStage::GetDataFailed, {61667}, true,
         {"init", "query", "getdata", "getdata", "release", "uninit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g = DirectoryScript();
        g.initError = c.initError;
        g.queryError = c.queryError;
        g.finalCode = c.finalCode;
        g.records = {record("Ann", "ann@x")};
        FakeBookDevice d;
        const MailImportResult r = ImportMailClientAddresses("10.0.0.1", d.services, kDirectory);
        EXPECT_EQ(r.stage, c.stage);
        EXPECT_EQ(d.prompter.messageIds(), c.messages);
        for (const auto& m : d.prompter.messages())
            EXPECT_EQ(m.icon, MessageIcon::Information);
        EXPECT_EQ(r.openPage, c.page);
        EXPECT_EQ(g.calls, c.calls);
        EXPECT_TRUE(d.writes.empty());
    }

    // The device's book first: when it cannot be read, 129 and the mail client is not asked.
    g = DirectoryScript();
    FakeBookDevice unreadable;
    unreadable.readFails = true;
    const MailImportResult r = ImportMailClientAddresses("10.0.0.1", unreadable.services, kDirectory);
    EXPECT_EQ(r.stage, MailImportStage::BookReadFailed);
    EXPECT_EQ(unreadable.prompter.messageIds(), (std::vector<uint32_t>{MSG_GET_ADDRESS_BOOK_FAILED}));
    EXPECT_TRUE(g.calls.empty());
    EXPECT_TRUE(r.openPage);
}

TEST_F(DirectoryImport, MailImportOfTenIntoABookOf295WarnsTwiceAndWritesNothing) {
    device.book = bookrows::deviceBook(295, 0);
    for (int i = 1; i <= 10; ++i)
        g.records.push_back(record("New" + std::to_string(i), "new" + std::to_string(i) + "@x"));
    const MailImportResult r = ImportMailClientAddresses("10.0.0.1", device.services, kDirectory);
    EXPECT_EQ(r.stage, MailImportStage::Collected);
    EXPECT_TRUE(r.plan.warnEntries);
    EXPECT_FALSE(r.plan.write.writable());
    EXPECT_EQ(device.prompter.messageIds(), (std::vector<uint32_t>{MSG_EMAIL_SIZE_EXCEEDS, MSG_EMAIL_SIZE_EXCEEDS}));
    for (const auto& m : device.prompter.messages())
        EXPECT_EQ(m.icon, MessageIcon::Warning);
    EXPECT_FALSE(r.put.sent);
    EXPECT_TRUE(device.writes.empty());
    EXPECT_TRUE(r.openPage);

    // Five of ten with the names of the device's entries are not appended: 300 entries, no
    // warning, written.
    g = DirectoryScript();
    FakeBookDevice d;
    d.book = bookrows::deviceBook(295, 0);
    for (int i = 1; i <= 10; ++i)
        g.records.push_back(record(i <= 5 ? "User" + std::to_string(i) : "New" + std::to_string(i),
                                   "new" + std::to_string(i) + "@x"));
    const MailImportResult five = ImportMailClientAddresses("10.0.0.1", d.services, kDirectory);
    EXPECT_TRUE(d.prompter.messages().empty());
    EXPECT_TRUE(five.put.completed);
    ASSERT_EQ(d.writes.size(), 1u);
    EXPECT_EQ(d.writes[0].entryCount(), 300u);
}

TEST_F(DirectoryImport, WithoutAnAddressBookTheFrontEndMayChooseOneAndInitIsTriedOnceMore) {
    g.initError = 0x80004005;
    g.records = {record("Ann", "ann@x")};
    int asked = 0;
    g.duringInit = [&] {
        if (g.calls.size() == 2)
            g.initError = 0;  // the chosen book is there
    };
    const MailImportResult r = ImportMailClientAddresses("10.0.0.1", device.services, kDirectory, [&] {
        ++asked;
        return true;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(r.stage, MailImportStage::Collected);
    EXPECT_TRUE(device.prompter.messages().empty());
    ASSERT_EQ(device.writes.size(), 1u);

    g = DirectoryScript();
    g.initError = 0x80004005;
    FakeBookDevice d;
    const MailImportResult declined = ImportMailClientAddresses("10.0.0.1", d.services, kDirectory, [] { return false; });
    EXPECT_EQ(declined.stage, MailImportStage::InitFailed);
    EXPECT_EQ(d.prompter.messageIds(), (std::vector<uint32_t>{MSG_MAPI_INIT_ERROR}));
    EXPECT_EQ(g.calls, (std::vector<std::string>{"init"}));
}
