// orvanectl ldap over TLS: the per-server choices (--starttls, --allow-plain-bind) kept in the
// settings and never in LDAPCfg.cfg, the CA file setting, searches against a slapd with
// certificates the test makes, and the process that holds a clear password.
#include "RunProgram.h"
#include "ScratchDir.h"
#include "TlsSlapd.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using testrun::run;
using testsupport::ScratchDir;
using testsupport::Slapd;
using testsupport::TlsWorld;

namespace {

// Checks how orvanectl ldap protects a password on its way to the server: by TLS, by refusing to
// send it in clear, and by closing its own process to other readers. The per-server choices live
// in the user's settings, which the two scratch installation folders share, while the server list
// lives in each folder. Most tests save the reader account with addReader() and then try a search
// that finds its person only after a logon. The last one plays the directory server itself on a
// local socket, to look at the client at the moment of the bind.
const std::string kCtl = ORVANECTL_PATH;

class OrvanectlLdapTls : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", m_home.file("config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", m_home.file("data").c_str(), 1);
        fs::create_directories(m_home.file("install"));
        fs::create_directories(m_home.file("install2"));
    }
    // `install` picks the installation folder alone; the settings and the key stay the same
    // whichever is chosen.
    testrun::Result ctl(std::vector<std::string> args, const std::string* input = nullptr,
                        const std::string& install = "install") {
        args.insert(args.begin(), {"--install-path", m_home.file(install)});
        return run(kCtl, args, input);
    }
    // No plain bind unless the caller asks for it in `flags`, so the default behaviour is what
    // gets tested. Called again for the same server, it replaces the earlier choices.
    testrun::Result addReader(const std::string& server, std::vector<std::string> flags = {}) {
        const std::string input = std::string(Slapd::kReaderPassword) + "\n";
        std::vector<std::string> args{"ldap", "add", server, "--account", Slapd::kReaderDn};
        args.insert(args.end(), flags.begin(), flags.end());
        return ctl(args, &input);
    }
    std::string settingsFile() const { return m_home.file("config") + "/Karst/Orvane.conf"; }
    // The CA file setting, as an administrator sets it.
    void setCaFile(const std::string& path) {
        // The file may already hold choices saved by `ldap add`, so the lines are appended and
        // bring their own section header. The folder is made first because a test may call this
        // before any command has run.
        fs::create_directories(m_home.file("config") + "/Karst");
        std::ofstream(settingsFile(), std::ios::app) << "[Software]\nKarst\\Orvane\\LDAP\\CACertFile=" << path << "\n";
    }
    // Gives no password on stdin: the search has to use the one saved by addReader().
    testrun::Result searchDave(const std::string& server) {
        return ctl({"--json", "ldap", "search", server, "--email", "dave@example.com", "--auth"});
    }
    static bool foundDave(const testrun::Result& r) {
        // Checked before parsing, because a failed run need not have printed JSON.
        if (r.exitCode != 0)
            return false;
        const auto doc = nlohmann::json::parse(r.out);
        return doc["rows"].size() == 1 && doc["rows"][0]["name"] == "Dave Inside";
    }

    ScratchDir m_home{"ctl-ldap-tls"};
};

}  // namespace

