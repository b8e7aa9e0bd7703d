// The targets and waits the standard-printer tests ask with.
#pragma once

#include "stdprint/Snmp.h"

#include <string>

namespace stdtargets {

using namespace orvane::stdprint;

inline SnmpTarget v2c(const std::string& address, uint16_t port, const std::string& community) {
    SnmpTarget t;
    t.address = address;
    t.port = port;
    t.credentials.community = community;
    return t;
}

inline SnmpTarget v3(const std::string& address, uint16_t port, const std::string& user, const std::string& auth,
                     const std::string& priv) {
    SnmpTarget t = v2c(address, port, "");
    t.credentials.version = SnmpCredentials::Version::V3;
    t.credentials.user = user;
    t.credentials.authPassword = auth;
    t.credentials.privPassword = priv;
    return t;
}

// Short waits, no retries: loopback answers at once or not at all.
inline SnmpOptions quick(int timeoutMs = 500) {
    SnmpOptions o;
    o.timeoutMs = timeoutMs;
    o.retries = 0;
    o.deadlineMs = 10 * timeoutMs;
    return o;
}

}  // namespace stdtargets
