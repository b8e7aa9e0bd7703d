// The directory imports end to end: a search of a real slapd and the chosen people written into
// a simulated device, and the mail client's address book (the sample vCard file, a Thunderbird
// book) read through the lookup module and mailbook with a picker, into a simulated device.
// What the devices hold afterwards is what is checked.
#include "BooksTest.h"

#include "MailbookFixtures.h"
#include "ScratchDir.h"
#include "Slapd.h"
#include "core/ldap/LdapImport.h"
#include "core/mailimport/MailClientImport.h"
#include "mailbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace orvane;
using namespace bookstest;
using testsupport::Slapd;

namespace {

const mfpsim::SimAddressEntry* byAddress(const mfpsim::DeviceState& s, const std::string& address) {
    for (const auto& e : s.addressEntries)
        if (e.address == address)
            return &e;
    return nullptr;
}

// The picker: every entry whose name is one of these, in the book's order; what it saw.
struct NamePicker {
    std::vector<std::string> pick;
    std::vector<std::string> seenNames, seenMails;
    static int call(void* context, uintptr_t, const MAILBOOK_Contact* contacts, int count, int* picks, int capacity) {
        auto* self = static_cast<NamePicker*>(context);
        int n = 0;
        for (int i = 0; i < count; ++i) {
            self->seenNames.push_back(contacts[i].name);
            self->seenMails.push_back(contacts[i].email);
            for (const std::string& name : self->pick)
                if (name == contacts[i].name && n < capacity) {
                    picks[n++] = i;
                    break;
                }
        }
        return n;
    }
};

class MailImportOnDevice : public ::testing::Test {
protected:
    void SetUp() override { MAILBOOK_SetPicker(&NamePicker::call, &picker); }
    void TearDown() override {
        MAILBOOK_SetPicker(nullptr, nullptr);
        MAILBOOK_SetSource(nullptr);
    }
    MailImportResult import(const std::string& ip, const std::string& source) {
        MAILBOOK_SetSource(source.c_str());
        return ImportMailClientAddresses(ip, seams.books);
    }

    NamePicker picker;
    Seams seams;
    mfpsim::Fleet fleet;
    testsupport::ScratchDir dir{"mail-import"};
};

}  // namespace

TEST(LdapImportOnDevice, ThePeopleFoundArriveInTheDeviceAsEmailEntries) {
    Slapd* slapd = Slapd::shared(ORVANE_FIXTURES "/ldap");
    if (!slapd)
        GTEST_SKIP() << Slapd::unavailableReason();
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.addressEntries = {simEntry(1, "Zoe", "zoe@example.org"), simEntry(2, "Jo Smith", "jo.smith@example.com")};
    s.addressGroups = {simGroup(1, "Team", {1, 2})};
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    LdapServerConfig server;
    server.m_strServerName = slapd->uri();
    server.m_bAllowPlainBind = true;
    server.m_strAccount = Slapd::kReaderDn;
    server.m_strPassword = Slapd::kReaderPassword;
    server.m_strDescriptionAttribute = "description";

    LdapImport import(d.address(), server, 5, seams.books);
    ASSERT_TRUE(import.open());
    LdapSearchRequest request;
    request.baseDn = Slapd::kBase;
    request.name = "smith";
    ASSERT_TRUE(import.search(request).sent);
    ASSERT_EQ(import.rows().size(), 2u);
    request.useAuth = true;
    request.name.clear();
    request.email = "dave";  // only an account sees the Staff branch
    ASSERT_TRUE(import.search(request).sent);
    ASSERT_EQ(import.rows().size(), 1u);
    request.email = "smith";
    ASSERT_TRUE(import.search(request).sent);
    ASSERT_EQ(import.rows().size(), 2u);

    const PutAddressBookResult put = import.commit({0, 1});
    ASSERT_TRUE(put.completed);
    EXPECT_EQ(import.entryNumber(), 7);
    // 1 s before the limit check and 3 s between the write's two sections; none before connecting.
    EXPECT_EQ(seams.sleeper.requests(), (std::vector<unsigned>{1, 3}));
    EXPECT_TRUE(seams.prompter.messages().empty());
    const mfpsim::DeviceState after = d.state();
    // Jo Smith was there already: the duplicate goes; Ann joins, everything sorted by name.
    EXPECT_EQ(entryNames(after.addressEntries), (std::vector<std::string>{"Ann Smithers", "Jo Smith", "Zoe"}));
    const mfpsim::SimAddressEntry* ann = byAddress(after, "ann@example.com");  // the first of her two
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(ann->description, "Accounts");
    EXPECT_EQ(ann->kind, 'e');
    EXPECT_EQ(ann->localUser, 0);
    ASSERT_EQ(after.addressGroups.size(), 1u);
    EXPECT_EQ(after.addressGroups[0].members.size(), 2u);
}

