// Peers of the standard-printer tests that nobody here wrote: Debian's snmpd serving a Printer
// MIB from `override` lines, ippeveprinter (cups-ipp-utils) on a D-Bus of its own, and the
// loopback addresses and ports they take. Each test process picks its own addresses in
// 127.21.0.0/16 by binding them first.
#pragma once

#include "BackgroundProgram.h"
#include "RunProgram.h"
#include "ScratchDir.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace stdpeers {

inline bool onPath(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    dirs += ":/usr/sbin:/sbin";
    size_t pos = 0;
    while (pos <= dirs.size()) {
        size_t end = dirs.find(':', pos);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = dirs.substr(pos, end - pos) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        pos = end + 1;
    }
    return false;
}

// Binds address:port (UDP or TCP); the port the system chose when port is 0, 0 when it cannot.
inline uint16_t bindOnce(const std::string& address, uint16_t port, int type) {
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    uint16_t got = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        got = ntohs(a.sin_port);
    }
    ::close(fd);
    return got;
}

// A loopback address of 127.21.0.0/16 where `port` is free for UDP (and, with tcp, for TCP
// 7777, 5548 and `port`), different for each call of this process.
inline std::string freeAddress(uint16_t port, bool tcp = false) {
    static std::atomic<uint32_t> cursor{static_cast<uint32_t>(::getpid()) * 7919u % 60000u};
    for (int probe = 0; probe < 4000; ++probe) {
        uint32_t n = cursor.fetch_add(1) % 60000u;
        std::string address = "127.21." + std::to_string(1 + n / 250) + "." + std::to_string(1 + n % 250);
        if (bindOnce(address, port, SOCK_DGRAM) != port)
            continue;
        if (tcp && (bindOnce(address, 7777, SOCK_STREAM) != 7777 || bindOnce(address, 5548, SOCK_STREAM) != 5548))
            continue;
        return address;
    }
    throw std::runtime_error("no free loopback address in 127.21.0.0/16");
}

inline uint16_t freeTcpPort(const std::string& address) {
    return bindOnce(address, 0, SOCK_STREAM);
}

// Debian's snmpd on one address, answering v2c with `community` and v3 with `user`
// (SHA / AES, authPriv), serving every `override` line given ("OID TYPE VALUE").
class Snmpd {
  public:
    Snmpd(const std::string& community, const std::string& user, const std::string& authPassword,
          const std::string& privPassword, const std::vector<std::string>& overrides)
        : m_scratch("orvane-snmpd") {
        address = freeAddress(16161);
        port = 16161;
        std::ofstream conf(m_scratch.file("snmpd.conf"));
        conf << "agentaddress udp:" << address << ":" << port << "\n"
             << "rocommunity " << community << " 127.0.0.0/8\n"
             << "createUser " << user << " SHA " << authPassword << " AES " << privPassword << "\n"
             << "rouser " << user << " priv\n";
        for (const std::string& o : overrides)
            conf << "override " << o << "\n";
        conf.close();
        ::setenv("SNMP_PERSISTENT_DIR", m_scratch.str().c_str(), 1);
        ::setenv("MIBS", "", 1);
        m_program = std::make_unique<testrun::BackgroundProgram>(
            "snmpd", std::vector<std::string>{
                         "-f", "-C", "-c", m_scratch.file("snmpd.conf"), "-Lf", m_scratch.file("snmpd.log"), "-I",
                         "override,vacm_conf,usmConf,usmUser,vacm_vars", "-p", m_scratch.file("snmpd.pid")});
        // Ready once it answers.
        for (int i = 0; i < 100; ++i) {
            testrun::Result r = testrun::run(
                "snmpget", {"-v2c", "-c", community, "-t", "0.2", "-r", "0", endpoint(), "1.3.6.1.2.1.1.5.0"});
            if (r.exitCode == 0)
                return;
            if (m_program->exitCode(0) != testrun::BackgroundProgram::kRunning)
                break;
        }
        throw std::runtime_error("snmpd did not start: " + testrun::slurp(m_scratch.file("snmpd.log")));
    }
    ~Snmpd() {
        m_program->signal(SIGCONT);
        m_program->signal(SIGTERM);
        m_program->exitCode(5000);
    }
    std::string endpoint() const { return address + ":" + std::to_string(port); }
    void pause() const { m_program->signal(SIGSTOP); }
    void resume() const { m_program->signal(SIGCONT); }

