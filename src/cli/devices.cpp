// orvanectl devices: the device list the desktop program keeps, listed and changed with the
// desktop's rules (an address once, the device information read before a device is added, the
// question before a delete) and written as the desktop writes it, whole, through a temporary
// file, with each device's off-line choice in the shared settings. Commands that change the
// list hold a lock on the installation folder from the read to the write, so two of them never
// lose each other's change, and the desktop's write at exit never falls between the two.
#include "Cli.h"
#include "CliPrompter.h"
#include "DeviceList.h"
#include "Fleet.h"
#include "TextTable.h"

#include "core/DeviceProblem.h"
#include "core/Commands.h"
#include "core/devicelist/DeviceCalls.h"
#include "core/devicelist/InstallPath.h"
#include "core/devicelist/OfflineChoices.h"
#include "core/devicelist/TessaryDoc.h"
#include "core/discovery/NetworkSetting.h"
#include "core/devicelist/StandardPrinters.h"
#include "core/devicelist/ViewRules.h"
#include "core/printers/IdentifyPrinter.h"
#include "core/printers/PrinterReports.h"
#include "platform/Secrets.h"
#include "platform/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace orvanectl {

namespace {

using orvane::CorvidPtr;
using orvane::CTessaryDoc;

// How long a command that changes the list waits for another one that holds the folder.
constexpr unsigned kListLockWaitMs = 120000;

std::string text(uint32_t id) { return oneLine(orvane::strings().text(id)); }

}  // namespace

orvane::SecretSealer& cliSealer(Context& ctx) {
    static std::unique_ptr<orvane::platform::SodiumSecretSealer> sealer;
    if (!sealer)
        sealer = std::make_unique<orvane::platform::SodiumSecretSealer>(
            static_cast<orvane::platform::QtSettingsStore&>(settings(ctx)).folder());
    return *sealer;
}

