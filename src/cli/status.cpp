// orvanectl status: what the device list shows for each address, asked afresh; with --all for
// every device of the list; with --watch again and again.
#include "Cli.h"
#include "DeviceList.h"
#include "Fleet.h"
#include "Monitor.h"

#include "core/IPAddress.h"
#include "core/DeviceProblem.h"
#include "core/Services.h"
#include "core/devicelist/DeviceCalls.h"
#include "core/devicelist/DeviceCheck.h"
#include "core/devicelist/StandardPrinters.h"
#include "core/devicelist/TessaryDoc.h"
#include "core/devicelist/ViewRules.h"
#include "core/printers/PrinterDisplay.h"
#include "core/printers/PrinterReports.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvanectl {

namespace {

// Every device of the command is asked at once (up to this many), so the table comes after
// the slowest device's wait, not after the sum of them.
constexpr unsigned kMaxParallelQueries = kMaxParallel;

// The probe every front end makes (product check, device information, status word). A device
// that cannot be reached, stopped answering or broke the connection off is asked nothing more,
// and the row says why.
StatusRow queryDevice(const std::string& ip) {
    StatusRow r;
    r.ip = ip;
    if (!orvane::IsIPText(ip)) {
        // An entry of a list written elsewhere whose text is no strict address is not asked.
        r.check = orvane::CHECK_DEVICE_NO_ANSWER;
        r.problem = ip + ": " + orvane::NotAnIPText(ip) + " in the device list: not asked";
        return r;
    }
    static const orvane::DeviceCalls calls = orvane::DefaultDeviceCalls();
    const orvane::DeviceProbe p = orvane::ProbeDevice(ip, calls);
    r.check = p.check;
    if (p.infoAnswered) {
        r.name = orvane::SubstituteDeviceName(p.name, orvane::strings());
        r.mac = p.mac;
    }
    if (p.statusAnswered) {
        r.status = p.status;
        r.state = orvane::StatusStateText(p.status, orvane::strings()).value_or(std::string());
    }
    r.problem = orvane::DeviceProblemText(ip, p.problem, orvane::strings());
    return r;
}

// Each call has its own connection, so devices are asked side by side: a fleet with a few
// switched-off devices costs one connect time-out, not one per device. The rows keep the order
// the devices were given in.
// A standard printer of the list: its report's state, with the reasons and alerts as the message.
StatusRow queryStandard(const orvane::CCorvid& record, int boundMs) {
    StatusRow r;
    r.ip = record.GetIPAddress();
    r.kind = orvane::DeviceKindKeyword(record.GetKind());
    orvane::PrinterReportOptions options;
    options.boundMs = boundMs;
    const orvane::stdprint::QueryResult asked = orvane::AskPrinter(record, options);
    if (!asked.ok()) {
        r.problem = r.ip + ": " + asked.message;
        return r;
    }
    const orvane::stdprint::PrinterReport& report = asked.report;
    r.name = !report.identity.name.empty() ? report.identity.name : record.GetDeviceName();
    r.mac = !report.identity.mac.empty() ? report.identity.mac : record.GetMACAddress();
    r.state = StandardStateText(report.state);
    std::vector<std::string> said = report.reasons;
    for (const orvane::stdprint::Alert& a : report.alerts)
        if (std::find(said.begin(), said.end(), a.description) == said.end() &&
            std::find(said.begin(), said.end(), a.code) == said.end())
            said.push_back(a.description.empty() ? a.code : a.description);
    for (const std::string& m : said)
        r.message += (r.message.empty() ? "" : ", ") + m;
    return r;
}

// The standard printers of the list by address, when the list can be read (a device asked by
// its address alone needs no list: nothing is said when there is none).
std::map<std::string, orvane::CorvidPtr> standardPrinters(Context& ctx) {
    std::map<std::string, orvane::CorvidPtr> out;
    try {
        orvane::CTessaryDoc doc;
        doc.SetSealer(&cliSealer(ctx));
        doc.OnNewDocument(installFolder(ctx));
        for (const orvane::CorvidPtr& r : doc.List())
            if (r->GetKind() != orvane::DeviceKind::Mfp)
                out[r->GetIPAddress()] = r;
    } catch (const InstallFolderUnusable&) {
    }
    return out;
}

// standard: the standard printers of the list by address (the others are the system's own).
std::vector<StatusRow> queryAll(Context& ctx, const std::vector<std::string>& ips,
                                const std::map<std::string, orvane::CorvidPtr>& standard) {
    std::vector<StatusRow> rows(ips.size());
    const int boundMs = orvane::ReadDeviceTimeoutMs(settings(ctx));
    orvane::RunSideBySide(ips.size(), kMaxParallelQueries, [&](size_t i) {
        auto s = standard.find(ips[i]);
        rows[i] = s != standard.end() ? queryStandard(*s->second, boundMs) : queryDevice(ips[i]);
    });
    return rows;
}

// The list's devices as the watch and --all see them.
std::optional<std::vector<WatchTarget>> listTargets(Context& ctx) {
    FleetList list;
    if (!readFleetList(ctx, list, false))
        return std::nullopt;
    std::vector<WatchTarget> targets;
    for (const orvane::CorvidPtr& r : list.records)
        targets.push_back(
            {r->GetIPAddress(), r->GetDeviceName(), r->GetMACAddress(), list.isOffline(r->GetIPAddress()), r});
    return targets;
}

void statusOnce(Context& ctx, const std::vector<std::string>& ips, bool all) {
    std::vector<StatusRow> rows;
    if (all) {
        std::optional<std::vector<WatchTarget>> targets = listTargets(ctx);
        if (!targets)
            return;
        std::vector<std::string> asked;
        std::map<std::string, orvane::CorvidPtr> standard;  // from the list just read
        for (const WatchTarget& t : *targets) {
            if (!t.offline)
                asked.push_back(t.ip);
            if (t.record && t.record->GetKind() != orvane::DeviceKind::Mfp)
                standard[t.ip] = t.record;
        }
        std::vector<StatusRow> answers = queryAll(ctx, asked, standard);
        size_t next = 0;
        for (const WatchTarget& t : *targets) {
            StatusRow r;
            if (t.offline) {
                r.ip = t.ip;
                if (!t.name.empty())
                    r.name = t.name;
                if (!t.mac.empty())
                    r.mac = t.mac;
            } else {
                r = answers[next++];
            }
            r.offline = t.offline;
            rows.push_back(r);
        }
    } else {
        rows = queryAll(ctx, ips, standardPrinters(ctx));
    }
    if (ctx.json)
        printJson(ctx, statusJson(rows));
    else
        printStatusTable(ctx, rows);
    for (const StatusRow& r : rows)
        if (!r.problem.empty())
            fail(ctx, r.problem);
}

struct StatusArgs {
    std::vector<std::string> ips;
    bool all = false;
    bool watch = false;
    unsigned interval = 0;
    unsigned count = 0;
    unsigned parallel = kDefaultParallel;
};

}  // namespace

