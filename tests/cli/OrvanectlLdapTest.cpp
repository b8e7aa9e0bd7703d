// orvanectl ldap as a user runs it: the configuration file in a scratch installation folder,
// settings and the key in scratch XDG folders, searches against a real slapd.
#include "RunProgram.h"
#include "ScratchDir.h"
#include "Slapd.h"
#include "TestCertificates.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;
using testrun::run;
using testsupport::ScratchDir;
using testsupport::Slapd;

namespace {

// Runs the orvanectl ldap commands as separate processes and checks exit codes, messages and the
// LDAPCfg.cfg they leave behind. The fixture points the settings, the key and the installation
// folder into a scratch home, so state passes from one command to the next through those files
// alone. Tests of the list, the filters and the refusals need no directory server; those that
// search for people first save the reader account with add() and are skipped when no slapd can be
// had. JSON output is used where values or row order matter, plain output where the wording does.
const std::string kCtl = ORVANECTL_PATH;

class OrvanectlLdap : public ::testing::Test {
protected:
    void SetUp() override {
        // May be null when no slapd is available. The tests that search it check for that and
        // skip; the others run all the same.
        m_slapd = Slapd::shared(ORVANE_FIXTURES "/ldap");
        // Never the real user's settings, key or installation folder.
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        // ADamagedFileIsRefusedAndNeverWrittenOver writes its file straight into this folder, and
        // an ofstream does not create directories.
        fs::create_directories(m_home.file("install"));
    }

    // A null input leaves the program with an empty stdin, so a command that asks for a password
    // gets none.
    testrun::Result ctl(std::vector<std::string> args, const std::string* input = nullptr) {
        args.insert(args.begin(), {"--install-path", m_home.file("install")});
        return run(kCtl, args, input);
    }
    // The password goes in through stdin as one line, since the command line does not take it.
    // --allow-plain-bind is there because the searches with --auth use this account over a
    // connection without TLS.
    testrun::Result add(const std::string& server, const std::string& account, const std::string& password) {
        const std::string input = password + "\n";
        return ctl({"ldap", "add", server, "--account", account, "--description-attr", "description",
                    "--fax-attr", "facsimileTelephoneNumber", "--allow-plain-bind"},
                   &input);
    }
    std::string configFile() const { return m_home.file("install") + "/LDAPCfg.cfg"; }
    // Read in binary so that contents can be compared byte for byte; a file that cannot be opened
    // comes back as an empty string.
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A run that fails is recorded as a test failure and gives a null document, so that error text
    // is never handed to the JSON parser.
    nlohmann::json searchJson(std::vector<std::string> args, const std::string* input = nullptr) {
        args.insert(args.begin(), {"--json", "ldap", "search"});
        auto r = ctl(args, input);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.exitCode == 0 ? nlohmann::json::parse(r.out) : nlohmann::json();
    }
    // Keeps the order of the rows, which the tests compare as well as the names.
    static std::vector<std::string> names(const nlohmann::json& doc) {
        std::vector<std::string> out;
        for (const auto& row : doc["rows"])
            out.push_back(row["name"]);
        return out;
    }

    ScratchDir m_home{"ctl-ldap"};
    // Borrowed from Slapd::shared(); the fixture does not delete it.
    Slapd* m_slapd = nullptr;
};

}  // namespace

