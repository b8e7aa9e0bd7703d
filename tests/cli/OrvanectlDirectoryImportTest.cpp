// orvanectl ldap import and mail import as a user runs them: a real slapd, the sample vCard
// file, simulated devices whose books are checked afterwards; scratch settings, key and
// installation folder; the protocol's pauses shortened with --pause-unit-ms.
#include "RunProgram.h"
#include "ScratchDir.h"
#include "SimBooks.h"
#include "Slapd.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::ScratchDir;
using testsupport::Slapd;
using namespace simbooks;

namespace {

const std::string kCtl = ORVANECTL_PATH;
const std::string kVCard = ORVANE_FIXTURES "/mail/contacts.vcf";

// gtest builds a fresh fixture for each test, so settings, installation folder and simulated
// devices start anew every time. The slapd is the exception: it is shared, and a test that needs
// it has to call configureSlapd first, which enters it in that test's own settings. Books are then
// read from the simulated device itself, not from what the program reports.
class DirectoryImportCli : public ::testing::Test {
protected:
    // This runs before the test body, so both variables are in place before ctl starts its first
    // program.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        fs::create_directories(m_home.file("install"));
    }
    // The global options go in front of whatever the test passes, so a test can still begin its
    // list with --json and follow with the command. The list is taken by value, which leaves the
    // caller's own untouched; input stays null for commands that are given nothing to read.
    testrun::Result ctl(std::vector<std::string> args, const std::string* input = nullptr) {
        args.insert(args.begin(), {"--install-path", m_home.file("install"), "--pause-unit-ms", "0"});
        return testrun::run(kCtl, args, input);
    }
    // The shared slapd, configured as a server of the scratch installation; false to skip.
    bool configureSlapd() {
        // Null means that no slapd can be had on this machine; the caller then skips with
        // Slapd::unavailableReason().
        m_slapd = Slapd::shared(ORVANE_FIXTURES "/ldap");
        if (!m_slapd)
            return false;
        // The password is handed over as input, ended by a newline, and so does not appear among
        // the arguments.
        const std::string password = std::string(Slapd::kReaderPassword) + "\n";
        auto r = ctl({"ldap", "add", m_slapd->hostPort(), "--account", Slapd::kReaderDn, "--description-attr",
                      "description", "--allow-plain-bind"},
                     &password);
        // A refused add is recorded as a failure and the function still returns true. False is
        // kept for a slapd that is not there, so a broken `ldap add` shows as a failed test and
        // not as a skipped one.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return true;
    }

    ScratchDir m_home{"ctl-dirimport"};
    // Borrowed from Slapd::shared, not deleted here; null until configureSlapd has run.
    Slapd* m_slapd = nullptr;
    mfpsim::Fleet m_fleet;
};

}  // namespace

