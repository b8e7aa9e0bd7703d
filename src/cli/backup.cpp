// orvanectl backup list and restore: the backups every write of a device saves first
// (core/backup), listed and written back.
#include "BookCli.h"
#include "Cli.h"
#include "TextTable.h"

#include "core/backup/DeviceBackups.h"
#include "core/devicelist/TessaryDoc.h"

#include <map>
#include <memory>
#include <mutex>

namespace orvanectl {

namespace {

using namespace orvane;

// The devices of a fleet run work side by side and share one DeviceBackups. It is assigned only
// inside the call_once in cliBackups, and call_once makes the finished object visible to every
// thread that passes it, so the pointer needs no lock of its own.
std::once_flag g_backupsOnce;
std::unique_ptr<DeviceBackups> g_backups;

// The MAC texts of the devices of the list, by address. A list that cannot be read gives
// none: the backups then go to the address folders, and the write is not held up for it.
std::map<std::string, std::string> listedMacs(Context& ctx) {
    std::map<std::string, std::string> macs;
    CTessaryDoc doc;
    const DocumentLoad load = doc.OnNewDocument(installFolder(ctx));
    if (load.status != DocumentLoad::Loaded)
        return macs;
    // A device without a MAC text is left out, so it looks the same to the lookup as an address
    // that is not on the list. If an address occurs twice, the later record with a MAC wins.
    for (const CorvidPtr& r : doc.List())
        if (!r->GetMACAddress().empty())
            macs[r->GetIPAddress()] = r->GetMACAddress();
    return macs;
}

nlohmann::json backupJson(const BackupInfo& b) {
    return {{"device", b.deviceFolder}, {"time", b.time + " UTC"}, {"timeMs", b.timeMs},
            {"kind", BackupKindName(b.kind)}, {"operation", b.operation}, {"summary", b.summary},
            {"readable", b.readable}, {"file", b.fileName}, {"path", b.path}};
}

void list(Context& ctx, const std::string& ip) {
    const DeviceBackups& backups = *cliBackups(ctx);
    const std::vector<BackupInfo> found = ip.empty() ? backups.listAll() : backups.list(ip);
    if (ctx.json) {
        nlohmann::json doc = nlohmann::json::array();
        for (const BackupInfo& b : found)
            doc.push_back(backupJson(b));
        printJson(ctx, doc);
        return;
    }
    if (found.empty()) {
        note(ctx, "no backups" + (ip.empty() ? std::string() : " of " + ip) + " in " + backups.root());
        return;
    }
    size_t device = 6, summary = 12;
    for (const BackupInfo& b : found) {
        device = std::max(device, DisplayWidth(shownText(b.deviceFolder)));
        summary = std::max(summary, DisplayWidth(shownText(b.summary)));
    }
    print(ctx, "%s  %-23s  %-11s  %-18s  %s  %s\n", Cell("DEVICE", device).c_str(), "TIME (UTC)", "KIND", "OPERATION",
          Cell("HOLDS", summary).c_str(), "FILE");
    for (const BackupInfo& b : found)
        print(ctx, "%s  %-23s  %-11s  %s  %s  %s\n", Cell(shownText(b.deviceFolder), device).c_str(),
              shownText(b.time).c_str(), BackupKindName(b.kind), Cell(shownText(b.operation), 18).c_str(),
              Cell(shownText(b.summary), summary).c_str(), shownText(b.fileName).c_str());
}

struct RestoreArgs {
    std::string ip, backup;
    bool dryRun = false;
    bool force = false;
};

void restore(Context& ctx, const RestoreArgs& a) {
    const std::string& ip = a.ip;
    BookRun run(ctx);
    const DeviceBackups& backups = *cliBackups(ctx);
    std::string error;
    const std::optional<BackupInfo> backup = backups.find(ip, a.backup, &error);
    if (!backup) {
        fail(ctx, error);
        if (ctx.json)
            printJson(ctx, {{"ip", ip}, {"backup", a.backup}, {"ok", false}, {"written", false}, {"message", error}});
        return;
    }
    RestoreOptions options;
    options.dryRun = a.dryRun;
    options.force = a.force;
    const RestoreResult r = RestoreBackup(ip, *backup, run.services(), options);
    if (r.refused)
        note(ctx, r.message + " (--force restores it anyway)");
    else if (!r.ok)
        note(ctx, ip + ": " + r.message);
    if (ctx.json) {
        printJson(ctx, {{"ip", ip},
                        {"backup", backup->path},
                        {"kind", BackupKindName(backup->kind)},
                        {"dryRun", a.dryRun},
                        {"ok", r.ok},
                        {"written", r.written},
                        {"lines", r.lines},
                        {"savedFirst", r.backupOfCurrent},
                        {"message", r.message}});
    } else {
        for (const std::string& line : r.lines)
            print(ctx, "%s: %s\n", ip.c_str(), shownText(line).c_str());
        if (r.ok && !a.dryRun)
            print(ctx, "%s: restored from %s; what the device held before is saved as %s\n", ip.c_str(),
                  backup->fileName.c_str(), r.backupOfCurrent.c_str());
        if (r.ok && a.dryRun)
            print(ctx, "%s: dry run: nothing written, nothing saved\n", ip.c_str());
    }
    ctx.summary = r.ok ? (a.dryRun ? "dry run" : "restored") : r.message;
    ctx.exitCode = r.ok ? kExitOk : kExitFailure;
}

}  // namespace

// Built on the first call, with that caller's folder and settings, and then shared for the rest of
// the process; a later change of the device list is not seen. The pointer stays owned by g_backups
// and must not be deleted. If building throws, call_once stays open and the next call tries again.
const DeviceBackups* cliBackups(Context& ctx) {
    std::call_once(g_backupsOnce, [&ctx] {
        const std::map<std::string, std::string> macs = listedMacs(ctx);
        // The lookup holds its own copy of the map, because it is kept after this function's local
        // one is gone. An address not found gives an empty text, not an error.
        g_backups = std::make_unique<DeviceBackups>(DeviceBackups::FromSettings(
            BackupRootFor(installFolder(ctx)), settings(ctx), [macs](const std::string& ip) {
                auto it = macs.find(ip);
                return it == macs.end() ? std::string() : it->second;
            }));
    });
    return g_backups.get();
}

void addBackupCommands(CLI::App& app, Context& ctx) {
    auto* backup = app.add_subcommand("backup", "The backups saved before every write of a device (restore writes "
                                                "one back)");
    backup->require_subcommand(1);
    auto ip = std::make_shared<std::string>();
    auto* listCmd = backup->add_subcommand("list", "The backups, newest first: device, time, kind, operation, what "
                                                   "each holds, file name");
    listCmd->add_option("IP", *ip, "Only this device's backups")->check(ipv4Address());
    listCmd->callback([&ctx, ip] { list(ctx, *ip); });

    auto a = std::make_shared<RestoreArgs>();
    auto* restoreCmd = app.add_subcommand(
        "restore", "Write a backup back to the device as it was (not merged), after a backup of what it holds now");
    restoreCmd->add_option("IP", a->ip, "Device address")->required()->check(ipv4Address());
    restoreCmd->add_option("BACKUP", a->backup, "A file name as `backup list` prints it, or a path to a backup file")
        ->required();
    addDryRunFlag(restoreCmd, a->dryRun);
    restoreCmd->add_flag("--force", a->force, "Restore a backup that lies in another device's folder");
    restoreCmd->callback([&ctx, a] { restore(ctx, *a); });
}

}  // namespace orvanectl
