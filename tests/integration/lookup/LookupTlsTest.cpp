// liblookup over TLS against a real slapd with certificates this test makes: ldaps:// and
// StartTLS with a trusted CA, an untrusted one and a name the certificate does not hold, and
// the logon with a password that a plain connection must not carry.
#include "core/ldap/Directory.h"
#include "lookup.h"

#include "TlsSlapd.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>

using testsupport::Slapd;
using testsupport::TlsWorld;

namespace {

const char* const kAttributes[] = {"cn", "mail", "facsimileTelephoneNumber", "description", "departmentNumber"};

class LookupOverTls : public ::testing::Test {
  protected:
    void SetUp() override {
        m_world = TlsWorld::shared();
        if (!m_world)
            GTEST_SKIP() << TlsWorld::unavailableReason();
        LOOKUP_SetTimeLimit(10000);
    }
    void TearDown() override {
        LOOKUP_Release();
        LOOKUP_Uninit();
        LOOKUP_SetSecurity(0, nullptr);
    }

    // Init (with the reader's logon when auth), then the search only the logged-on may see.
    static unsigned logOnAndSearch(const std::string& server, unsigned flags, const std::string& caFile,
                                   bool auth = true) {
        LOOKUP_SetSecurity(flags, caFile.c_str());
        if (!LOOKUP_Init(server.c_str(), Slapd::kReaderDn, Slapd::kReaderPassword, 0, auth ? 1 : 0))
            return LOOKUP_GetLastError();
        if (!LOOKUP_Query("(mail=dave@example.com)", kAttributes, 5, Slapd::kBase, auth ? 1 : 0))
            return LOOKUP_GetLastError();
        const orvane::DirectoryFetch f = orvane::FetchDirectoryRecords(orvane::LookupDirectory());
        if (f.records.size() != (auth ? 1u : 0u))
            return 0xdead;
        return 0;
    }

    TlsWorld* m_world = nullptr;
};

}  // namespace

TEST_F(LookupOverTls, LdapsAndStartTlsWithTheTrustedCaLogOn) {
    const std::string ca = m_world->ca.caFile();
    EXPECT_EQ(logOnAndSearch(m_world->slapd->ldapsUri(), 0, ca), 0u) << std::hex << LOOKUP_GetLastError();
    LOOKUP_Uninit();
    EXPECT_EQ(logOnAndSearch(m_world->slapd->uri(), LOOKUP_SECURITY_STARTTLS, ca), 0u);
    LOOKUP_Uninit();
    // StartTLS given for an ldaps:// server: the connection is TLS already.
    EXPECT_EQ(logOnAndSearch(m_world->slapd->ldapsUri(), LOOKUP_SECURITY_STARTTLS, ca), 0u);
    LOOKUP_Uninit();
    // Anonymous over TLS as well.
    EXPECT_EQ(logOnAndSearch(m_world->slapd->ldapsUri(), 0, ca, false), 0u);
}

