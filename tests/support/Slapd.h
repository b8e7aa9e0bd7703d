// A real OpenLDAP server for the tests: Debian's slapd on a loopback address of this process
// (127.3.0.0 upward, derived from the process id, as the other peers do) and a free port, with
// a configuration and a database in a scratch folder, loaded from LDIF with slapadd. Started by
// the test, stopped when the object goes; never the system's own slapd service.
#pragma once

#include "ScratchDir.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

// Where a server listens and how: its loopback range ("127.3." unless a test's own), and, with a
// certificate and key, ldaps:// with them in place of ldap://. Or, with tls: given the address
// the server is about to take, tls returns the slapd.conf lines of a certificate made for that
// address; the server then listens with ldap:// (for StartTLS) and ldaps:// on that address and
// on the next one, which its certificate does not name.
struct SlapdOptions {
    std::string addressPrefix = "127.3.";
    std::string tlsCertificate, tlsKey;
    std::function<std::string(const std::string& address)> tls = nullptr;
};

class Slapd {
public:
    static constexpr const char* kSlapd = "/usr/sbin/slapd";
    static constexpr const char* kSlapadd = "/usr/sbin/slapadd";
    static constexpr const char* kBase = "dc=example,dc=com";
    static constexpr const char* kReaderDn = "cn=Reader,dc=example,dc=com";
    static constexpr const char* kReaderPassword = "reader-secret";

    static bool available() { return ::access(kSlapd, X_OK) == 0 && ::access(kSlapadd, X_OK) == 0; }
    static std::string unavailableReason() { return std::string(kSlapd) + " is not installed (Debian's slapd)"; }

    // The server of this test process, started on first use with tests/fixtures/ldap and stopped
    // at exit; null where slapd is not installed.
    static Slapd* shared(const std::string& fixtures) {
        static std::unique_ptr<Slapd> server = available() ? std::make_unique<Slapd>(fixtures) : nullptr;
        return server.get();
    }

    using Options = SlapdOptions;