void addStatusCommands(CLI::App& app, Context& ctx) {
    auto* cmd = app.add_subcommand("status", "Product check, name, MAC address and operating status of devices");
    auto a = std::make_shared<StatusArgs>();
    auto* ips = cmd->add_option("IP", a->ips, "Device addresses (dotted decimal)")->check(ipv4Address());
    auto* all = cmd->add_flag("--all", a->all, "Every device of the device list (those set off-line shown, not asked)");
    ips->excludes(all);
    cmd->add_flag("--watch", a->watch,
                  "Ask again every --interval seconds: a table redrawn in place on a terminal (one after the other "
                  "otherwise, one JSON line a pass with --json) until Ctrl+C");
    cmd->add_option("--interval", a->interval,
                    "Seconds from the start of one pass to the next (the desktop's refresh interval by default)")
        ->check(CLI::Range(1u, 86400u));
    cmd->add_option("--count", a->count, "With --watch: stop after this many passes (0: until interrupted)");
    cmd->add_option("--parallel", a->parallel, "With --watch: devices asked side by side")
        ->check(CLI::Range(1u, kMaxParallel))
        ->default_val(kDefaultParallel);
    cmd->callback([&ctx, a] {
        if (!a->all && a->ips.empty())
            throw CLI::RequiredError("IP or --all");
        if (!a->watch) {
            statusOnce(ctx, a->ips, a->all);
            return;
        }
        const unsigned interval = a->interval ? a->interval : orvane::ReadRefreshInterval(settings(ctx));
        std::function<std::optional<std::vector<WatchTarget>>()> targets;
        if (a->all) {
            targets = [&ctx] { return listTargets(ctx); };
        } else {
            std::vector<WatchTarget> fixed;
            for (const std::string& ip : normaliseTargets(a->ips))
                fixed.push_back({ip, "", "", false, nullptr});
            targets = [fixed] { return std::optional<std::vector<WatchTarget>>(fixed); };
        }
        runWatch(ctx, targets, a->all, interval < 1 ? 1 : interval, a->count, a->parallel);
    });
}

}  // namespace orvanectl