// The steps build on each other: the book holds 2 entries at first, still 2 after the dry run, 3
// after the selected row and 4 after the import by e-mail. A step added or moved changes the
// counts expected below it.
TEST_F(DirectoryImportCli, LdapImportDryRunThenTheChosenRowsWithThePage) {
    if (!configureSlapd())
        GTEST_SKIP() << Slapd::unavailableReason();
    mfpsim::DeviceState s;
    fillBook(s, 2);
    mfpsim::Device& d = m_fleet.add(s);
    const std::string server = m_slapd->hostPort();

    auto dry = ctl({"--json", "ldap", "import", d.address(), server, "--name", "smith", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    auto doc = nlohmann::json::parse(dry.out);
    EXPECT_EQ(doc["dryRun"], true);
    // One word given with --name is looked for anywhere in either the name or the mail address.
    EXPECT_EQ(doc["filter"], "(|(cn=*smith*)(mail=*smith*))");
    ASSERT_EQ(doc["found"].size(), 2u);
    EXPECT_EQ(doc["entriesAdded"], 2);
    // The total the book would have: the 2 entries from fillBook plus the 2 found. The device
    // still holds only the first two, as the next check shows.
    EXPECT_EQ(doc["entries"], 4);
    EXPECT_EQ(entryNames(d.state().addressEntries), (std::vector<std::string>{"User1", "User2"})) << "nothing written";

    // Row 2 of the list only (the same numbering as `ldap search` prints).
    auto search = ctl({"--json", "ldap", "search", server, "--name", "smith"});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    // Rows count from 1 on the command line and from 0 in the JSON, so rows[1] is what --select 2
    // has to pick. Taking the name from the search keeps the test free of the order in which the
    // server answers.
    const std::string second = nlohmann::json::parse(search.out)["rows"][1]["name"];
    auto r = ctl({"ldap", "import", d.address(), server, "--name", "smith", "--select", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Device page: http://" + d.address() + "/WEB/abIndex.htm"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ROW"), std::string::npos) << "the numbered result list";
    const std::vector<std::string> after = entryNames(d.state().addressEntries);
    // The count and the name belong together: 3 shows that one row was added, and the name shows
    // that it was the chosen one.
    EXPECT_EQ(after.size(), 3u);
    EXPECT_NE(std::find(after.begin(), after.end(), second), after.end());

    // JSON of a write: written, the page, the entry number for the next import.
    auto js = ctl({"--json", "ldap", "import", d.address(), server, "--email", "dave", "--auth"});
    ASSERT_EQ(js.exitCode, 0) << js.err;
    doc = nlohmann::json::parse(js.out);
    EXPECT_EQ(doc["written"], true);
    EXPECT_EQ(doc["page"], "http://" + d.address() + "/WEB/abIndex.htm");
    EXPECT_EQ(doc["entryNumber"], 2);
    EXPECT_EQ(d.state().addressEntries.size(), 4u);
}

TEST_F(DirectoryImportCli, LdapImportRefusals) {
    if (!configureSlapd())
        GTEST_SKIP() << Slapd::unavailableReason();
    mfpsim::Device& d = m_fleet.add();
    const std::string server = m_slapd->hostPort();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    // Exit 2 is for a row number that cannot fit, 9 in a list of 2; exit 1 covers a missing
    // server, missing criteria and a filter with unbalanced grammar, since "!" needs a
    // parenthesised filter after it. A search without matches is no failure and exits 0, yet its
    // message also goes to the error output.
    const std::vector<Case> cases = {
        {{"ldap", "import", d.address(), "not-configured", "--name", "x"}, 1, "no LDAP server named"},
        {{"ldap", "import", d.address(), server}, 1, "give --name, --email or --query"},
        {{"ldap", "import", d.address(), server, "--name", "smith", "--select", "9"}, 2, "outside the list"},
        {{"ldap", "import", d.address(), server, "--query", "(!cn=a)"}, 1, "not sent"},
        {{"ldap", "import", d.address(), server, "--name", "nobody-at-all"}, 0, "nothing to import"},
    };
    for (const Case& c : cases) {
        auto r = ctl(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // One look after the loop is enough for all five cases, because an entry written by any of
    // them would still be in the book.
    EXPECT_TRUE(d.state().addressEntries.empty());
    // A device that does not answer: nothing is searched or written.
    auto r = ctl({"ldap", "import", mfpsim::findFreeLoopbackAddress(5548), server, "--name", "smith"});
    EXPECT_EQ(r.exitCode, 1);
}

TEST_F(DirectoryImportCli, MailImportPicksByNameOrAll) {
    mfpsim::DeviceState s;
    // Bob has the address of one of the vCard entries under another name, so that entry is left
    // out by its address and not by its name.
    s.addressEntries = {simEntry(1, "Bob", "person01@example.com")};
    mfpsim::Device& d = m_fleet.add(s);

    auto list = ctl({"--json", "mail", "list", "--source", kVCard});
    ASSERT_EQ(list.exitCode, 0) << list.err;
    auto entries = nlohmann::json::parse(list.out);
    ASSERT_EQ(entries.size(), 17u);
    EXPECT_EQ(entries[1]["name"], "Exchange Person");
    EXPECT_EQ(entries[1]["email"], "person@corp.example");

    auto dry = ctl({"--json", "mail", "import", d.address(), "--source", kVCard, "--all", "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    auto doc = nlohmann::json::parse(dry.out);
    EXPECT_EQ(doc["dryRun"], true);
    EXPECT_EQ(doc["picked"].size(), 17u);
    // Worked out: 17 picked, less 2, less 1, less 1, leaves 13.
    EXPECT_EQ(doc["entriesAdded"], 13);  // not: 2 without an address, a second Same Name, Bob's address
    // Entries left out stay in "picked" with the reason as their fate, which is why it has 17
    // elements although 13 would be added. Index 7 is the one that shares Bob's address.
    EXPECT_EQ(doc["picked"][7]["fate"], "sameAddress");
    EXPECT_EQ(d.state().addressEntries.size(), 1u);

    auto r = ctl({"mail", "import", d.address(), "--source", kVCard, "--select", "Same Name", "Ada Lovelace"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Device page: http://" + d.address() + "/WEB/abIndex.htm"), std::string::npos) << r.out;
    EXPECT_EQ(entryNames(d.state().addressEntries), (std::vector<std::string>{"Bob", "Same Name", "Ada Lovelace"}));
    // Two cards are called Same Name, so the name alone cannot tell which was written; the address
    // shows that the first was.
    EXPECT_EQ(d.state().addressEntries[1].address, "same.first@example.com");

    // JSON of a write.
    auto js = ctl({"--json", "mail", "import", d.address(), "--source", kVCard, "--select", "Person 02"});
    ASSERT_EQ(js.exitCode, 0) << js.err;
    doc = nlohmann::json::parse(js.out);
    EXPECT_EQ(doc["written"], true);
    EXPECT_EQ(doc["picked"][0]["fate"], "added");
    EXPECT_EQ(d.state().addressEntries.size(), 4u);
}

TEST_F(DirectoryImportCli, MailImportRefusals) {
    mfpsim::Device& d = m_fleet.add();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    // The missing file appears twice because each row checks for one piece of text and the program
    // is expected to print both. Exit 2 marks options that are incomplete or exclude each other,
    // exit 1 a name or source that is not found.
    const std::vector<Case> cases = {
        {{"mail", "import", d.address(), "--source", kVCard}, 2, "give --select NAME... or --all"},
        {{"mail", "import", d.address(), "--source", kVCard, "--select", "Nobody"}, 1, "no entry named \"Nobody\""},
        {{"mail", "import", d.address(), "--source", m_home.file("missing.vcf"), "--all"}, 1, "MAPI initialize error."},
        {{"mail", "import", d.address(), "--source", m_home.file("missing.vcf"), "--all"}, 1, "is no address book"},
        {{"mail", "import", d.address(), "--source", kVCard, "--all", "--select", "x"}, 2, "excludes"},
    };
    for (const Case& c : cases) {
        auto r = ctl(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    EXPECT_TRUE(d.state().addressEntries.empty());
}