namespace {

// Loads the document with its off-line choices; false (message printed) for a file that
// cannot be read, which nothing is written over.
bool loadDocument(Context& ctx, CTessaryDoc& doc, bool forWriting, std::string& path) {
    const std::string folder = installFolder(ctx);
    doc.SetSealer(&cliSealer(ctx));
    const orvane::DocumentLoad load = doc.OnNewDocument(folder, &settings(ctx));
    path = load.path;
    if (!load.standardReason.empty())
        note(ctx, "the standard printers' list " + load.standardReason +
                      ": they are left out, and the file is kept as it is");
    if (load.status != orvane::DocumentLoad::Failed)
        return true;
    fail(ctx, "the device list " + load.path + " cannot be read: " + load.reason +
                  (forWriting ? "; nothing is changed" : ""));
    return false;
}

// What a change of the list writes.
enum class Write { Nothing, Choices, ListAndChoices };

// The addresses given, each a strict address (the one text the list holds for it); false, a
// usage error, after the message for the first one that is not.
bool parseAddresses(Context& ctx, const std::vector<std::string>& given, std::vector<std::string>& ips) {
    for (const std::string& t : given) {
        if (!orvane::IsIPText(t)) {
            fail(ctx, orvane::NotAnIPText(t));
            ctx.exitCode = kExitUsage;
            return false;
        }
        ips.push_back(t);
    }
    return true;
}

// Runs change on the list with the folder locked, then writes what change says: the whole
// list with the off-line choices (as the desktop writes them), or the choices alone.
void changeList(Context& ctx, const std::function<Write(CTessaryDoc&)>& change) {
    const std::string folder = installFolder(ctx);
    orvane::InstallFolderLock lock(folder, kListLockWaitMs);
    if (!lock.locked()) {
        fail(ctx, lock.error() + "; nothing is changed");
        return;
    }
    CTessaryDoc doc;
    std::string path;
    if (!loadDocument(ctx, doc, true, path))
        return;
    switch (change(doc)) {
    case Write::Nothing: break;
    case Write::Choices:
        if (!orvane::WriteOfflineChoices(settings(ctx), doc.List()))
            fail(ctx, "the settings cannot be written: the devices' on-line state is not kept");
        break;
    case Write::ListAndChoices: {
        const orvane::DocumentSave save = doc.Save(folder, &settings(ctx));
        if (!save.ok)
            fail(ctx, "the device list " + save.path + " cannot be written: " + save.error);
        break;
    }
    }
}

// The addresses that are in the list; the others get a message (and fail the run).
std::vector<CorvidPtr> listedRecords(Context& ctx, const CTessaryDoc& doc, const std::vector<std::string>& ips) {
    std::vector<CorvidPtr> records;
    for (const std::string& ip : ips) {
        CorvidPtr r = doc.FindRecordByIP(ip);
        if (!r)
            fail(ctx, ip + " is not in the device list");
        else if (std::find(records.begin(), records.end(), r) == records.end())
            records.push_back(r);
    }
    return records;
}

void list(Context& ctx) {
    FleetList fleet;
    if (!readFleetList(ctx, fleet, false))
        return;
    if (ctx.json) {
        nlohmann::json doc = nlohmann::json::array();
        for (size_t i = 0; i < fleet.records.size(); ++i) {
            const CorvidPtr& r = fleet.records[i];
            doc.push_back({{"position", i + 1},
                           {"ip", r->GetIPAddress()},
                           {"name", r->GetDeviceName()},
                           {"mac", r->GetMACAddress()},
                           {"kind", orvane::DeviceKindKeyword(r->GetKind())},
                           {"offline", fleet.isOffline(r->GetIPAddress())}});
        }
        printJson(ctx, doc);
        return;
    }
    print(ctx, "%3s  %-15s  %-4s  %-20s  %-17s  %s\n", "POS", "IP", "KIND", "NAME", "MAC", "STATE");
    for (size_t i = 0; i < fleet.records.size(); ++i) {
        const CorvidPtr& r = fleet.records[i];
        print(ctx, "%3zu  %s  %-4s  %s  %s  %s\n", i + 1, Cell(shownText(r->GetIPAddress()), 15).c_str(),
              orvane::DeviceKindKeyword(r->GetKind()), Cell(shownText(r->GetDeviceName()), 20).c_str(),
              Cell(shownText(r->GetMACAddress()), 17).c_str(),
              fleet.isOffline(r->GetIPAddress()) ? "off-line" : "on-line");
    }
    for (const CorvidPtr& r : fleet.records)
        if (!orvane::IsIPText(r->GetIPAddress()))
            note(ctx, orvane::NotAnIPText(r->GetIPAddress()) +
                          " in the device list: kept as it is, never asked (orvanectl devices remove " +
                          r->GetIPAddress() + " takes it out)");
}

// New Device for each address: not yet listed (61558), then asked as its kind says (the
// system's own: the device information, 61470 when it does not come; a standard printer: its
// report); the devices that answered are appended in the order given.
void addAs(Context& ctx, const std::vector<std::string>& given, const orvane::PrinterAccessChoice& choice) {
    std::vector<std::string> ips;
    if (!parseAddresses(ctx, given, ips))
        return;
    nlohmann::json report = nlohmann::json::array();
    std::vector<std::string> added;
    changeList(ctx, [&](CTessaryDoc& doc) {
        struct Candidate {
            std::string ip, error;
            orvane::CorvidPtr record;
        };
        std::vector<Candidate> candidates;
        for (const std::string& ip : ips) {
            Candidate c;
            c.ip = ip;
            const bool twice = std::any_of(candidates.begin(), candidates.end(),
                                           [&](const Candidate& o) { return o.ip == ip; });
            if (doc.FindRecordByIP(ip) || twice)
                c.error = text(orvane::IDS_DUPLICATE_IP);
            candidates.push_back(c);
        }
        orvane::RunSideBySide(candidates.size(), kDefaultParallel, [&](size_t i) {
            Candidate& c = candidates[i];
            if (!c.error.empty())
                return;
            orvane::IdentifiedPrinter found = orvane::IdentifyPrinter(c.ip, choice);
            c.record = found.record;
            c.error = oneLine(found.error);
        });
        for (const Candidate& c : candidates) {
            const bool answered = c.record != nullptr;
            const std::string kind = answered ? orvane::DeviceKindKeyword(c.record->GetKind()) : "";
            if (answered) {
                doc.Append(c.record);
                added.push_back(c.ip);
                if (!ctx.json) {
                    const bool own = c.record->GetKind() == orvane::DeviceKind::Mfp;
                    const std::string mac = c.record->GetMACAddress();
                    // "(MAC)" for the system's own devices, as New Device shows them; a standard
                    // printer that gave no MAC address shows its kind alone.
                    const std::string after = own ? " (" + shownText(mac) + ")"
                                              : mac.empty() ? " (" + kind + ")"
                                                            : " (" + shownText(mac) + ", " + kind + ")";
                    print(ctx, "Added %s: %s%s\n", c.ip.c_str(), shownText(c.record->GetDeviceName()).c_str(),
                          after.c_str());
                }
            } else {
                // "The device at IP stopped answering ..." names the device already.
                const bool named = c.error.find(c.ip) != std::string::npos;
                fail(ctx, named ? c.error : c.ip + ": " + c.error);
            }
            report.push_back({{"ip", c.ip},
                              {"added", answered},
                              {"kind", answered ? nlohmann::json(kind) : nlohmann::json()},
                              {"name", answered ? nlohmann::json(c.record->GetDeviceName()) : nlohmann::json()},
                              {"mac", answered ? nlohmann::json(c.record->GetMACAddress()) : nlohmann::json()},
                              {"error", answered ? nlohmann::json() : nlohmann::json(c.error)}});
        }
        // A device added is on-line, as the desktop adds it.
        return added.empty() ? Write::Nothing : Write::ListAndChoices;
    });
    if (ctx.json)
        printJson(ctx, report);
}

// Delete, after the desktop's question (answered by --yes; No without a terminal). A text that
// is no strict address is taken when the list holds exactly that text (a list written
// elsewhere may): that is how such an entry, never asked, leaves the list.
void remove(Context& ctx, const std::vector<std::string>& given) {
    std::vector<std::string> removed;
    changeList(ctx, [&](CTessaryDoc& doc) {
        for (const std::string& t : given) {
            if (!orvane::IsIPText(t) && !doc.FindRecordByIP(t)) {
                fail(ctx, orvane::NotAnIPText(t));
                ctx.exitCode = kExitUsage;
                return Write::Nothing;
            }
        }
        std::vector<CorvidPtr> records = listedRecords(ctx, doc, given);
        if (records.empty())
            return Write::Nothing;
        const uint32_t question = records.size() > 1 ? orvane::IDS_DELETE_MANY : orvane::IDS_DELETE_ONE;
        CliPrompter prompter(CliPrompter::forContext(ctx));
        if (prompter.message(question, orvane::strings().text(question), orvane::MessageIcon::Question,
                             orvane::MessageButtons::YesNo) != orvane::MessageAnswer::Yes) {
            fail(ctx, "nothing removed");
            return Write::Nothing;
        }
        for (const CorvidPtr& r : records) {
            doc.Remove(r.get());
            removed.push_back(r->GetIPAddress());
            if (!ctx.json)
                print(ctx, "Removed %s\n", shownText(r->GetIPAddress()).c_str());
        }
        return Write::ListAndChoices;
    });
    if (ctx.json)
        printJson(ctx, {{"removed", removed}});
}

// On-line: the device is asked for its information again (name and MAC kept in the list when
// it answers); it is on-line whether it answers or not, as on the desktop, but a device that
// does not answer fails the run.
void online(Context& ctx, const std::vector<std::string>& given) {
    std::vector<std::string> ips;
    if (!parseAddresses(ctx, given, ips))
        return;
    nlohmann::json report = nlohmann::json::array();
    changeList(ctx, [&](CTessaryDoc& doc) {
        std::vector<CorvidPtr> records = listedRecords(ctx, doc, ips);
        std::vector<orvane::OnlineResult> results(records.size());
        std::vector<std::string> why(records.size());  // taken on the thread that asked
        const orvane::DeviceCalls calls = orvane::DefaultDeviceCalls();
        orvane::RunSideBySide(records.size(), kDefaultParallel, [&](size_t i) {
            results[i] = orvane::BringOnline(records[i]->GetIPAddress(), calls);
            why[i] = lastCallProblemText(records[i]->GetIPAddress());
        });
        bool changed = false;
        for (size_t i = 0; i < records.size(); ++i) {
            const std::string& ip = records[i]->GetIPAddress();
            records[i]->SetOffline(0);
            const orvane::OnlineResult& r = results[i];
            if (r.answered) {
                changed = changed || r.name != records[i]->GetDeviceName() || r.mac != records[i]->GetMACAddress();
                records[i]->SetDeviceName(r.name);
                records[i]->SetMACAddress(r.mac);
                if (!ctx.json)
                    print(ctx, "%s: on-line, %s (%s)\n", ip.c_str(), shownText(r.name).c_str(),
                          shownText(r.mac).c_str());
            } else {
                fail(ctx, ip + ": on-line, but " + why[i]);
            }
            report.push_back({{"ip", ip}, {"answered", r.answered}, {"name", records[i]->GetDeviceName()},
                              {"mac", records[i]->GetMACAddress()}});
        }
        return changed ? Write::ListAndChoices : records.empty() ? Write::Nothing : Write::Choices;
    });
    if (ctx.json)
        printJson(ctx, report);
}

// Off-line: left out of --all, status --all and the exporter until set on-line again.
void offline(Context& ctx, const std::vector<std::string>& given) {
    std::vector<std::string> ips;
    if (!parseAddresses(ctx, given, ips))
        return;
    std::vector<std::string> listed;
    changeList(ctx, [&](CTessaryDoc& doc) {
        for (const CorvidPtr& r : listedRecords(ctx, doc, ips)) {
            r->SetOffline(1);
            listed.push_back(r->GetIPAddress());
            if (!ctx.json)
                print(ctx, "%s: off-line\n", shownText(r->GetIPAddress()).c_str());
        }
        return listed.empty() ? Write::Nothing : Write::Choices;
    });
    if (ctx.json)
        printJson(ctx, {{"offline", listed}});
}

}  // namespace