TEST_F(OrvanectlLdapTls, TheChoicesAreListedKeptOutOfTheFileAndForgottenOnRemoval) {
    // The servers without the choices in another installation folder, then with them: the
    // files have the same bytes (the choices are the user's, under the servers' names).
    for (const char* s : {"dir.example.com", "ldap://old.example.com", "ldaps://tls.example.com"})
        ASSERT_EQ(ctl({"ldap", "add", s}, nullptr, "install2").exitCode, 0);
    // These must come after the install2 loop. An add without a choice clears it, and both folders
    // use the same settings, so the other order would undo --starttls and --allow-plain-bind.
    ASSERT_EQ(ctl({"ldap", "add", "dir.example.com", "--starttls"}).exitCode, 0);
    ASSERT_EQ(ctl({"ldap", "add", "ldap://old.example.com", "--allow-plain-bind"}).exitCode, 0);
    ASSERT_EQ(ctl({"ldap", "add", "ldaps://tls.example.com"}).exitCode, 0);
    // Byte equality also needs the servers to be added in the same order in both folders.
    EXPECT_EQ(testrun::slurp(m_home.file("install") + "/LDAPCfg.cfg"),
              testrun::slurp(m_home.file("install2") + "/LDAPCfg.cfg"));

    auto r = ctl({"--json", "ldap", "servers"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 3u);
    EXPECT_EQ(doc[0]["starttls"], true);
    EXPECT_EQ(doc[0]["allowPlainBind"], false);
    EXPECT_EQ(doc[1]["starttls"], false);
    EXPECT_EQ(doc[1]["allowPlainBind"], true);
    EXPECT_EQ(doc[2]["starttls"], false);
    r = ctl({"ldap", "servers"});
    EXPECT_NE(r.out.find("TRANSPORT"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("starttls"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("plain+plain-bind"), std::string::npos) << r.out;
    // The spaces matter: "tls" alone would also be found inside "starttls".
    EXPECT_NE(r.out.find(" tls "), std::string::npos) << r.out;

    // Changed without a choice: the choice goes. Removed: nothing of it stays.
    ASSERT_EQ(ctl({"ldap", "add", "dir.example.com"}).exitCode, 0);
    EXPECT_EQ(nlohmann::json::parse(ctl({"--json", "ldap", "servers"}).out)[0]["starttls"], false);
    ASSERT_EQ(ctl({"ldap", "remove", "ldap://old.example.com"}).exitCode, 0);
    const std::string settings = testrun::slurp(settingsFile());
    // The removed server's flag is looked for with the value 0, not for being absent.
    EXPECT_NE(settings.find("old.example.com\\AllowPlainBind=0"), std::string::npos) << settings;
}

TEST_F(OrvanectlLdapTls, AnAuthenticatedSearchOverAPlainConnectionIsRefusedUnlessAllowed) {
    TlsWorld* w = TlsWorld::shared();
    if (!w)
        GTEST_SKIP() << TlsWorld::unavailableReason();
    const std::string server = w->slapd->hostPort();
    ASSERT_EQ(addReader(server).exitCode, 0);
    auto r = searchDave(server);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The password is not sent"), std::string::npos) << r.err;
    // The message has to name the option that lifts the refusal.
    EXPECT_NE(r.err.find("--allow-plain-bind"), std::string::npos) << r.err;
    // Anonymous searches over the same connection stay as they are.
    r = ctl({"ldap", "search", server, "--name", "smith"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Jo Smith"), std::string::npos) << r.out;

    // Same server, account and password as before; only the flag is new, so it alone accounts for
    // the search now working.
    ASSERT_EQ(addReader(server, {"--allow-plain-bind"}).exitCode, 0);
    EXPECT_TRUE(foundDave(searchDave(server)));
}

TEST_F(OrvanectlLdapTls, LdapsAndStartTlsAreCheckedAgainstTheCaFileOfTheSettings) {
    TlsWorld* w = TlsWorld::shared();
    if (!w)
        GTEST_SKIP() << TlsWorld::unavailableReason();
    const Slapd& s = *w->slapd;
    // Two ways to TLS, ldaps and StartTLS, each under the name in the certificate and under
    // another one.
    ASSERT_EQ(addReader(s.ldapsUri()).exitCode, 0);
    ASSERT_EQ(addReader(s.uri(), {"--starttls"}).exitCode, 0);
    ASSERT_EQ(addReader(s.otherUri(), {"--starttls"}).exitCode, 0);
    ASSERT_EQ(addReader(s.otherLdapsUri()).exitCode, 0);

    // The test's CA is in no system store: untrusted.
    for (const std::string& server : {s.ldapsUri(), s.uri()}) {
        // Has to run before setCaFile(), while nothing vouches for the test's CA. Only the start
        // of the message is compared, so the exact code is left open.
        const auto r = searchDave(server);
        EXPECT_EQ(r.exitCode, 1) << server;
        EXPECT_NE(r.err.find("Error code LDAP :0x"), std::string::npos) << r.err;
    }

    // From here on the CA is trusted, so the two failures further down can only come from the
    // name.
    setCaFile(w->ca.caFile());
    // The second search belongs to the failure message and runs only if the check fails.
    EXPECT_TRUE(foundDave(searchDave(s.ldapsUri()))) << searchDave(s.ldapsUri()).err;
    EXPECT_TRUE(foundDave(searchDave(s.uri())));
    // Trusted, but for another name.
    for (const std::string& server : {s.otherLdapsUri(), s.otherUri()})
        EXPECT_EQ(searchDave(server).exitCode, 1) << server;
}

TEST_F(OrvanectlLdapTls, ACaFileThatCannotBeReadIsNamed) {
    setCaFile(m_home.file("no-such-ca.pem"));
    // Adding succeeds with the bad setting in place; the CA file is first needed when a search
    // opens the connection.
    ASSERT_EQ(ctl({"ldap", "add", "ldaps://dir.example.com"}).exitCode, 0);
    const auto r = ctl({"ldap", "search", "ldaps://dir.example.com", "--name", "x"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("The CA certificate file cannot be read: " + m_home.file("no-such-ca.pem")), std::string::npos)
        << r.err;
}

// While orvanectl holds the clear password (here: at the bind, which a fake directory server on
// a local socket receives), the process makes no core dump and no other process of the user may
// read its memory: its /proc files belong to root. As root the program runs as nobody (setpriv),
// so that root's ownership tells.
TEST_F(OrvanectlLdapTls, TheProcessHoldingThePasswordMakesNoCoreDump) {
    std::vector<std::string> prefix;
    if (::getuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "as root, needs setpriv to run the program as another user";
        // setpriv takes its own options first and then the program to run, so kCtl closes the
        // prefix.
        prefix = {"--reuid=65534", "--regid=65534", "--clear-groups", kCtl};
        // The folders were made by root, and the program, running as 65534, has to create its
        // settings, key and list in them.
        fs::permissions(m_home.path(), fs::perms::all);
        for (const char* d : {"config", "data", "install"}) {
            fs::create_directories(m_home.file(d));
            fs::permissions(m_home.file(d), fs::perms::all);
        }
    }
    auto program = [&](std::vector<std::string> args, const std::string* input) {
        args.insert(args.begin(), {"--install-path", m_home.file("install")});
        if (prefix.empty())
            return run(kCtl, args, input);
        // Inserted last so that it stands first: the setpriv options, kCtl, --install-path, then
        // the command.
        args.insert(args.begin(), prefix.begin(), prefix.end());
        return run("/usr/bin/setpriv", args, input);
    };
    const std::string socketPath = m_home.file("ldapi");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    // Strictly less, so that strcpy() has room for the closing zero byte.
    ASSERT_LT(socketPath.size(), sizeof sa.sun_path);
    std::strcpy(sa.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ::chmod(socketPath.c_str(), 0777);
    // Listening before the program starts lets its connection wait in the queue until the thread
    // accepts it.
    ASSERT_EQ(::listen(listener, 4), 0);
    std::string uri = "ldapi://";
    for (char c : socketPath)
        uri += c == '/' ? std::string("%2F") : std::string(1, c);
    const std::string password = std::string(Slapd::kReaderPassword) + "\n";
    // Saved without --allow-plain-bind, and the bind still arrives below: the refusal does not
    // cover a local socket.
    const auto added = program({"ldap", "add", uri, "--account", Slapd::kReaderDn}, &password);
    ASSERT_EQ(added.exitCode, 0) << added.err;

    // What the server saw: the bind's bytes, and the owner of the client's /proc entry then.
    std::string received;
    // -1 is no user's number here, so if the thread gives up early the checks at the end fail
    // instead of passing by chance.
    long owner = -1, client = -1;
    std::thread server([&] {
        pollfd p{listener, POLLIN, 0};
        // The time limit makes sure that join() returns even when the program never connects.
        if (::poll(&p, 1, 20000) <= 0)
            return;
        const int c = ::accept(listener, nullptr, nullptr);
        ucred cred{};
        socklen_t len = sizeof cred;
        ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len);
        client = static_cast<long>(cred.uid);
        char buf[4096];
        // Searches everything received so far, because the password may be split over two reads.
        while (received.find(Slapd::kReaderPassword) == std::string::npos) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 20000) <= 0)
                break;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0)
                break;
            received.append(buf, static_cast<size_t>(n));
        }
        // Must happen before the socket is closed: the client is still waiting for the answer to
        // its bind, so it is alive and has the password in memory. Linux gives the /proc files of
        // a process that is not dumpable to root.
        struct stat st {};
        if (::stat(("/proc/" + std::to_string(cred.pid) + "/environ").c_str(), &st) == 0)
            owner = static_cast<long>(st.st_uid);
        ::close(c);
    });
    const auto r = program({"--json", "ldap", "search", uri, "--email", "dave@example.com", "--auth"}, nullptr);
    // The thread writes to the variables above by reference; they may be read only after this.
    server.join();
    ::close(listener);
    EXPECT_EQ(r.exitCode, 1) << "the server closed without an answer";
    ASSERT_NE(received.find(Slapd::kReaderPassword), std::string::npos) << "the bind came: " << r.err;
    // For a client running as root the owner would be 0 in either case, and the next check would
    // prove nothing.
    ASSERT_NE(client, 0L) << "the program ran as a user of its own";
    EXPECT_EQ(owner, 0) << "the process was still dumpable while it held the password";
}
