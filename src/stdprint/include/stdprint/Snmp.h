// Standard printers over SNMP (v2c with a community, v3 with authPriv) through net-snmp: the
// Printer MIB (RFC 3805) and the Host Resources MIB (RFC 2790) read into one PrinterReport.
//
// One query is a short walk: a GETBULK whose non-repeaters are the scalars (sysName, sysDescr,
// the printer's hrDevice row, the life count, the physical address) and whose repeaters are
// the columns of the supplies, colorant and alert tables, then further GETBULKs only for the
// columns that did not end within it. Every request has the time-out and retries of the
// options; the whole query of a printer is bounded by deadlineMs as well.
//
// QuerySnmpMany runs many such walks side by side from the calling thread, through net-snmp's
// asynchronous single-session calls (one socket per printer, at most `parallel` open at once).
// Calls from several threads are safe: each query owns its sessions.
#pragma once

#include "stdprint/Model.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::stdprint {

struct SnmpCredentials {
    enum class Version { V2c, V3 };
    enum class Auth { Sha1, Sha256, Md5 };
    enum class Priv { Aes128, Des };
    Version version = Version::V2c;
    std::string community = "public";  // v2c
    std::string user;                  // v3: always authPriv
    Auth auth = Auth::Sha1;
    std::string authPassword;  // at least 8 characters (USM)
    Priv priv = Priv::Aes128;
    std::string privPassword;  // at least 8 characters
};

struct SnmpTarget {
    std::string address;  // a strict dotted IPv4 address
    uint16_t port = 161;
    SnmpCredentials credentials;
};

struct SnmpOptions {
    int timeoutMs = 2000;    // each request's wait for its answer
    int retries = 1;         // requests sent again after a wait ran out
    int deadlineMs = 10000;  // the whole query of one printer (0: only the waits above)
    int maxRepetitions = 5;  // rows per table column and request (5: a four-colour printer in one)
    int maxRequests = 32;    // walk steps per printer before it counts as a protocol fault
};

QueryResult QuerySnmp(const SnmpTarget& target, const SnmpOptions& options = {});

// One result per target, in the targets' order. `done` (optional) hears of each as it ends,
// on the calling thread.
std::vector<QueryResult> QuerySnmpMany(const std::vector<SnmpTarget>& targets, const SnmpOptions& options = {},
                                       int parallel = 256,
                                       const std::function<void(size_t index, const QueryResult&)>& done = {});

// The bare exchange: one GET of `oids` (dotted, "1.3.6.1.2.1.1.5.0") per target, through the same
// machinery as QuerySnmpMany, nothing decoded. Returns how many targets answered; for
// comparisons (the benchmarks) and checks.
size_t SnmpGetMany(const std::vector<SnmpTarget>& targets, const std::vector<std::string>& oids,
                   const SnmpOptions& options = {}, int parallel = 256);

}  // namespace orvane::stdprint
