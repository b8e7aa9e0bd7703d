#include "core/discovery/RangeDiscovery.h"

#include "core/IPAddress.h"
#include "core/devicelist/DeviceCalls.h"
#include "core/devicelist/DeviceCheck.h"
#include "stdprint/Ipp.h"
#include "stdprint/Snmp.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace orvane {

bool ParseAddressRange(const std::string& text, AddressRange& range, std::string* error) {
    auto refuse = [&] {
        if (error)
            *error = "not an address range (A.B.C.D/N, N from 16 to 32): " + text;
        return false;
    };
    const size_t slash = text.find('/');
    const std::optional<uint32_t> address = ParseIPText(text.substr(0, slash));
    if (!address)
        return refuse();
    int prefix = 32;
    if (slash != std::string::npos) {
        const std::string bits = text.substr(slash + 1);
        if (bits.empty() || bits.size() > 2 || !std::all_of(bits.begin(), bits.end(), [](char c) {
                return c >= '0' && c <= '9';
            }) || (bits.size() == 2 && bits[0] == '0'))
            return refuse();
        prefix = std::stoi(bits);
        if (prefix < 16 || prefix > 32)
            return refuse();
    }
    const uint32_t mask = prefix == 0 ? 0 : ~uint32_t(0) << (32 - prefix);
    range.first = *address & mask;
    range.last = range.first | ~mask;
    if (prefix <= 30) {
        ++range.first;  // the network's own address
        --range.last;   // its broadcast address
    }
    return true;
}

KindProbe MfpProbe() {
    KindProbe p;
    p.kind = "mfp";
    p.probe = [](const std::string& ip, int) -> std::optional<FoundPrinter> {
        static const DeviceCalls calls = DefaultDeviceCalls();
        const DeviceProbe asked = ProbeDevice(ip, calls, {true, false});
        if (asked.check != CHECK_DEVICE_SUPPORTED || !asked.infoAnswered)
            return std::nullopt;
        FoundPrinter f;
        f.ip = ip;
        f.kind = "mfp";
        f.name = asked.name;
        f.mac = asked.mac;
        return f;
    };
    return p;
}

namespace {

std::optional<FoundPrinter> fromReport(const std::string& ip, const char* kind, const std::string& uri,
                                       const stdprint::QueryResult& r) {
    if (!r.ok())
        return std::nullopt;
    FoundPrinter f;
    f.ip = ip;
    f.kind = kind;
    f.name = !r.report.identity.name.empty() ? r.report.identity.name : r.report.identity.model;
    f.model = r.report.identity.model;
    f.mac = r.report.identity.mac;
    f.uri = uri;
    return f;
}

}  // namespace

KindProbe IppProbe(uint16_t port) {
    KindProbe p;
    p.kind = "ipp";
    p.probe = [port](const std::string& ip, int leftMs) -> std::optional<FoundPrinter> {
        const std::string uri = "ipp://" + ip + ":" + std::to_string(port) + "/ipp/print";
        stdprint::IppOptions o;
        o.timeoutMs = leftMs;
        return fromReport(ip, "ipp", uri, stdprint::QueryIpp(uri, o));
    };
    return p;
}

KindProbe SnmpProbe(const std::string& community, uint16_t port) {
    KindProbe p;
    p.kind = "snmp";
    p.probe = [community, port](const std::string& ip, int leftMs) -> std::optional<FoundPrinter> {
        stdprint::SnmpTarget t;
        t.address = ip;
        t.port = port;
        t.credentials.community = community;
        stdprint::SnmpOptions o;
        o.deadlineMs = leftMs;
        o.timeoutMs = std::max(1, std::min(o.timeoutMs, leftMs / 2));
        return fromReport(ip, "snmp", "", stdprint::QuerySnmp(t, o));
    };
    return p;
}

std::vector<KindProbe> ProbesOfKinds(const std::vector<std::string>& kinds, const std::string& community,
                                     uint16_t snmpPort, uint16_t ippPort) {
    std::vector<KindProbe> out;
    for (const std::string& k : kinds) {
        if (k == "mfp")
            out.push_back(MfpProbe());
        else if (k == "ipp")
            out.push_back(IppProbe(ippPort));
        else if (k == "snmp")
            out.push_back(SnmpProbe(community, snmpPort));
    }
    return out;
}

void AddAnnouncedPrinters(std::vector<FoundPrinter>& found, const std::vector<stdprint::AnnouncedPrinter>& announced,
                          const AddressRange& range) {
    for (const stdprint::AnnouncedPrinter& a : announced) {
        const std::optional<uint32_t> ip = ParseIPText(a.address);
        if (!ip || *ip < range.first || *ip > range.last)
            continue;
        if (std::any_of(found.begin(), found.end(), [&](const FoundPrinter& f) { return f.ip == a.address; }))
            continue;
        FoundPrinter f;
        f.ip = a.address;
        f.kind = "ipp";
        f.name = a.name;
        f.model = a.model;
        f.uri = a.uri();
        found.push_back(f);
    }
    std::sort(found.begin(), found.end(), [](const FoundPrinter& x, const FoundPrinter& y) {
        return ParseIPText(x.ip).value_or(0) < ParseIPText(y.ip).value_or(0);
    });
}

std::vector<FoundPrinter> ScanAddressRange(const AddressRange& range, const std::vector<KindProbe>& probes,
                                           const RangeScanOptions& options) {
    if (range.last < range.first)
        return {};
    const uint64_t total = std::min<uint64_t>(range.size(), RANGE_MAX_ADDRESSES);
    std::vector<std::optional<FoundPrinter>> found(static_cast<size_t>(total));
    std::mutex progressMutex;
    uint64_t done = 0;
    RunSideBySide(static_cast<size_t>(total), options.limit ? options.limit : 1, [&](size_t i) {
        if (options.stop && options.stop->load())
            return;
        const std::string ip = FormatIPText(range.first + static_cast<uint32_t>(i));
        {
            const auto started = std::chrono::steady_clock::now();
            DeviceTurnDeadline turn(options.perAddressMs);
            for (const KindProbe& p : probes) {
                const auto spent =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
                const long long left = options.perAddressMs - spent.count();
                if (turn.Expired() || left <= 0)
                    break;
                std::optional<FoundPrinter> f = p.probe(ip, static_cast<int>(left));
                if (f && !turn.Expired()) {
                    f->ip = ip;
                    if (f->kind.empty())
                        f->kind = p.kind;
                    found[i] = std::move(f);
                    break;
                }
            }
        }
        if (options.progress) {
            std::lock_guard<std::mutex> lock(progressMutex);
            options.progress(++done, total);
        }
    });
    std::vector<FoundPrinter> out;
    for (std::optional<FoundPrinter>& f : found)
        if (f)
            out.push_back(std::move(*f));
    return out;
}

}  // namespace orvane
