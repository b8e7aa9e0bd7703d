// TLS certificates for the tests, made with openssl in a scratch folder: a self-signed one, a
// test CA, and certificates that CA signed with a name that is not the server's and with a
// validity that has ended.
#pragma once

#include "RunProgram.h"
#include "ScratchDir.h"

#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

class TestCertificates {
  public:
    static constexpr const char* kOpenssl = "/usr/bin/openssl";
    static bool available() { return ::access(kOpenssl, X_OK) == 0; }

    TestCertificates() : m_dir("certs") {
        req({"-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key("self"), "-out", cert("self"), "-days", "30",
             "-subj", "/CN=Self Signed"});
        req({"-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key("ca"), "-out", cert("ca"), "-days", "30", "-subj",
             "/CN=Orvane Test CA"});
        req({"-newkey", "rsa:2048", "-nodes", "-keyout", key("server"), "-out", m_dir.file("server.csr"), "-subj",
             "/CN=not-this-server.example"});
        sign("wrong-name", "30");
        sign("expired", "-1");  // valid until a day before it was made
    }

    std::string cert(const std::string& name) const { return m_dir.file(name + ".pem"); }
    std::string key(const std::string& name) const { return m_dir.file(name + ".key"); }

  private:
    void openssl(const std::vector<std::string>& args) {
        const testrun::Result r = testrun::run(kOpenssl, args);
        if (r.exitCode != 0)
            throw std::runtime_error("openssl failed: " + r.err);
    }
    void req(std::vector<std::string> args) {
        args.insert(args.begin(), "req");
        openssl(args);
    }
    void sign(const std::string& name, const std::string& days) {
        openssl({"x509", "-req", "-in", m_dir.file("server.csr"), "-CA", cert("ca"), "-CAkey", key("ca"),
                 "-CAcreateserial", "-out", cert(name), "-days", days});
    }

    ScratchDir m_dir;
};

}  // namespace testsupport
