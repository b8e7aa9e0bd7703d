// A slapd that speaks TLS, with a CA of the test's own: ldap:// (for StartTLS) and ldaps:// on
// an address of 127.29.0.0/16 that its certificate names, and on the next address, which it
// does not; and a second CA that signed nothing of it. One per test process.
#pragma once

#include "Slapd.h"
#include "TestCa.h"

#include <memory>
#include <string>

namespace testsupport {

struct TlsWorld {
    TestCa ca;
    TestCa stranger{"Someone Else's CA"};
    std::unique_ptr<Slapd> slapd;

    TlsWorld() {
        SlapdOptions options;
        options.addressPrefix = "127.29.";
        options.tls = [this](const std::string& address) { return ca.slapdTls(address); };
        slapd = std::make_unique<Slapd>(ORVANE_FIXTURES "/ldap", "directory.ldif", options);
    }

    static bool available() { return Slapd::available() && TestCa::available(); }
    static std::string unavailableReason() {
        return std::string("needs ") + Slapd::kSlapd + " and " + TestCa::kOpenssl;
    }
    // Null where slapd or openssl is not installed.
    static TlsWorld* shared() {
        static std::unique_ptr<TlsWorld> w = available() ? std::make_unique<TlsWorld>() : nullptr;
        return w.get();
    }
};

}  // namespace testsupport