TEST_F(OrvanectlLdap, AddListChangeAndRemoveServers) {
    auto r = ctl({"ldap", "servers"});
    // An empty list is an answer, not an error: exit 0 with a sentence saying so.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("No LDAP server"), std::string::npos);

    r = add("ldap1.example.com", "cn=admin,dc=example,dc=com", "Top Secret 1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = ctl({"ldap", "add", "ldap2.example.com:3890"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = ctl({"--json", "ldap", "servers"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["server"], "ldap1.example.com");
    EXPECT_EQ(doc[0]["account"], "cn=admin,dc=example,dc=com");
    EXPECT_EQ(doc[0]["password"], "set");
    // The command number goes with the place in the list: 0xFF01 for the first server, 0xFF02 for
    // the second.
    EXPECT_EQ(doc[0]["command"], 0xFF01);
    EXPECT_EQ(doc[0]["attributes"]["name"], "cn");
    EXPECT_EQ(doc[0]["attributes"]["fax"], "facsimileTelephoneNumber");
    EXPECT_EQ(doc[1]["server"], "ldap2.example.com:3890");
    EXPECT_EQ(doc[1]["password"], "none");
    EXPECT_EQ(doc[1]["command"], 0xFF02);

    // The password is nowhere: not in the file, not in any output.
    EXPECT_EQ(slurp(configFile()).find("Top Secret"), std::string::npos);
    EXPECT_EQ(r.out.find("Top Secret"), std::string::npos);
    struct stat st {};
    // The key lies with the user's settings, not in the installation folder beside the list, and
    // its mode lets the owner alone read it.
    ASSERT_EQ(::stat((m_home.file("config") + "/Karst/Orvane-secret.key").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The same name again changes that server in its place.
    r = add("ldap1.example.com", "cn=other", "pw2");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Changed"), std::string::npos) << r.out;
    doc = nlohmann::json::parse(ctl({"--json", "ldap", "servers"}).out);
    // Still two servers, with the changed one at index 0: adding a known name neither appends a
    // duplicate nor moves the server to the end.
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["account"], "cn=other");

    r = ctl({"ldap", "remove", "nothing-by-that-name"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("nothing-by-that-name"), std::string::npos) << r.err;
    EXPECT_EQ(ctl({"ldap", "remove", "ldap1.example.com"}).exitCode, 0);
    // One server is left, so the file has to stay; it goes with the last one below.
    EXPECT_TRUE(fs::exists(configFile()));
    EXPECT_EQ(ctl({"ldap", "remove", "ldap2.example.com:3890"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(configFile())) << "no server left: no file";
}

TEST_F(OrvanectlLdap, WhatCannotBeAServerIsRefusedWithExit2) {
    // In turn: a scheme that is not LDAP, a port of zero, a port one above the highest possible
    // 65535, a space in the name, and a path.
    for (const char* server : {"http://x", "x:0", "x:65536", "two hosts", "a/b"}) {
        auto r = ctl({"ldap", "add", server});
        EXPECT_EQ(r.exitCode, 2) << server << ": " << r.err;
        EXPECT_NE(r.err.find(server), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(configFile()));
    // A scheme and a port are not refused as such: ldaps with port 636 is accepted.
    EXPECT_EQ(ctl({"ldap", "add", "ldaps://ldap.example.com:636"}).exitCode, 0);
}

TEST_F(OrvanectlLdap, ThePasswordNeverComesFromTheCommandLine) {
    // The option itself is refused, which is a usage error and exit 2. The next command line is
    // valid but gets no password from stdin, hence exit 1. Neither may leave a file.
    auto r = ctl({"ldap", "add", "h", "--account", "a", "--password", "x"});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    r = ctl({"ldap", "add", "h", "--account", "a"});  // stdin is empty
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(fs::exists(configFile()));
}

TEST_F(OrvanectlLdap, FiltersAndRefusals) {
    const struct {
        const char* query;
        const char* filter;
    } cases[] = {
        {"cn=*smith*|mail=*smith*", "(|(cn=*smith*)(mail=*smith*))"},
        // Printed exactly as the search sends it: the standard NOT form, values escaped.
        {"!cn=a&!mail=b", "(&(!(cn=a))(!(mail=b)))"},
        {"(a|b)&(c|d)&e", "(&(|(a)(b))(&(|(c)(d))(e)))"},
        {"cn=(Sales)", "(cn=\\28Sales\\29)"},
        {"cn=Back\\slash|cn=Star\\*", "(|(cn=Back\\5cslash)(cn=Star\\2a))"},
    };
    for (const auto& c : cases) {
        auto r = ctl({"ldap", "filter", c.query});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, std::string(c.filter) + "\n");
    }
    auto r = ctl({"--json", "ldap", "filter", "cn=a"});
    EXPECT_EQ(nlohmann::json::parse(r.out)["filter"], "(cn=a)");
    for (const char* refused : {"(!cn=a)", "&cn=a", "cn=a)"}) {
        r = ctl({"ldap", "filter", refused});
        EXPECT_EQ(r.exitCode, 1) << refused;
        // stdout stays empty on a refusal, so a script that captures the filter cannot pick up a
        // partial one.
        EXPECT_TRUE(r.out.empty()) << refused;
        EXPECT_NE(r.err.find("no filter"), std::string::npos) << r.err;
    }
}

TEST_F(OrvanectlLdap, ADamagedFileIsRefusedAndNeverWrittenOver) {
    // The length is given because the data has zero bytes; built from the bare literal, the string
    // would end after its first byte.
    const std::string damaged("\x01\x00\x00\x00\x30\x00\x00\x00\x05\x02\x00\x00", 12);
    std::ofstream(configFile(), std::ios::binary) << damaged;
    // The four commands run one after the other on the same file, so the comparison at the end
    // covers them all, the two that would change the list included.
    for (std::vector<std::string> args : {std::vector<std::string>{"ldap", "servers"},
                                          {"ldap", "add", "h"},
                                          {"ldap", "remove", "h"},
                                          {"ldap", "search", "h", "--name", "x"}}) {
        auto r = ctl(args);
        EXPECT_EQ(r.exitCode, 1) << args[1];
        EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    }
    EXPECT_EQ(slurp(configFile()), damaged);
}

TEST_F(OrvanectlLdap, SearchesListRowsInTheResultListsOrder) {
    if (!m_slapd)
        GTEST_SKIP() << Slapd::unavailableReason();
    ASSERT_EQ(add(m_slapd->hostPort(), Slapd::kReaderDn, Slapd::kReaderPassword).exitCode, 0);
    const std::string srv = m_slapd->hostPort();

    // The server answers Jo Smith, then Ann Smithers; the list shows the last record first.
    auto doc = searchJson({srv, "--name", "smith", "--base", Slapd::kBase});
    // --name looks in both the name and the mail attribute, which is why one word gives an OR of
    // two terms.
    EXPECT_EQ(doc["filter"], "(|(cn=*smith*)(mail=*smith*))");
    EXPECT_EQ(names(doc), (std::vector<std::string>{"Ann Smithers", "Jo Smith"}));
    // Row 1 is Jo Smith, whom the server sent first, because the list is turned round.
    EXPECT_EQ(doc["rows"][1]["email"], "jo.smith@example.com");
    EXPECT_EQ(doc["rows"][1]["description"], "Sales, first floor");

    // A person without an address is no row.
    EXPECT_TRUE(names(searchJson({srv, "--name", "Carol"})).empty());
    // Advanced with NOT.
    EXPECT_EQ(names(searchJson({srv, "--query", "cn=*smith*&!cn=Ann*"})), std::vector<std::string>{"Jo Smith"});
    // Only a logon sees the Staff branch.
    EXPECT_TRUE(names(searchJson({srv, "--email", "dave"})).empty());
    // --auth logs on with the account and password saved by add(); the same search without it
    // finds nothing.
    EXPECT_EQ(names(searchJson({srv, "--email", "dave", "--auth"})), std::vector<std::string>{"Dave Inside"});

    auto table = ctl({"ldap", "search", srv, "--name", "bob"});
    EXPECT_EQ(table.exitCode, 0) << table.err;
    EXPECT_NE(table.out.find("E-mail Address"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("bob.jones@example.com"), std::string::npos) << table.out;
}

TEST_F(OrvanectlLdap, SearchFailuresAndRefusalsExitWithTheirMessages) {
    // Nothing answers at this address. Adding it works nevertheless, so the failure belongs to the
    // search.
    const std::string dead = Slapd::deadHostPort();
    ASSERT_EQ(ctl({"ldap", "add", dead}).exitCode, 0);
    auto r = ctl({"ldap", "search", dead, "--name", "x"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Error code LDAP :0x51"), std::string::npos) << r.err;

    // The server is still the dead one, yet the message is about the query and not about the
    // connection: an empty or unusable query is turned down first.
    r = ctl({"ldap", "search", dead, "--name", ""});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Query string cannot be empty."), std::string::npos) << r.err;
    r = ctl({"ldap", "search", dead, "--query", "(!cn=a)"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not sent"), std::string::npos) << r.err;
    r = ctl({"ldap", "search", dead});
    EXPECT_EQ(r.exitCode, 1);
    r = ctl({"ldap", "search", "not-configured", "--name", "x"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not-configured"), std::string::npos) << r.err;
}

TEST_F(OrvanectlLdap, APasswordOfAnotherUserIsAskedFor) {
    if (!m_slapd)
        GTEST_SKIP() << Slapd::unavailableReason();
    ASSERT_EQ(add(m_slapd->hostPort(), Slapd::kReaderDn, Slapd::kReaderPassword).exitCode, 0);
    // Another user (another key) reads the same installation folder; their settings allow the
    // plain logon too (settings without the key).
    fs::create_directories(m_home.file("other-user") + "/Karst");
    // Needs the add() above, which wrote this file. Only the settings are copied; the key beside
    // them stays behind, so the saved password cannot be read here.
    fs::copy_file(m_home.file("config") + "/Karst/Orvane.conf", m_home.file("other-user") + "/Karst/Orvane.conf");
    ::setenv("XDG_CONFIG_HOME", m_home.file("other-user").c_str(), 1);
    auto r = ctl({"--json", "ldap", "servers"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // "unreadable" is kept apart from "none": a password is saved, but this user's key does not
    // open it.
    EXPECT_EQ(nlohmann::json::parse(r.out)[0]["password"], "unreadable");
    const std::string wrong = "not-it\n", right = std::string(Slapd::kReaderPassword) + "\n";
    r = ctl({"ldap", "search", m_slapd->hostPort(), "--email", "dave", "--auth"}, &wrong);
    EXPECT_EQ(r.exitCode, 1);
    // 0x31 is 49, invalidCredentials in LDAP, so the line typed on stdin did reach the server and
    // was refused there.
    EXPECT_NE(r.err.find("0x31"), std::string::npos) << r.err;
    const auto doc = searchJson({m_slapd->hostPort(), "--email", "dave", "--auth"}, &right);
    EXPECT_EQ(names(doc), std::vector<std::string>{"Dave Inside"});
}

// With the test CA trusted (LDAPTLS_CACERT, read by the LDAP library of the program), a
// certificate for another name and one that has expired each say so in the second line.
TEST_F(OrvanectlLdap, TlsFailuresNameTheirReason) {
    // Asks for slapd in general, not for the shared m_slapd, because each case below starts a
    // server of its own.
    if (!Slapd::available())
        GTEST_SKIP() << Slapd::unavailableReason();
    if (!testsupport::TestCertificates::available())
        GTEST_SKIP() << "openssl is not installed";
    // Lives outside the loop, since the servers and the client library use its certificate files
    // until the last case is done.
    testsupport::TestCertificates certs;
    ::setenv("LDAPTLS_CACERT", certs.cert("ca").c_str(), 1);
    const struct {
        const char* cert;
        const char* reason;
    } cases[] = {
        {"wrong-name", "Can't contact LDAP server: the server's certificate does not name this server"},
        {"expired", "Can't contact LDAP server: the server's certificate has expired"},
    };
    // Each server ends with its pass through the loop. Both use the same key with another
    // certificate, so the reason in the message can only come from the certificate.
    for (const auto& c : cases) {
        Slapd server(ORVANE_FIXTURES "/ldap", "unusual-names.ldif",
                     testsupport::SlapdOptions{"127.18.", certs.cert(c.cert), certs.key("server")});
        ASSERT_EQ(ctl({"ldap", "add", server.uri()}).exitCode, 0);
        auto r = ctl({"ldap", "search", server.uri(), "--name", "x"});
        EXPECT_EQ(r.exitCode, 1) << c.cert;
        // The terminal gets the two lines as one.
        EXPECT_NE(r.err.find(std::string("Error code LDAP :0x51. ") + c.reason), std::string::npos) << r.err;
    }
    ::unsetenv("LDAPTLS_CACERT");
}
