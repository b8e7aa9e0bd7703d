#include "stdprint/Printer.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace orvane::stdprint {

QueryResult QueryPrinter(const PrinterTarget& target, const PrinterQueryOptions& options) {
    return target.protocol == PrinterTarget::Protocol::Ipp ? QueryIpp(target.ippUri, options.ipp)
                                                           : QuerySnmp(target.snmp, options.snmp);
}

std::vector<QueryResult> QueryPrinters(const std::vector<PrinterTarget>& targets, const PrinterQueryOptions& options) {
    std::vector<QueryResult> results(targets.size());
    std::vector<size_t> ipp, snmp;
    for (size_t i = 0; i < targets.size(); ++i)
        (targets[i].protocol == PrinterTarget::Protocol::Ipp ? ipp : snmp).push_back(i);

    std::thread snmpPass;
    if (!snmp.empty())
        snmpPass = std::thread([&] {
            std::vector<SnmpTarget> wanted;
            for (size_t i : snmp)
                wanted.push_back(targets[i].snmp);
            std::vector<QueryResult> got = QuerySnmpMany(wanted, options.snmp);
            for (size_t k = 0; k < snmp.size(); ++k)
                results[snmp[k]] = std::move(got[k]);
        });

    std::atomic<size_t> next{0};
    std::vector<std::thread> askers;
    const size_t count = std::min<size_t>(ipp.size(), static_cast<size_t>(std::max(1, options.parallel)));
    for (size_t a = 0; a < count; ++a)
        askers.emplace_back([&] {
            for (size_t k; (k = next.fetch_add(1)) < ipp.size();)
                results[ipp[k]] = QueryIpp(targets[ipp[k]].ippUri, options.ipp);
        });
    for (std::thread& t : askers)
        t.join();
    if (snmpPass.joinable())
        snmpPass.join();
    return results;
}

}  // namespace orvane::stdprint