TEST_F(MailImportOnDevice, TheSampleVCardFileByTheMailRule) {
    mfpsim::DeviceState s;
    s.addressEntries = {simEntry(1, "Fax desk", "0301234567", 'f'), simEntry(2, "Old Ada", "ada@example.com")};
    mfpsim::Device& d = fleet.add(s);
    picker.pick = {"Ada Lovelace", "Exchange Person", "Lower Case Proxy", "No Address", "Same Name",
                   "A Display Name Longer Than Sixteen Bytes"};
    const MailImportResult r = import(d.address(), ORVANE_FIXTURES "/mail/contacts.vcf");
    ASSERT_EQ(r.stage, MailImportStage::Collected);
    ASSERT_TRUE(r.put.completed);
    EXPECT_TRUE(r.openPage);
    EXPECT_TRUE(seams.prompter.messages().empty());

    using F = MailPickedRecord::Fate;
    std::vector<std::pair<std::string, F>> fates;
    for (const MailPickedRecord& p : r.plan.records)
        fates.emplace_back(p.name, p.fate);
    EXPECT_EQ(fates, (std::vector<std::pair<std::string, F>>{
                         {"Ada Lovelace", F::SameAddress},          // the device has her preferred address
                         {"Exchange Person", F::Appended},          // by the "SMTP:" proxy address
                         {"Lower Case Proxy", F::NoAddress},        // "smtp:" is not taken
                         {"No Address", F::NoAddress},              // a fax number only
                         {"Same Name", F::Appended},                // the first of two picks of one name
                         {"Same Name", F::SameName},
                         {"A Display Name Longer Than Sixteen Bytes", F::Appended}}));

    const mfpsim::DeviceState after = d.state();
    // The table's order: the device's entries as read, then the new ones; nothing sorted. The
    // long name arrives cut to the device's 16 bytes.
    EXPECT_EQ(entryNames(after.addressEntries),
              (std::vector<std::string>{"Fax desk", "Old Ada", "Exchange Person", "Same Name", "A Display Name L"}));
    const mfpsim::SimAddressEntry* exchange = byAddress(after, "person@corp.example");
    ASSERT_NE(exchange, nullptr);
    EXPECT_EQ(exchange->description, "Reached through the");  // cut to the device's 19 bytes
    const mfpsim::SimAddressEntry* same = byAddress(after, "same.first@example.com");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->id, 4);
    EXPECT_EQ(byAddress(after, "same.second@example.com"), nullptr);
}

TEST_F(MailImportOnDevice, AThunderbirdBookWithAMissingFaxANameTooLongAndAnUnknownAttribute) {
    mfpsim::DeviceState s;
    mfpsim::Device& d = fleet.add(s);
    const std::string book = dir.file("abook.sqlite");
    fixtures::writeThunderbirdBook(
        book, {{"c1", {{"DisplayName", "Kim Park"}, {"PrimaryEmail", "kim@example.net"}, {"Notes", "Front desk"}}},
               {"c2", {{"DisplayName", "Lee Fax"}, {"PrimaryEmail", "lee@example.net"}, {"FaxNumber", "555 0199"}}},
               {"c3", {{"DisplayName", std::string(5000, 'L')}, {"PrimaryEmail", "long@example.net"}}}});
    picker.pick = {"Kim Park", "Lee Fax"};
    MailImportResult r = import(d.address(), book);
    ASSERT_TRUE(r.put.completed);
    EXPECT_EQ(picker.seenMails[0], "kim@example.net");
    EXPECT_EQ(r.plan.records[0].description, "Front desk");
    const mfpsim::DeviceState after = d.state();
    EXPECT_EQ(entryNames(after.addressEntries), (std::vector<std::string>{"Kim Park", "Lee Fax"}));

    // A display name that cannot fit the 4,096-byte record: 61667, nothing written, the page
    // still opened.
    const size_t shownBefore = seams.prompter.messages().size();
    picker.pick = {std::string(5000, 'L')};
    r = import(d.address(), book);
    EXPECT_EQ(r.stage, MailImportStage::GetDataFailed);
    EXPECT_EQ(seams.prompter.messageIds().size(), shownBefore + 1);
    EXPECT_EQ(seams.prompter.messageIds().back(), MSG_GET_DATA_FAILED);
    EXPECT_TRUE(r.openPage);
    EXPECT_EQ(d.state().addressEntries.size(), 2u);

    // "Mail" is not one of the attribute names (letter case counts).
    const DirectoryCalls& calls = LookupDirectory();
    picker.pick = {"Kim Park"};
    ASSERT_TRUE(calls.init(nullptr, nullptr, nullptr, 0, 0));
    const char* wrong[] = {"cn", "Mail"};
    ASSERT_TRUE(calls.query(nullptr, wrong, 2, nullptr, 0));
    alignas(void*) char buffer[DIRECTORY_RECORD_BUFFER];
    EXPECT_EQ(calls.getData(buffer, sizeof buffer), 0);
    EXPECT_EQ(calls.lastError(), 0x90000002u);
    calls.release();
    calls.uninit();
}

TEST_F(MailImportOnDevice, TenIntoADeviceOf295WarnTwiceAndLeaveItAsItWas) {
    mfpsim::DeviceState s;
    fillBook(s, 295);
    mfpsim::Device& d = fleet.add(s);
    for (int i = 1; i <= 10; ++i)
        picker.pick.push_back(std::string("Person ") + (i < 10 ? "0" : "") + std::to_string(i));
    const MailImportResult r = import(d.address(), ORVANE_FIXTURES "/mail/contacts.vcf");
    EXPECT_EQ(r.plan.entriesAppended, 10);
    EXPECT_EQ(seams.prompter.messageIds(), (std::vector<uint32_t>{MSG_EMAIL_SIZE_EXCEEDS, MSG_EMAIL_SIZE_EXCEEDS}));
    EXPECT_FALSE(r.put.sent);
    EXPECT_TRUE(r.openPage);
    const mfpsim::DeviceState after = d.state();
    EXPECT_EQ(after.addressEntries.size(), 295u);
    EXPECT_EQ(after.sessions.size(), 1u) << "the read only";
}
