// orvanectl profiles: a device's scan-to profiles shown, exported to a profile-record file,
// imported from one and copied from another device, with the steps and messages of the desktop.
#include "BookCli.h"
#include "Cli.h"
#include "Fleet.h"
#include "TextTable.h"

#include "core/profiles/ProfileCommands.h"

#include <cstdio>
#include <memory>

namespace orvanectl {

namespace {

using namespace orvane;

// Rows keep the order of the vector and carry no row number, so a profile's position in the array,
// counted from 1, is its row.
nlohmann::json profilesJson(const std::vector<Profile>& ps) {
    nlohmann::json out = nlohmann::json::array();
    for (const Profile& p : ps)
        out.push_back({{"name", p.name}, {"protocol", ProfileProtocolName(p.protocol)}, {"url", p.url}});
    return out;
}

// The header and the rows both test numbered, because the ROW column takes six characters in front
// of each. Testing it in one place alone would shift the columns apart.
void printProfiles(Context& ctx, const std::vector<Profile>& ps, bool numbered) {
    if (numbered)
        print(ctx, "%4s  ", "ROW");
    print(ctx, "%-15s  %-8s  %s\n", "PROFILE NAME", "PROTOCOL", "TARGET URL");
    size_t n = 0;
    for (const Profile& p : ps) {
        if (numbered)
            print(ctx, "%4zu  ", ++n);
        // The URL stands last and has no fixed width, so a long one doesn't push another column
        // out of line.
        print(ctx, "%s  %-8s  %s\n", Cell(shownText(p.name), 15).c_str(), ProfileProtocolName(p.protocol).c_str(),
              shownText(p.url).c_str());
    }
}

// Used for a dry run and for a real write, so both give the same plan keys. The callers add the
// address, the dryRun flag and their own result.
nlohmann::json planJson(const ProfileWritePlan& plan) {
    nlohmann::json doc{
        {"targetProfiles", plan.targetCount}, {"profilesAdded", plan.added}, {"writable", plan.writable()}};
    // The key is present in either case and is null when no name clashes, so a reader of the JSON
    // need not test whether it exists.
    doc["duplicateName"] = plan.duplicateName ? nlohmann::json(*plan.duplicateName) : nlohmann::json(nullptr);
    doc["tooMany"] = plan.tooMany;
    return doc;
}

// The messages a write would show, then what it would send. False when the write would stop
// (the same exit code as the write).
bool printDryRun(Context& ctx, const std::string& ip, const ProfileWritePlan& plan, const BookServices& s) {
    // One message at most is shown, and a duplicate name goes before the limit. A plan with both
    // problems reports the name alone, though the JSON still carries both.
    if (plan.duplicateName)
        s.show(MSG_PROFILE_NAME_EXISTS, MessageIcon::Error, MessageButtons::Ok, {*plan.duplicateName});
    else if (plan.tooMany)
        s.show(MSG_PROFILE_LIMIT, MessageIcon::Error);
    if (ctx.json) {
        nlohmann::json doc = planJson(plan);
        doc["ip"] = ip;
        doc["dryRun"] = true;
        // A plan that can't be written would send nothing, so its rows are an empty array and not
        // the list that was refused.
        doc["rows"] = plan.writable() ? profilesJson(plan.profiles) : nlohmann::json::array();
        printJson(ctx, doc);
    } else {
        print(ctx, "Dry run: nothing is written to %s.\n", ip.c_str());
        print(ctx, "%s\n", shownText(DescribeProfilePlan(plan)).c_str());
        if (plan.writable())
            printProfiles(ctx, plan.profiles, false);
    }
    // The first number is the whole list that would be sent, the second the new ones in it. A
    // device with 9 profiles that gains 3 gives 12 profiles, 3 added.
    ctx.summary = plan.writable()
                      ? "dry run: would write " + counted(long(plan.profiles.size()), "profile", "profiles") + " (" +
                            std::to_string(plan.added) + " added)"
                      : "dry run: nothing would be written";
    return plan.writable();
}

// One set of arguments for the four subcommands. select stays empty when --select is not given,
// and selectRows receives it as it stands.
struct Args {
    std::string ip, file, source, target, select;
    bool dryRun = false;
};

// The profile window's OK and what the command line says of it. True when written.
bool commitAndReport(Context& ctx, const std::string& ip, ProfileImport& import, const std::vector<size_t>& selected,
                     bool dryRun, const BookServices& s) {
    // A dry run stops at the plan: commit is not reached, and it is the call that writes.
    if (dryRun) {
        return printDryRun(ctx, ip, import.plan(selected), s);
    }
    const ProfileImportResult r = import.commit(selected);
    // The plan in the JSON is the one the commit used, and it is printed for a failed write too,
    // with "written" false. The text form prints nothing of its own in that case.
    if (ctx.json) {
        nlohmann::json doc = planJson(r.plan);
        doc["ip"] = ip;
        doc["dryRun"] = false;
        doc["written"] = r.completed;
        printJson(ctx, doc);
    } else if (r.completed) {
        print(ctx, "Written to %s: %s (%zu added).\n", ip.c_str(),
              counted(long(r.plan.profiles.size()), "profile", "profiles").c_str(), r.plan.added);
    }
    // The summary is set for a completed write alone. Otherwise ctx.summary keeps what it held
    // before.
    if (r.completed)
        ctx.summary = "written: " + counted(long(r.plan.profiles.size()), "profile", "profiles") + " (" +
                      std::to_string(r.plan.added) + " added)";
    return r.completed;
}

// One device's import: the single-device command, and what a fleet run does on each device.
void importInto(Context& ctx, const std::string& ip, const Args& a) {
    // The run is declared before the import that uses its services, so it is destroyed after it.
    // Keep this order.
    BookRun run(ctx);
    ProfileImport import(ip, run.services());
    // The target is opened first, and the file is not loaded if that fails. Of the load results,
    // Loaded is the one that lets the import go on.
    if (!import.openTarget() || import.loadFile(a.file) != ProfileImport::Load::Loaded) {
        ctx.exitCode = kExitFailure;
        return;
    }
    // The selection needs the number of profiles in the source, so it can't be resolved before the
    // load. When it yields nothing, the exit code is left as selectRows left it.
    std::optional<std::vector<size_t>> selected = selectRows(ctx, a.select, import.source().size());
    if (!selected)
        return;
    // An empty selection ends as a success without a commit, so the target's list is not written
    // back unchanged.
    if (selected->empty()) {
        note(ctx, a.file + " holds no profiles: nothing to import");
        ctx.summary = "nothing to import";
        ctx.exitCode = kExitOk;
        return;
    }
    const bool written = commitAndReport(ctx, ip, import, *selected, a.dryRun, run.services());
    if (written && !a.dryRun)
        printDevicePage(ctx, ip, PROFILES_PAGE);
    // A dry run whose plan can't be written ends with the failure code, just as the write would,
    // so a script can test an import beforehand.
    ctx.exitCode = written ? kExitOk : kExitFailure;
}

// The argument object is shared with the callback, which runs during parsing, when the local
// variables of this function are gone.
void addShow(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto* cmd = book.add_subcommand("show", "List the device's scan-to profiles");
    cmd->add_option("IP", a->ip, "Device address")->required()->check(ipv4Address());
    cmd->callback([&ctx, a] {
        BookRun run(ctx, BookRun::Reads);
        std::vector<Profile> ps;
        std::string incomplete;
        if (!ReadProfiles(a->ip, ps, run.services(), &incomplete)) {
            ctx.exitCode = kExitFailure;
            return;
        }
        if (ctx.json)
            printJson(profilesJson(ps));
        else
            printProfiles(ctx, ps, false);
        // An incomplete read still counts as a success here: the profiles that were read are
        // printed first, and the warning comes last.
        ctx.exitCode = kExitOk;
        warnIncompleteRead(ctx, a->ip, MSG_GET_PROFILES_FAILED, incomplete);
    });
}

void addExport(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto* cmd = book.add_subcommand("export", "Write the device's profiles to FILE (profile records, 440 bytes each)");
    cmd->add_option("IP", a->ip, "Device address")->required()->check(ipv4Address());
    cmd->add_option("FILE", a->file, "File to write, used exactly as given (-: standard output)")->required();
    cmd->callback([&ctx, a] {
        if (!checkOutputFile(ctx, a->file))
            return;
        BookRun run(ctx, BookRun::Reads);
        std::vector<Profile> ps;
        std::string incomplete;
        // The export hands back the profiles through ps, so the report can give their number
        // without asking the device a second time.
        const bool written = ExportProfiles(a->ip, a->file, run.services(), &ps, &incomplete) == ExportOutcome::Written;
        // The profile count is forced to 0 when the file was not written, because ps may hold
        // profiles that were read before the export failed.
        if (ctx.json)
            printJsonReport(
                a->file,
                {{"ip", a->ip}, {"file", a->file}, {"written", written}, {"profiles", written ? ps.size() : 0}});
        else if (written)
            printReport(a->file, "%s: %s written to %s\n", a->ip.c_str(),
                        counted(long(ps.size()), "profile", "profiles").c_str(), a->file.c_str());
        ctx.exitCode = written ? kExitOk : kExitFailure;
        warnIncompleteRead(ctx, a->ip, MSG_GET_PROFILES_FAILED, incomplete);
    });
}

void addImport(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto fleet = std::make_shared<FleetTargets>();
    auto* cmd =
        book.add_subcommand("import", "Add profiles of FILE to the device's and write them back, sorted by name");
    addFleetPositionals(cmd, a->ip, a->file, "FILE", "Profile-record file (as export writes it)");
    // The check here sees the text alone. Whether a row exists is known once the file is loaded:
    // 1,3-5 names rows 1, 3, 4 and 5 and needs at least five profiles.
    cmd->add_option("--select", a->select, "Profiles of the file to add, 1-based in file order, e.g. 1,3-5 (all)")
        ->check(selectRowsText());
    addDryRunFlag(cmd, a->dryRun);
    addFleetOptions(cmd, *fleet);
    cmd->callback([&ctx, a, fleet] {
        const bool several = checkFleetPositionals(*fleet, a->ip, a->file, "FILE");
        // An unusable file ends the command here, once, instead of failing again on each device of
        // a fleet.
        if (!checkInputFile(ctx, a->file))
            return;
        if (!several)
            return importInto(ctx, a->ip, *a);
        // The same file and the same --select text go to each device, but the import is opened and
        // planned anew there, since the profiles already present can differ.
        runFleet(ctx, "profiles import", *fleet,
                 [a](Context& device, const std::string& ip) { importInto(device, ip, *a); });
    });
}

void addCopy(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto* cmd =
        book.add_subcommand("copy", "Add profiles of SOURCE_IP to TARGET_IP's and write them back, sorted by name");
    cmd->add_option("SOURCE_IP", a->source, "Device to copy from")->required()->check(ipv4Address());
    cmd->add_option("TARGET_IP", a->target, "Device to copy into")->required()->check(ipv4Address());
    cmd->add_option("--select", a->select, "Profiles of the source to add, 1-based as `show` lists them (all)")
        ->check(selectRowsText());
    addDryRunFlag(cmd, a->dryRun);
    cmd->callback([&ctx, a] {
        // The comparison comes before the run is made, so a copy of a device onto itself ends
        // without opening either one.
        if (sameDevice(ctx, a->source, a->target))
            return;
        BookRun run(ctx);
        ProfileImport import(a->target, run.services());
        // As in the file import, the target is opened first and the source is asked only if that
        // worked. Both must succeed before rows can be selected.
        if (!import.openTarget() || !import.loadDevice(a->source)) {
            ctx.exitCode = kExitFailure;
            return;
        }
        // The rows are counted in the source's list as just loaded. If its profiles have changed
        // since `show` was run, the same number can name another profile.
        std::optional<std::vector<size_t>> selected = selectRows(ctx, a->select, import.source().size());
        if (!selected)
            return;
        if (selected->empty()) {
            note(ctx, a->source + " has no profiles: nothing to copy");
            ctx.exitCode = kExitOk;
            return;
        }
        const bool written = commitAndReport(ctx, a->target, import, *selected, a->dryRun, run.services());
        if (a->dryRun) {
            ctx.exitCode = kExitOk;
            return;
        }
        // The run-wide list of copied profiles: this command's run of the program.
        DeviceImportCounters counters;
        // The device page needs two conditions: the profiles were written, and AfterProfileCopy
        // returned true. The exit code below depends on the write alone.
        const bool page = AfterProfileCopy(import.selectedProfiles(), counters, run.services());
        if (written && page)
            printDevicePage(ctx, a->target, PROFILES_PAGE);
        ctx.exitCode = written ? kExitOk : kExitFailure;
    });
}

}  // namespace

void addProfileCommands(CLI::App& app, Context& ctx) {
    auto* book = app.add_subcommand("profiles", "A device's scan-to profiles: show, export, import, copy");
    // Exactly one subcommand must follow, so a bare "profiles" is refused by the parser and none
    // of the callbacks runs.
    book->require_subcommand(1);
    addShow(*book, ctx);
    addExport(*book, ctx);
    addImport(*book, ctx);
    addCopy(*book, ctx);
}

}  // namespace orvanectl