TEST_F(LookupOverTls, UntrustedCertificatesAndWrongNamesAreRefused) {
    struct Case {
        const char* what;
        std::string server;
        unsigned flags;
        std::string caFile;
    };
    const Slapd& s = *m_world->slapd;
    const std::string ca = m_world->ca.caFile(), stranger = m_world->stranger.caFile();
    const Case cases[] = {
        {"ldaps, the system's CAs", s.ldapsUri(), 0, ""},
        {"ldaps, another CA", s.ldapsUri(), 0, stranger},
        {"ldaps, a name the certificate does not hold", s.otherLdapsUri(), 0, ca},
        {"StartTLS, another CA", s.uri(), LOOKUP_SECURITY_STARTTLS, stranger},
        {"StartTLS, a name the certificate does not hold", s.otherUri(), LOOKUP_SECURITY_STARTTLS, ca},
        // Allowing a plain logon never lowers what TLS checks.
        {"ldaps, another CA, plain logon allowed", s.ldapsUri(), LOOKUP_SECURITY_ALLOW_PLAIN_BIND, stranger},
        {"a CA file that is not there", s.ldapsUri(), 0, ca + ".missing"},
    };
    for (const Case& c : cases) {
        for (const bool auth : {true, false}) {
            LOOKUP_SetSecurity(c.flags, c.caFile.c_str());
            EXPECT_EQ(LOOKUP_Init(c.server.c_str(), Slapd::kReaderDn, Slapd::kReaderPassword, 0, auth ? 1 : 0), 0)
                << c.what;
            // libldap tells a failed ldaps:// handshake as "server down", a failed StartTLS as
            // "connect error".
            const unsigned code = LOOKUP_GetLastError();
            EXPECT_TRUE(code == LOOKUP_LDAP_SERVER_DOWN || code == LOOKUP_LDAP_CONNECT_ERROR)
                << c.what << " auth " << auth << ": 0x" << std::hex << code;
            // The session did not open.
            EXPECT_EQ(LOOKUP_Query("(cn=*)", kAttributes, 5, Slapd::kBase, 0), 0);
            EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_E_UNEXPECTED);
        }
    }
}

TEST_F(LookupOverTls, APlainLogonIsRefusedUnlessAllowedAndAnonymousSearchesStayAsTheyAre) {
    const Slapd& s = *m_world->slapd;
    EXPECT_EQ(logOnAndSearch(s.uri(), 0, ""), LOOKUP_LDAP_CONFIDENTIALITY_REQUIRED);
    EXPECT_EQ(logOnAndSearch(s.uri(), 0, "", false), 0u);
    LOOKUP_Uninit();
    EXPECT_EQ(logOnAndSearch(s.uri(), LOOKUP_SECURITY_ALLOW_PLAIN_BIND, ""), 0u);
    LOOKUP_Uninit();
    // Never set: refused as well (a caller that knows nothing of TLS sends no password in clear).
    LOOKUP_SetSecurity(0, nullptr);
    EXPECT_EQ(LOOKUP_Init(s.hostPort().c_str(), Slapd::kReaderDn, Slapd::kReaderPassword, 0, 1), 0);
    EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_LDAP_CONFIDENTIALITY_REQUIRED);
}

// A listener that takes every byte a client sends: the refused logon reaches it with nothing of
// the account (only the unbind that ends the connection).
TEST_F(LookupOverTls, TheRefusedLogonSendsNothingOfTheAccount) {
    const std::string address = "127.29.251." + std::to_string(1 + ::getpid() % 250);
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    const std::string server = address + ":" + std::to_string(ntohs(sa.sin_port));
    std::atomic<size_t> received{0};
    // Filled by the peer's thread, read after it has ended.
    std::string bytes;
    std::thread peer([&] {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return;
        const int c = ::accept(listener, nullptr, nullptr);
        char buf[4096];
        for (;;) {
            pollfd q{c, POLLIN, 0};
            if (::poll(&q, 1, 10000) <= 0)
                break;
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0)
                break;
            bytes.append(buf, static_cast<size_t>(n));
            received += static_cast<size_t>(n);
        }
        ::close(c);
    });
    LOOKUP_SetSecurity(0, nullptr);
    EXPECT_EQ(LOOKUP_Init(server.c_str(), Slapd::kReaderDn, Slapd::kReaderPassword, 0, 1), 0);
    EXPECT_EQ(LOOKUP_GetLastError(), LOOKUP_LDAP_CONFIDENTIALITY_REQUIRED);
    peer.join();
    ::close(listener);
    EXPECT_LE(received.load(), 7u);
    EXPECT_EQ(bytes.find(Slapd::kReaderPassword), std::string::npos);
    EXPECT_EQ(bytes.find("Reader"), std::string::npos);
    EXPECT_EQ(bytes.find('\x60'), std::string::npos) << "no bind request";
}
