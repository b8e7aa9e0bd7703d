// orvanectl supplies and counters: the supplies (toner, ink, drums, waste containers) and the
// page counters of any device of the fleet, standard printers and the system's own alike
// (core/printers/PrinterReports.h).
#include "Cli.h"
#include "DeviceList.h"
#include "Fleet.h"
#include "TextTable.h"

#include "core/IPAddress.h"
#include "core/devicelist/StandardPrinters.h"
#include "core/devicelist/ViewRules.h"
#include "core/printers/PrinterReports.h"
#include "stdprint/Model.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvanectl {

namespace {

using orvane::stdprint::QueryResult;

struct ReportArgs {
    std::vector<std::string> ips;
    bool all = false;
    unsigned parallel = kMaxParallel;
};

// The devices asked: those given (as the list holds them, else as the system's own), or every
// on-line device of the list. Nothing when the list cannot be read (message printed).
std::optional<std::vector<orvane::CorvidPtr>> targets(Context& ctx, const ReportArgs& a) {
    std::vector<orvane::CorvidPtr> out;
    FleetList list;
    const bool listed = a.all || !a.ips.empty();
    if (listed && !readFleetList(ctx, list, false))
        return std::nullopt;
    if (a.all) {
        for (const orvane::CorvidPtr& r : list.records)
            if (!list.isOffline(r->GetIPAddress()) && !r->GetOffline() && orvane::IsIPText(r->GetIPAddress()))
                out.push_back(r);
        return out;
    }
    for (const std::string& ip : a.ips) {
        orvane::CorvidPtr found;
        for (const orvane::CorvidPtr& r : list.records)
            if (r->GetIPAddress() == ip)
                found = r;
        out.push_back(found ? found : std::make_shared<orvane::CCorvid>("", ip, ""));
    }
    return out;
}

std::vector<orvane::DeviceReport> ask(Context& ctx, const ReportArgs& a, bool& ok) {
    ok = false;
    std::optional<std::vector<orvane::CorvidPtr>> devices = targets(ctx, a);
    if (!devices)
        return {};
    orvane::PrinterReportOptions options;
    options.boundMs = orvane::ReadDeviceTimeoutMs(settings(ctx));
    options.parallel = a.parallel;
    options.mfpCommunity = orvane::ReadSnmpCommunity(settings(ctx));
    options.mfpPort = orvane::ReadSnmpPort(settings(ctx));
    ok = true;
    return orvane::AskPrinters(*devices, options);
}

nlohmann::json optionalNumber(const std::optional<int64_t>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); }

// A device whose report did not come is named on stderr; the run fails. The system's own
// devices that do not answer SNMP have nothing to show: not available, not a failure.
void reportProblem(Context& ctx, const orvane::DeviceReport& r) {
    if (r.result.ok())
        return;
    if (r.kind == orvane::DeviceKind::Mfp && r.result.error == orvane::stdprint::QueryError::NoAnswer) {
        note(ctx, r.ip + ": supplies and counters are not available (the device does not answer SNMP)");
        return;
    }
    fail(ctx, r.ip + ": " + shownText(r.result.message));
}

std::string percentText(const orvane::stdprint::Supply& s) {
    if (s.percent)
        return std::to_string(*s.percent) + "%";
    if (s.level == orvane::stdprint::kLevelSomeRemaining)
        return "some";
    return "-";
}