void addFoundPrinters(Context& ctx, const std::vector<orvane::FoundPrinter>& found) {
    // Each asked again as New Device does: as the kind it answered as, an IPP printer at the URI
    // it was found at (an announced one may serve another port or path).
    std::vector<std::string> others;
    for (const orvane::FoundPrinter& f : found) {
        if (f.kind != "ipp" || f.uri.empty() || f.uri == orvane::DefaultIppUri(f.ip)) {
            others.push_back(f.ip);
            continue;
        }
        orvane::PrinterAccessChoice choice;
        choice.kind = orvane::DeviceKind::Ipp;
        choice.ippUri = f.uri;
        choice.boundMs = orvane::ReadDeviceTimeoutMs(settings(ctx));
        addAs(ctx, {f.ip}, choice);
    }
    if (!others.empty())
        addDevicesToList(ctx, others);
}

void addDevicesToList(Context& ctx, const std::vector<std::string>& ips) {
    // Each asked again as New Device does, of whichever kind it answers as.
    orvane::PrinterAccessChoice choice;
    choice.boundMs = orvane::ReadDeviceTimeoutMs(settings(ctx));
    choice.snmp.port = orvane::ReadSnmpPort(settings(ctx));
    choice.snmp.community.clear = orvane::ReadSnmpCommunity(settings(ctx));
    addAs(ctx, ips, choice);
}

