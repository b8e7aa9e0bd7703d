// A CA a test makes for itself with the openssl program, and server certificates it signs for
// an address (the one name they hold), in a scratch folder that goes with the object. Nothing
// of the machine's trust store is touched: the tests hand the CA file to the code.
#pragma once

#include "RunProgram.h"
#include "ScratchDir.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace testsupport {

class TestCa {
  public:
    static constexpr const char* kOpenssl = "/usr/bin/openssl";
    static bool available() { return ::access(kOpenssl, X_OK) == 0; }

    // A CA named name; caFile() is its certificate (PEM).
    explicit TestCa(const std::string& name = "Orvane Test CA") : m_dir("ca") {
        openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                 file("ca.key"), "-out", file("ca.pem"), "-days", "2", "-subj", "/CN=" + name, "-addext",
                 "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    }

    std::string caFile() const { return file("ca.pem"); }

    struct Issued {
        std::string certFile, keyFile;
    };
    // A server certificate for the IPv4 address (its one subject alternative name), signed by
    // this CA; stem names its files.
    Issued issue(const std::string& stem, const std::string& address) const {
        Issued out{file(stem + ".pem"), file(stem + ".key")};
        {
            std::ofstream ext(file(stem + ".ext"));
            ext << "subjectAltName=IP:" << address << "\nbasicConstraints=CA:FALSE\n"
                << "keyUsage=critical,digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n";
        }
        openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", out.keyFile,
                 "-out", file(stem + ".csr"), "-subj", "/CN=" + address});
        openssl({"x509", "-req", "-in", file(stem + ".csr"), "-CA", caFile(), "-CAkey", file("ca.key"),
                 "-CAcreateserial", "-out", out.certFile, "-days", "2", "-extfile", file(stem + ".ext")});
        return out;
    }

    // The slapd.conf lines of a server certificate for address.
    std::string slapdTls(const std::string& address) const {
        const Issued s = issue("slapd-" + address, address);
        return "TLSCACertificateFile " + caFile() + "\nTLSCertificateFile " + s.certFile + "\nTLSCertificateKeyFile " +
               s.keyFile + "\n";
    }

  private:
    std::string file(const std::string& name) const { return m_dir.file(name); }
    static void openssl(const std::vector<std::string>& args) {
        const testrun::Result r = testrun::run(kOpenssl, args);
        if (r.exitCode != 0)
            throw std::runtime_error("openssl " + args[0] + " failed: " + r.err);
    }

    ScratchDir m_dir;
};

}  // namespace testsupport
