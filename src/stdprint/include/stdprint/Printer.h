// A standard printer as a list keeps it (IPP with its URI, or SNMP with its version and
// credentials), and the queries of many of both kinds side by side: what the refresh pass, the
// supplies and counters commands and the exporter ask through.
#pragma once

#include "stdprint/Ipp.h"
#include "stdprint/Snmp.h"

#include <string>
#include <vector>

namespace orvane::stdprint {

struct PrinterTarget {
    enum class Protocol { Ipp, Snmp };
    Protocol protocol = Protocol::Snmp;
    std::string ippUri;  // Protocol::Ipp
    SnmpTarget snmp;     // Protocol::Snmp

    static PrinterTarget overIpp(std::string uri) {
        PrinterTarget t;
        t.protocol = Protocol::Ipp;
        t.ippUri = std::move(uri);
        return t;
    }
    static PrinterTarget overSnmp(SnmpTarget target) {
        PrinterTarget t;
        t.snmp = std::move(target);
        return t;
    }
};

struct PrinterQueryOptions {
    IppOptions ipp;
    SnmpOptions snmp;
    int parallel = 64;  // IPP printers asked at once (threads); SNMP ones share one thread's loop
};

QueryResult QueryPrinter(const PrinterTarget& target, const PrinterQueryOptions& options = {});

// One result per target, in the targets' order: the SNMP printers in one asynchronous pass on a
// thread of its own, the IPP printers on up to `parallel` threads, both at the same time.
std::vector<QueryResult> QueryPrinters(const std::vector<PrinterTarget>& targets,
                                       const PrinterQueryOptions& options = {});

}  // namespace orvane::stdprint