bool readFleetList(Context& ctx, FleetList& list, bool forWriting) {
    CTessaryDoc doc;
    if (!loadDocument(ctx, doc, forWriting, list.path))
        return false;
    list.records = doc.List();
    list.offline.clear();
    for (const CorvidPtr& r : list.records)
        if (r->GetOffline() != 0)
            list.offline.insert(r->GetIPAddress());
    static bool told = false;
    if (!told && !list.offline.empty() && !orvane::ReadOfflineChoices(settings(ctx))) {
        told = true;
        note(ctx, "the settings keep no off-line choices for the device list " + list.path +
                      " (another installation wrote it): its devices are as the file holds them, " +
                      std::to_string(list.offline.size()) + " off-line; orvanectl devices online IP... takes them in");
    }
    return true;
}

namespace {

struct AddArgs {
    std::vector<std::string> ips;
    std::string kind = "mfp";
    std::string ippUri;
    std::string community;
    std::string v3User;
    std::string auth = "sha1";
    std::string priv = "aes128";
    unsigned snmpPort = 0;
};

// Secrets never come on the command line (other users see it in the process list): the
// environment or the fleet's setting.
std::string fromEnvironment(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void addAddCommand(CLI::App* devices, Context& ctx) {
    auto a = std::make_shared<AddArgs>();
    auto* cmd = devices->add_subcommand(
        "add", "Add devices by address: each is asked first (the system's own devices for their name and MAC "
               "address, standard printers for their report)");
    cmd->add_option("IP", a->ips, "Device addresses (dotted decimal)")->required();
    cmd->add_option("--kind", a->kind,
                    "mfp (the system's own protocol, the default), ipp, snmp, or auto (the system's own, then IPP, "
                    "then SNMP)")
        ->check(CLI::IsMember({"mfp", "ipp", "snmp", "auto"}));
    cmd->add_option("--ipp-uri", a->ippUri, "The printer's URI (ipp://IP:631/ipp/print by default); one address only");
    cmd->add_option("--snmp-port", a->snmpPort, "The printers' SNMP port (the fleet's, 161 by default)")
        ->check(CLI::Range(1u, 65535u));
    cmd->add_option("--snmpv3-user", a->v3User,
                    "SNMPv3 (authPriv) user; the passwords come from ORVANE_SNMP_AUTH_PASSWORD and "
                    "ORVANE_SNMP_PRIV_PASSWORD (v2c: the community from ORVANE_SNMP_COMMUNITY, else the fleet's)");
    cmd->add_option("--snmpv3-auth", a->auth, "sha1 (default), sha256 or md5")
        ->check(CLI::IsMember({"sha1", "sha256", "md5"}));
    cmd->add_option("--snmpv3-priv", a->priv, "aes128 (default) or des")->check(CLI::IsMember({"aes128", "des"}));
    cmd->callback([&ctx, a] {
        orvane::PrinterAccessChoice choice;
        if (a->kind != "auto")
            choice.kind = orvane::ParseDeviceKind(a->kind);
        if (!a->ippUri.empty()) {
            if (a->ips.size() != 1)
                throw CLI::ValidationError("--ipp-uri", "names the URI of one printer: give one address");
            choice.ippUri = a->ippUri;
        }
        choice.boundMs = orvane::ReadDeviceTimeoutMs(settings(ctx));
        orvane::SnmpAccess& s = choice.snmp;
        s.port = a->snmpPort ? static_cast<uint16_t>(a->snmpPort) : orvane::ReadSnmpPort(settings(ctx));
        if (!a->v3User.empty()) {
            s.version = "3";
            s.user = a->v3User;
            s.auth = a->auth;
            s.priv = a->priv;
            s.authPassword.clear = fromEnvironment("ORVANE_SNMP_AUTH_PASSWORD");
            s.privPassword.clear = fromEnvironment("ORVANE_SNMP_PRIV_PASSWORD");
            if (s.authPassword.clear.size() < 8 || s.privPassword.clear.size() < 8)
                throw CLI::ValidationError("--snmpv3-user",
                                           "needs ORVANE_SNMP_AUTH_PASSWORD and ORVANE_SNMP_PRIV_PASSWORD, each "
                                           "at least 8 characters");
        } else {
            const std::string community = fromEnvironment("ORVANE_SNMP_COMMUNITY");
            s.community.clear = community.empty() ? orvane::ReadSnmpCommunity(settings(ctx)) : community;
        }
        addAs(ctx, a->ips, choice);
    });
}

}  // namespace

void addDeviceListCommands(CLI::App& app, Context& ctx) {
    auto* devices = app.add_subcommand("devices", "The device list the desktop program keeps: list, add, remove, "
                                                  "on-line, off-line");
    devices->require_subcommand(1);

    devices->add_subcommand("list", "The devices of the list, in its order, with name, MAC address and state")
        ->callback([&ctx] { list(ctx); });

    struct Command {
        const char* name;
        const char* help;
        void (*run)(Context&, const std::vector<std::string>&);
    };
    const Command commands[] = {
        {"remove", "Remove devices from the list (after a question that --yes answers)", remove},
        {"online", "Take devices into --all, status --all and the exporter again, and ask them for their name and MAC",
         online},
        {"offline", "Leave devices out of --all, status --all and the exporter", offline},
    };
    addAddCommand(devices, ctx);
    for (const Command& c : commands) {
        auto ips = std::make_shared<std::vector<std::string>>();
        auto* cmd = devices->add_subcommand(c.name, c.help);
        cmd->add_option("IP", *ips, "Device addresses (dotted decimal)")->required();
        auto run = c.run;
        cmd->callback([&ctx, ips, run] { run(ctx, *ips); });
    }
}

}  // namespace orvanectl