void runSupplies(Context& ctx, const ReportArgs& a) {
    bool ok = false;
    std::vector<orvane::DeviceReport> reports = ask(ctx, a, ok);
    if (!ok)
        return;
    if (ctx.json) {
        auto doc = nlohmann::json::array();
        for (const orvane::DeviceReport& r : reports) {
            auto supplies = nlohmann::json::array();
            for (const orvane::stdprint::Supply& s : r.result.report.supplies)
                supplies.push_back({{"name", s.name},
                                    {"type", s.type},
                                    {"colour", s.colour},
                                    {"level", s.level},
                                    {"max", s.max},
                                    {"percent", s.percent ? nlohmann::json(*s.percent) : nlohmann::json()},
                                    {"state", orvane::stdprint::SupplyStateKeyword(s.state)}});
            nlohmann::json o{{"device", r.ip}, {"kind", orvane::DeviceKindKeyword(r.kind)}, {"supplies", supplies}};
            if (!r.result.ok())
                o["error"] = r.result.message;
            doc.push_back(o);
        }
        printJson(ctx, doc);
    } else {
        print(ctx, "%-15s  %-28s  %-10s  %-6s  %s\n", "DEVICE", "SUPPLY", "COLOUR", "LEVEL", "STATE");
        for (const orvane::DeviceReport& r : reports)
            for (const orvane::stdprint::Supply& s : r.result.report.supplies)
                print(ctx, "%-15s  %s  %s  %-6s  %s\n", r.ip.c_str(), Cell(shownText(s.name), 28).c_str(),
                      Cell(s.colour.empty() ? "-" : shownText(s.colour), 10).c_str(), percentText(s).c_str(),
                      orvane::stdprint::SupplyStateKeyword(s.state));
    }
    for (const orvane::DeviceReport& r : reports)
        reportProblem(ctx, r);
}

void runCounters(Context& ctx, const ReportArgs& a) {
    bool ok = false;
    std::vector<orvane::DeviceReport> reports = ask(ctx, a, ok);
    if (!ok)
        return;
    if (ctx.json) {
        auto doc = nlohmann::json::array();
        for (const orvane::DeviceReport& r : reports) {
            const orvane::stdprint::Counters& c = r.result.report.counters;
            nlohmann::json o{{"device", r.ip},
                             {"kind", orvane::DeviceKindKeyword(r.kind)},
                             {"total", optionalNumber(c.total)},
                             {"colour", optionalNumber(c.colour)},
                             {"monochrome", optionalNumber(c.monochrome)}};
            if (!r.result.ok())
                o["error"] = r.result.message;
            doc.push_back(o);
        }
        printJson(ctx, doc);
    } else {
        auto number = [](const std::optional<int64_t>& v) { return v ? std::to_string(*v) : std::string("-"); };
        print(ctx, "%-15s  %-4s  %12s  %12s  %12s\n", "DEVICE", "KIND", "TOTAL", "COLOUR", "MONOCHROME");
        for (const orvane::DeviceReport& r : reports) {
            const orvane::stdprint::Counters& c = r.result.report.counters;
            print(ctx, "%-15s  %-4s  %12s  %12s  %12s\n", r.ip.c_str(), orvane::DeviceKindKeyword(r.kind),
                  number(c.total).c_str(), number(c.colour).c_str(), number(c.monochrome).c_str());
        }
    }
    for (const orvane::DeviceReport& r : reports)
        reportProblem(ctx, r);
}

void addReportCommand(CLI::App& app, Context& ctx, const char* name, const char* description,
                      void (*run)(Context&, const ReportArgs&)) {
    auto* cmd = app.add_subcommand(name, description);
    auto a = std::make_shared<ReportArgs>();
    auto* ips = cmd->add_option("IP", a->ips, "Device addresses (dotted decimal)")->check(ipv4Address());
    auto* all = cmd->add_flag("--all", a->all, "Every on-line device of the device list");
    ips->excludes(all);
    cmd->add_option("--parallel", a->parallel, "Devices asked side by side")->check(CLI::Range(1u, kMaxParallel));
    cmd->callback([&ctx, a, run] {
        if (!a->all && a->ips.empty())
            throw CLI::RequiredError("IP or --all");
        run(ctx, *a);
    });
}

}  // namespace

void addSupplyCommands(CLI::App& app, Context& ctx) {
    addReportCommand(app, ctx, "supplies",
                     "Toner, ink and other supplies of devices: level in % and state (standard printers over IPP "
                     "or SNMP, the system's own devices over SNMP)",
                     runSupplies);
    addReportCommand(app, ctx, "counters", "Page counters of devices: total, colour and monochrome", runCounters);
}

}  // namespace orvanectl
