// orvanectl adapters, discover and set-address: LAN discovery below the IP layer and the
// address change of a found device, through the Wirescan module.
#include "Cli.h"
#include "DeviceList.h"
#include "TextTable.h"

#include "core/Services.h"
#include "core/discovery/AdapterConfig.h"
#include "core/discovery/NetworkSetting.h"
#include "core/discovery/RangeDiscovery.h"
#include "core/printers/PrinterReports.h"
#include "core/discovery/Wirescan.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>

namespace orvanectl {

namespace {

using orvane::AdapterRecord;

// The catalogue text for messageId comes first, and the reason is joined with ": " when there is
// one, so an outcome without a reason leaves no dangling colon.
std::string messageLine(const orvane::WirescanOutcome& outcome) {
    std::string text = orvane::strings().text(outcome.messageId);
    if (!outcome.reason.empty())
        text += ": " + outcome.reason;
    return text;
}

// "adapter.cfg" of the installation folder the desktop program uses too.
std::string configPath(Context& ctx) { return orvane::AdapterConfigPath(installFolder(ctx)); }

// On failure the message is already printed, so callers just return. An empty list counts as
// success here: runAdapters answers it with a note, chooseAdapter with a failure.
bool readAdapters(Context& ctx, std::vector<AdapterRecord>& adapters) {
    orvane::WirescanOutcome listed = orvane::ReadWirescanAdapters(orvane::systemWirescan(), adapters);
    if (!listed.ok()) {
        fail(ctx, messageLine(listed));
        return false;
    }
    return true;
}

// The adapter a command runs on when none is asked for: the one of the last search when
// "adapter.cfg" names a listed one, else the first.
int defaultAdapter(Context& ctx, const std::vector<AdapterRecord>& adapters) {
    // -1 is the answer for an empty list alone. Callers must test for it before using the result
    // as an index.
    if (adapters.empty())
        return -1;
    // The saved choice goes through its name to a position in the current list. With two adapters
    // and the second one saved, the result is 1; a name that is no longer listed gives a negative
    // position, which becomes 0, the first adapter.
    int saved = orvane::PreselectAdapter(adapters, orvane::InitialAdapterChoice(adapters, configPath(ctx)).name);
    return saved >= 0 ? saved : 0;
}

// The adapter named by identifier or by name, or the default one.
bool chooseAdapter(Context& ctx, const std::string& requested, AdapterRecord& chosen) {
    std::vector<AdapterRecord> adapters;
    if (!readAdapters(ctx, adapters))
        return false;
    // A requested adapter must match an identifier or a name exactly, and the first match in list
    // order wins. A request that matches nothing fails instead of falling back to the default, so
    // a mistyped name never starts a search or an address change on another network.
    if (!requested.empty()) {
        for (const AdapterRecord& a : adapters)
            if (a.id == requested || a.name == requested) {
                chosen = a;
                return true;
            }
        fail(ctx, "no network adapter \"" + requested + "\" is up (orvanectl adapters lists them)");
        return false;
    }
    int index = defaultAdapter(ctx, adapters);
    if (index < 0) {
        fail(ctx, "no Ethernet adapter is up on this computer: bring one up, or connect it to the devices' network");
        return false;
    }
    chosen = adapters[static_cast<size_t>(index)];
    return true;
}

void runAdapters(Context& ctx) {
    std::vector<AdapterRecord> adapters;
    if (!readAdapters(ctx, adapters))
        return;
    // With no adapters this is -1, which equals no row index, so no row is marked as the default
    // in either output.
    int chosen = defaultAdapter(ctx, adapters);
    if (ctx.json) {
        auto doc = nlohmann::json::array();
        for (size_t i = 0; i < adapters.size(); ++i)
            doc.push_back({{"id", adapters[i].id},
                           {"name", adapters[i].name},
                           {"mac", adapters[i].info},
                           {"default", static_cast<int>(i) == chosen}});
        printJson(doc);
        return;
    }
    // The two leading spaces stand above the mark column: each row begins with '*' or a blank,
    // then a space.
    std::printf("  %-16s  %-36s  %s\n", "ID", "NAME", "MAC");
    for (size_t i = 0; i < adapters.size(); ++i)
        std::printf("%c %s  %s  %s\n", static_cast<int>(i) == chosen ? '*' : ' ',
                    Cell(shownText(adapters[i].id), 16).c_str(), Cell(shownText(adapters[i].name), 36).c_str(),
                    shownText(adapters[i].info).c_str());
    if (adapters.empty())
        note(ctx, "no Ethernet adapter is up on this computer");
}

void runDiscover(Context& ctx, const std::string& adapter, int milliseconds) {
    AdapterRecord chosen;
    if (!chooseAdapter(ctx, adapter, chosen))
        return;
    // As the search of the desktop program: the adapter searched on is the next default (a
    // file that cannot be written is skipped).
    orvane::WriteAdapterConfig(configPath(ctx), chosen);
    // The chosen adapter has been recorded by now, so a search that fails or finds nothing still
    // moves the default for the next command.
    std::vector<orvane::FoundDevice> found;
    orvane::WirescanOutcome outcome =
        orvane::SearchWirescanDevices(orvane::systemWirescan(), chosen.id, found, milliseconds);
    if (!outcome.ok()) {
        fail(ctx, messageLine(outcome));
        return;
    }
    // The JSON branch comes before the test for an empty result, so a search nobody answered
    // prints an empty array, which a script can parse, and not the message below.
    if (ctx.json) {
        auto doc = nlohmann::json::array();
        for (const auto& d : found)
            doc.push_back({{"mac", orvane::FormatMacText(d.mac)},
                           {"ip", orvane::FormatIPText(d.ip)},
                           {"mask", orvane::FormatIPText(d.mask)},
                           {"gateway", orvane::FormatIPText(d.gateway)}});
        printJson(doc);
        return;
    }
    if (found.empty()) {
        // Goes to the error stream, which keeps standard output free of anything but device rows.
        std::cerr << "orvanectl: " << orvane::strings().text(orvane::MSG_DEVICE_NOT_FOUND) << " (on " << chosen.name
                  << ")\n";
        return;
    }
    std::printf("%-17s  %-15s  %-15s  %s\n", "MAC", "IP", "MASK", "GATEWAY");
    for (const auto& d : found)
        std::printf("%-17s  %-15s  %-15s  %s\n", orvane::FormatMacText(d.mac).c_str(), orvane::FormatIPText(d.ip).c_str(),
                    orvane::FormatIPText(d.mask).c_str(), orvane::FormatIPText(d.gateway).c_str());
}

// ---- discover --range: over the IP layer -------------------------------------------------------

struct RangeArgs {
    std::string range;
    // These are the kinds asked when --kinds is not given. The option replaces the whole list and
    // does not add to it: --kinds ipp leaves ipp alone.
    std::vector<std::string> kinds{"mfp", "ipp", "snmp"};
    unsigned parallel = 64;
    // The time allowed for each address, not for the whole range; it is handed on as perAddressMs.
    int waitMs = 3000;
    bool add = false;
};

// A CLI11 check: an empty string accepts the value, and any other text refuses it and becomes the
// error shown. It sees one kind at a time, after the list is split at its commas.
std::string checkKinds(const std::string& text) {
    if (text == "mfp" || text == "ipp" || text == "snmp")
        return std::string();
    return "not a kind of printer this search asks (mfp, ipp, snmp): " + text;
}

void runRangeDiscover(Context& ctx, const RangeArgs& a) {
    orvane::AddressRange range;
    std::string why;
    // The range is parsed here and not by an option check, so the usage exit code has to be set by
    // hand. It is set after fail() so that it is the code that remains.
    if (!orvane::ParseAddressRange(a.range, range, &why)) {
        fail(ctx, why);
        ctx.exitCode = kExitUsage;
        return;
    }
    const std::vector<orvane::KindProbe> probes = orvane::ProbesOfKinds(
        a.kinds, orvane::ReadSnmpCommunity(settings(ctx)), orvane::ReadSnmpPort(settings(ctx)));
    orvane::RangeScanOptions options;
    options.limit = a.parallel;
    options.perAddressMs = a.waitMs;
    // A signal ends the search at once (nothing is written while it runs).
    const std::vector<orvane::FoundPrinter> found = orvane::ScanAddressRange(range, probes, options);
    if (ctx.json) {
        auto doc = nlohmann::json::array();
        // A model or MAC address the printer did not give is written as null, so a reader can tell
        // it from a real text.
        for (const orvane::FoundPrinter& f : found)
            doc.push_back({{"ip", f.ip},
                           {"kind", f.kind},
                           {"name", f.name},
                           {"model", f.model.empty() ? nlohmann::json() : nlohmann::json(f.model)},
                           {"mac", f.mac.empty() ? nlohmann::json() : nlohmann::json(f.mac)}});
        // With --add the array is held back, because addAs prints its own JSON report for the
        // printers it asks, and two documents in one output would not parse as one.
        if (!a.add)
            printJson(ctx, doc);
    } else if (found.empty()) {
        note(ctx, "no printer answered in " + orvane::FormatIPText(range.first) + " - " +
                      orvane::FormatIPText(range.last));
    } else {
        print(ctx, "%-15s  %-4s  %-20s  %-24s  %s\n", "IP", "KIND", "NAME", "MODEL", "MAC");
        for (const orvane::FoundPrinter& f : found)
            print(ctx, "%-15s  %-4s  %s  %s  %s\n", f.ip.c_str(), f.kind.c_str(), Cell(shownText(f.name), 20).c_str(),
                  Cell(shownText(f.model), 24).c_str(), shownText(f.mac).c_str());
    }
    // The list is changed only after the search has ended and its results are shown, and only
    // while the exit code is still 0. An address already in the list gets the duplicate message
    // from addAs, and the other printers are still added.
    if (a.add && !found.empty() && ctx.exitCode == 0) {
        std::vector<std::string> ips;
        for (const orvane::FoundPrinter& f : found)
            ips.push_back(f.ip);
        addDevicesToList(ctx, ips);
    }
}

struct SetAddressArgs {
    std::string mac, ip, mask, gateway, adapter;
};

void runSetAddress(Context& ctx, const SetAddressArgs& a) {
    auto mac = orvane::ParseMacText(a.mac);
    // The parsed values are dereferenced without a test, so every text must have been checked
    // before this runs. The option checks in addDiscoveryCommands do that; checkMac uses the same
    // ParseMacText as the line above.
    orvane::NetworkSetting setting{*orvane::ParseIPText(a.ip), *orvane::ParseIPText(a.mask),
                                   *orvane::ParseIPText(a.gateway)};
    // The checks of the Network Setting dialog, with its messages.
    if (uint32_t id = orvane::CheckNetworkSetting(setting)) {
        // A nonzero id is the message of the check that failed. The command stops here before any
        // adapter is read or any request sent.
        fail(ctx, orvane::strings().text(id));
        return;
    }
    // The adapter is used for this change only. It is not written to "adapter.cfg" as runDiscover
    // does, so the default stays the one last searched on.
    AdapterRecord chosen;
    if (!chooseAdapter(ctx, a.adapter, chosen))
        return;
    orvane::WirescanOutcome outcome = orvane::ChangeWirescanAddress(
        orvane::systemWirescan(), chosen.id, orvane::BuildSetAddressRequest(*mac, setting));
    if (!outcome.ok()) {
        fail(ctx, messageLine(outcome));
        return;
    }
    std::string ip = orvane::FormatIPText(setting.ip);
    if (ctx.json) {
        printJson({{"mac", orvane::FormatMacText(*mac)},
                   {"ip", ip},
                   {"mask", orvane::FormatIPText(setting.mask)},
                   {"gateway", orvane::FormatIPText(setting.gateway)},
                   {"changed", true}});
        return;
    }
    std::printf("%s%s\n", orvane::kRebootText, ip.c_str());
}

std::string checkMac(const std::string& text) {
    return orvane::ParseMacText(text) ? std::string()
                                      : "not a MAC address (six hexadecimal pairs, as discover shows them): " + text;
}

}  // namespace

void addDiscoveryCommands(CLI::App& app, Context& ctx) {
    app.add_subcommand("adapters", "The network adapters a search can run on (* the default one)")
        ->callback([&ctx] { runAdapters(ctx); });

    // The options keep references to these values and the callbacks run after this function has
    // returned, so both are shared pointers that the callback captures; locals would be gone by
    // then. The pair holds the adapter, empty when none is asked for, and the collecting time in
    // milliseconds.
    auto discover = std::make_shared<std::pair<std::string, int>>("", orvane::kWirescanSearchMs);
    auto ranged = std::make_shared<RangeArgs>();
    auto* d = app.add_subcommand("discover",
                                 "Find the devices on the LAN below the IP layer; with --range, the printers of an "
                                 "address range over IP");
    auto* adapter = d->add_option("--adapter", discover->first,
                                  "Adapter identifier or name (default: the last one searched, else the first)");
    auto* time = d->add_option("--time", discover->second, "Milliseconds to collect answers (default 1000)")
                     ->check(CLI::Range(1, 60000));
    auto* range = d->add_option("--range", ranged->range,
                                "Ask every address of A.B.C.D/N (N from 16 to 32) or of one address, side by side");
    // --adapter and --time belong to the search below the IP layer, so giving either with --range
    // is a parse error and not silently ignored. The needs(range) calls below guard the opposite
    // case.
    range->excludes(adapter)->excludes(time);
    d->add_option("--kinds", ranged->kinds, "With --range: the kinds asked at each address, in order (default mfp,ipp,snmp)")
        ->delimiter(',')
        ->check(checkKinds)
        ->needs(range);
    d->add_option("--parallel", ranged->parallel, "With --range: addresses asked side by side (default 64)")
        ->check(CLI::Range(1u, 256u))
        ->needs(range);
    d->add_option("--wait", ranged->waitMs, "With --range: milliseconds each address may take (default 3000)")
        ->check(CLI::Range(50, 60000))
        ->needs(range);
    d->add_flag("--add", ranged->add, "With --range: add the printers found to the device list")->needs(range);
    d->callback([&ctx, discover, ranged] {
        // The range text alone picks the search: left empty, the command searches below the IP
        // layer on one adapter.
        if (!ranged->range.empty())
            runRangeDiscover(ctx, *ranged);
        else
            runDiscover(ctx, discover->first, discover->second);
    });

    auto set = std::make_shared<SetAddressArgs>();
    auto* s = app.add_subcommand("set-address", "Give a found device a new IP address, subnet mask and gateway");
    // The checks on these four arguments run while the command line is parsed, before the
    // callback. runSetAddress depends on them, so none can be dropped without adding a test there.
    s->add_option("MAC", set->mac, "The device's MAC address, as discover shows it")->required()->check(checkMac);
    s->add_option("IP", set->ip, "New IP address")->required()->check(ipv4Address());
    s->add_option("MASK", set->mask, "New subnet mask")->required()->check(ipv4Address());
    s->add_option("GATEWAY", set->gateway, "New gateway")->required()->check(ipv4Address());
    s->add_option("--adapter", set->adapter, "Adapter identifier or name (default: the last one searched, else the first)");
    s->callback([&ctx, set] { runSetAddress(ctx, *set); });
}

}  // namespace orvanectl