    std::string address;
    uint16_t port = 0;

  private:
    testsupport::ScratchDir m_scratch;
    std::unique_ptr<testrun::BackgroundProgram> m_program;
};

// ippeveprinter needs a D-Bus system bus for its DNS-SD side even when it announces nothing:
// a bus of its own in a scratch folder, which nothing else uses.
class PrivateBus {
  public:
    PrivateBus() : m_scratch("orvane-bus") {
        std::string socket = m_scratch.file("bus.sock");
        std::ofstream conf(m_scratch.file("bus.conf"));
        conf << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>system</type><listen>unix:path="
             << socket
             << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>\n";
        conf.close();
        m_program = std::make_unique<testrun::BackgroundProgram>(
            "dbus-daemon", std::vector<std::string>{"--config-file=" + m_scratch.file("bus.conf"), "--nofork"});
        for (int i = 0; i < 500 && ::access(socket.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
    }
    ~PrivateBus() {
        m_program->signal(SIGTERM);
        m_program->exitCode(5000);
    }

  private:
    testsupport::ScratchDir m_scratch;
    std::unique_ptr<testrun::BackgroundProgram> m_program;
};

inline bool tcpAnswers(const std::string& address, uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// ippeveprinter on localhost (it listens on the loopback addresses of that name only) at a
// free port; `command` (optional) is its print command.
class IppEvePrinter {
  public:
    explicit IppEvePrinter(const std::string& command = "") : m_scratch("orvane-ippeve") {
        port = freeTcpPort("127.0.0.1");
        std::vector<std::string> args{"-r", "off",       "-p", std::to_string(port),
                                      "-n", "localhost", "-d", m_scratch.str(),
                                      "-M", "Karst",     "-m", "Test Laser"};
        if (!command.empty()) {
            args.insert(args.end(), {"-c", command, "-f", "application/postscript"});
        }
        args.push_back("Orvane Test Printer");
        m_program = std::make_unique<testrun::BackgroundProgram>("ippeveprinter", args);
        for (int i = 0; i < 500; ++i) {
            if (tcpAnswers("127.0.0.1", port))
                return;
            if (m_program->exitCode(0) != testrun::BackgroundProgram::kRunning)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("ippeveprinter did not start: " + m_program->err() + m_program->out());
    }
    ~IppEvePrinter() {
        m_program->signal(SIGTERM);
        m_program->exitCode(5000);
    }
    std::string uri() const { return "ipp://127.0.0.1:" + std::to_string(port) + "/ipp/print"; }
    std::string folder() const { return m_scratch.str(); }

    uint16_t port = 0;

  private:
    testsupport::ScratchDir m_scratch;
    std::unique_ptr<testrun::BackgroundProgram> m_program;
};

// One HTTP/1.0 GET to 127.0.0.1:port; the status code, 0 when nothing came.
inline int httpGet(uint16_t port, const std::string& path) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return 0;
    }
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    (void)!::write(fd, request.data(), request.size());
    // The status line is all that is needed (the server may keep the connection open).
    std::string reply;
    char buf[4096];
    for (ssize_t n; reply.find("\r\n") == std::string::npos && (n = ::read(fd, buf, sizeof buf)) > 0;)
        reply.append(buf, static_cast<size_t>(n));
    ::close(fd);
    if (reply.rfind("HTTP/", 0) != 0 || reply.size() < 12)
        return 0;
    return std::atoi(reply.c_str() + 9);
}

}  // namespace stdpeers