    // fixtures: the folder of slapd.conf.in and the LDIF file.
    Slapd(const std::string& fixtures, const std::string& ldifName = "directory.ldif", Options options = SlapdOptions())
        : m_dir("slapd"), m_options(std::move(options)) {
        std::string conf = readFile(fixtures + "/slapd.conf.in");
        for (size_t at; (at = conf.find("@DIR@")) != std::string::npos;)
            conf.replace(at, 5, m_dir.str());
        if (!m_options.tlsCertificate.empty()) {
            // Global settings: before the database section.
            const size_t database = conf.find("\ndatabase");
            conf.insert(database == std::string::npos ? conf.size() : database + 1,
                        "TLSCertificateFile " + m_options.tlsCertificate + "\nTLSCertificateKeyFile " +
                            m_options.tlsKey + "\n");
        }
        m_conf = conf;
        writeFile(m_dir.file("slapd.conf"), conf);
        ::mkdir(m_dir.file("db").c_str(), 0700);
        if (run({kSlapadd, "-q", "-f", m_dir.file("slapd.conf"), "-l", fixtures + "/" + ldifName}) != 0)
            throw std::runtime_error("slapadd could not load " + ldifName + ": " + readFile(m_dir.file("log")));
        for (int attempt = 0; attempt < 8; ++attempt)
            if (start(attempt))
                return;
        throw std::runtime_error("slapd did not start: " + readFile(m_dir.file("log")));
    }
    ~Slapd() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGCONT);
            ::kill(m_pid, SIGTERM);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    Slapd(const Slapd&) = delete;
    Slapd& operator=(const Slapd&) = delete;

    const std::string& address() const { return m_address; }
    int port() const { return m_port; }
    std::string hostPort() const { return m_address + ":" + std::to_string(m_port); }
    std::string uri() const { return scheme() + hostPort(); }
    std::string scheme() const { return m_options.tlsCertificate.empty() ? "ldap://" : "ldaps://"; }
    // With tls: ldaps:// on the address its certificate names, and ldap:// and ldaps:// on the next one.
    int tlsPort() const { return m_tlsPort; }
    std::string ldapsUri() const { return "ldaps://" + m_address + ":" + std::to_string(m_tlsPort); }
    const std::string& otherAddress() const { return m_otherAddress; }
    std::string otherLdapsUri() const { return "ldaps://" + m_otherAddress + ":" + std::to_string(m_tlsPort); }
    std::string otherUri() const { return "ldap://" + m_otherAddress + ":" + std::to_string(m_port); }

    // The server stops answering (its connections stay open) until resume(). Returns once the
    // server has stopped: a signal only takes effect when the server is next scheduled, and on
    // a loaded machine it could otherwise still answer a request sent right after.
    void pause() {
        ::kill(m_pid, SIGSTOP);
        int status = 0;
        while (::waitpid(m_pid, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
    }
    void resume() { ::kill(m_pid, SIGCONT); }

    // An address:port of this process's range where nothing listens.
    static std::string deadHostPort() {
        const std::string addr = addressFor(static_cast<unsigned>(::getpid()) + 977);
        return addr + ":" + std::to_string(freePort(addr));
    }

private:
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void writeFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
        if (!out)
            throw std::runtime_error("cannot write " + path);
    }

    static std::string addressFor(unsigned n, const std::string& prefix = "127.3.") {
        n %= 250 * 250;
        return prefix + std::to_string(n / 250) + "." + std::to_string(1 + n % 250);
    }

    // A port the kernel hands out on addr; the server binds it right after.
    static int freePort(const std::string& addr) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        ::inet_pton(AF_INET, addr.c_str(), &sa.sin_addr);
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            socklen_t len = sizeof sa;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
            port = ntohs(sa.sin_port);
        }
        ::close(fd);
        return port;
    }

    static bool accepts(const std::string& addr, int port) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, addr.c_str(), &sa.sin_addr);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        ::close(fd);
        return ok;
    }

    pid_t spawn(const std::vector<std::string>& args) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_dir.file("log").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    int run(const std::vector<std::string>& args) {
        const pid_t pid = spawn(args);
        if (pid < 0)
            return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    bool start(int attempt) {
        const std::string addr = addressFor(static_cast<unsigned>(::getpid()) + static_cast<unsigned>(attempt) * 7919,
                                            m_options.addressPrefix);
        const int port = freePort(addr);
        if (port == 0)
            return false;
        std::string url = scheme() + addr + ":" + std::to_string(port) + "/";
        int tlsPort = 0;
        std::string other;
        if (m_options.tls) {
            // The next address; another test's server there has a port of its own.
            const size_t dot = addr.rfind('.');
            other = addr.substr(0, dot + 1) + std::to_string(std::stoi(addr.substr(dot + 1)) + 1);
            tlsPort = freePort(addr);
            if (tlsPort == 0)
                return false;
            // Global settings: before the database section.
            std::string conf = m_conf;
            const size_t database = conf.find("\ndatabase");
            conf.insert(database == std::string::npos ? conf.size() : database + 1, m_options.tls(addr));
            writeFile(m_dir.file("slapd.conf"), conf);
            const std::string p = ":" + std::to_string(tlsPort) + "/";
            url += " ldap://" + other + ":" + std::to_string(port) + "/ ldaps://" + addr + p + " ldaps://" + other + p;
        }
        // -d 0: in the foreground, so this process owns it and stops it.
        const pid_t pid = spawn({kSlapd, "-f", m_dir.file("slapd.conf"), "-h", url, "-d", "0"});
        if (pid < 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return false;  // it could not bind: another address
            if (accepts(addr, port) && (tlsPort == 0 || accepts(addr, tlsPort))) {
                m_pid = pid;
                m_address = addr;
                m_port = port;
                m_tlsPort = tlsPort;
                m_otherAddress = other;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return false;
    }

    ScratchDir m_dir;
    Options m_options;
    std::string m_conf;  // without the certificate of tls, which follows the address
    pid_t m_pid = -1;
    std::string m_address, m_otherAddress;
    int m_port = 0, m_tlsPort = 0;
};

}  // namespace testsupport
