// orvanectl addressbook: a device's address book shown, exported to a file, imported from a
// file and copied from another device, with the same steps and messages as the desktop.
#include "BookCli.h"
#include "Cli.h"
#include "Fleet.h"

#include "core/addressbook/AddressBookCommands.h"

#include <cstdio>
#include <memory>

namespace orvanectl {

namespace {

using namespace orvane;

nlohmann::json rowJson(const AddressBookRow& r) {
    nlohmann::json members = nlohmann::json::array();
    for (const std::string& m : r.members())
        members.push_back(ReadDecimal(m));
    nlohmann::json o{{"name", r[COLUMN_NAME]},      {"address", r[COLUMN_ADDR]},   {"description", r[COLUMN_DESCRIP]},
                     {"type", r[COLUMN_TYPE]},      {"id", r.id()},                {"protocol", r[COLUMN_PROTOCOL]},
                     {"localUser", nullptr},        {"members", members}};
    if (r.isEntry())
        o["localUser"] = ReadDecimal(r[COLUMN_LOCALUSER]);
    return o;
}

nlohmann::json rowsJson(const std::vector<const AddressBookRow*>& rows) {
    nlohmann::json out = nlohmann::json::array();
    for (const AddressBookRow* r : rows)
        out.push_back(rowJson(*r));
    return out;
}

std::vector<const AddressBookRow*> pointers(const std::vector<AddressBookRow>& rows) {
    std::vector<const AddressBookRow*> out;
    for (const AddressBookRow& r : rows)
        out.push_back(&r);
    return out;
}

std::vector<const AddressBookRow*> pointers(const AddressBookTable& t) { return pointers(t.rows); }

// The rows as a table; passwords are never shown. With numbered, each row starts with its
// position for --select.
void printRows(Context& ctx, const std::vector<const AddressBookRow*>& rows, bool numbered) {
    if (numbered)
        print(ctx, "%4s  ", "ROW");
    print(ctx, "%-4s  %4s  %-16s  %-32s  %-19s  %5s  %s\n", "TYPE", "ID", "NAME", "E-MAIL/FAX", "DESCRIPTION", "LOCAL",
                "MEMBERS");
    size_t n = 0;
    for (const AddressBookRow* r : rows) {
        if (numbered)
            print(ctx, "%4zu  ", ++n);
        std::string members;
        for (const std::string& m : r->members())
            members += (members.empty() ? "" : ",") + m;
        print(ctx, "%-4s  %4s  %-16s  %-32s  %-19s  %5s  %s\n", (*r)[COLUMN_TYPE].c_str(), (*r)[COLUMN_ID].c_str(),
                    (*r)[COLUMN_NAME].c_str(), (*r)[COLUMN_ADDR].c_str(), (*r)[COLUMN_DESCRIP].c_str(),
                    (*r)[COLUMN_LOCALUSER].c_str(), members.c_str());
    }
}

nlohmann::json planJson(const AddressBookImportPlan& plan) {
    return {{"entriesAdded", plan.merge.entriesAppended},
            {"groupsAdded", plan.merge.groupsAppended},
            {"groupsSkipped", plan.merge.skippedGroups},
            {"entryDuplicatesRemoved", plan.write.entryDuplicatesRemoved},
            {"groupDuplicatesRemoved", plan.write.groupDuplicatesRemoved},
            {"renumbered", plan.write.renumbered},
            {"entries", plan.write.entries},
            {"groups", plan.write.groups},
            {"writable", plan.write.writable()}};
}

std::string entries(long long n) { return counted(n, "entry", "entries"); }
std::string groups(long long n) { return counted(n, "group", "groups"); }

// The appended rows and the duplicates (the first two lines of the plan's description).
void printPlanSummary(Context& ctx, const AddressBookImportPlan& plan) {
    const std::vector<std::string> lines = DescribeAddressBookPlan(plan);
    for (size_t i = 0; i < 2 && i < lines.size(); ++i)
        print(ctx, "%s\n", lines[i].c_str());
}

// The dry run: the messages a write would show, then what it would send.
void printDryRun(Context& ctx, const std::string& ip, const AddressBookImportPlan& plan, bool checkedGroupNames,
                 const BookServices& s) {
    if (checkedGroupNames)
        for (const std::string& name : plan.merge.skippedGroups)
            s.show(MSG_GROUP_NAME_EXISTS, MessageIcon::Warning, MessageButtons::Ok, {name});
    if (plan.write.tooManyGroups)
        s.show(MSG_GROUP_SIZE_EXCEEDS, MessageIcon::Warning);
    if (plan.write.tooManyEntries)
        s.show(MSG_EMAIL_SIZE_EXCEEDS, MessageIcon::Warning);
    if (ctx.json) {
        nlohmann::json doc = planJson(plan);
        doc["ip"] = ip;
        doc["dryRun"] = true;
        doc["rows"] = plan.write.writable() ? rowsJson(pointers(plan.book)) : nlohmann::json::array();
        printJson(ctx, doc);
    } else {
        print(ctx, "Dry run: nothing is written to %s.\n", ip.c_str());
        for (const std::string& line : DescribeAddressBookPlan(plan))
            print(ctx, "%s\n", line.c_str());
        if (plan.write.writable())
            printRows(ctx, pointers(plan.book), false);
    }
    ctx.summary = plan.write.writable() ? "dry run: would write " + entries(plan.write.entries) + " and " +
                                              groups(plan.write.groups)
                                        : "dry run: nothing would be written (beyond the limits)";
}

void reportWrite(Context& ctx, const std::string& ip, const AddressBookImportPlan& plan,
                 const PutAddressBookResult& put) {
    if (ctx.json) {
        nlohmann::json doc = planJson(plan);
        doc["ip"] = ip;
        doc["dryRun"] = false;
        doc["written"] = put.completed;
        if (put.completed)
            doc["page"] = devicePage(ip, ADDRESS_BOOK_PAGE);
        printJson(ctx, doc);
    } else if (put.completed) {
        printPlanSummary(ctx, plan);
        print(ctx, "Written to %s: %s and %s.\n", ip.c_str(), entries(put.plan.entries).c_str(),
              groups(put.plan.groups).c_str());
    }
    if (put.completed) {
        printDevicePage(ctx, ip, ADDRESS_BOOK_PAGE);
        ctx.summary = "written: " + entries(put.plan.entries) + " and " + groups(put.plan.groups);
    }
    ctx.exitCode = put.completed ? kExitOk : kExitFailure;
}

struct Args {
    std::string ip, file, source, target, select;
    bool dryRun = false;
};

void addShow(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto* cmd = book.add_subcommand("show", "List the device's groups and entries (passwords are not shown)");
    cmd->add_option("IP", a->ip, "Device address")->required();
    cmd->callback([&ctx, a] {
        BookRun run(ctx);
        AddressBookTable table;
        if (!ReadAddressBook(a->ip, table, run.services())) {
            ctx.exitCode = kExitFailure;
            return;
        }
        if (ctx.json)
            printJson(rowsJson(AddressBookListOrder(table)));
        else
            printRows(ctx, AddressBookListOrder(table), false);
        ctx.exitCode = kExitOk;
    });
}

void addExport(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto* cmd = book.add_subcommand("export", "Write the device's address book to FILE (text, comma-separated)");
    cmd->add_option("IP", a->ip, "Device address")->required();
    cmd->add_option("FILE", a->file, "File to write, used exactly as given")->required();
    cmd->callback([&ctx, a] {
        BookRun run(ctx);
        AddressBookTable table;
        const ExportOutcome outcome = ExportAddressBook(a->ip, a->file, run.services(), &table);
        const bool written = outcome == ExportOutcome::Written;
        if (ctx.json)
            printJson({{"ip", a->ip}, {"file", a->file}, {"written", written},
                       {"entries", written ? table.entryCount() : 0}, {"groups", written ? table.groupCount() : 0}});
        else if (written)
            std::printf("%s: %s and %s written to %s\n", a->ip.c_str(), entries(long(table.entryCount())).c_str(),
                        groups(long(table.groupCount())).c_str(), a->file.c_str());
        ctx.exitCode = written ? kExitOk : kExitFailure;
    });
}

// One device's import: the single-device command, and what a fleet run does on each device.
void importInto(Context& ctx, const std::string& ip, const Args& a) {
    BookRun run(ctx);
    AddressBookFileImport import(ip, a.file, run.services());
    if (!import.open()) {
        ctx.exitCode = kExitFailure;
        return;
    }
    std::optional<std::vector<size_t>> selected = selectRows(ctx, a.select, import.rows().size());
    if (!selected)
        return;
    if (selected->empty()) {
        note(ctx, a.file + " holds no rows: nothing to import");
        ctx.summary = "nothing to import";
        ctx.exitCode = kExitOk;
        return;
    }
    const AddressBookImportPlan plan = import.plan(*selected);
    if (a.dryRun) {
        printDryRun(ctx, ip, plan, true, run.services());
        ctx.exitCode = kExitOk;
        return;
    }
    const PutAddressBookResult put = import.commit(*selected);
    AddressBookFileCounters view;
    WarnAfterFileImport(view, import.counters(), *run.services().prompter, run.services().texts());
    reportWrite(ctx, ip, plan, put);
}

void addImport(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto fleet = std::make_shared<FleetTargets>();
    auto* cmd = book.add_subcommand("import", "Merge rows of FILE into the device's address book and write it back");
    addFleetPositionals(cmd, a->ip, a->file, "FILE", "Address-book file (as export writes it)");
    cmd->add_option("--select", a->select, "Rows of the file to import, 1-based in file order, e.g. 1,3-5 (all)");
    addDryRunFlag(cmd, a->dryRun);
    addFleetOptions(cmd, *fleet);
    cmd->callback([&ctx, a, fleet] {
        if (!checkFleetPositionals(*fleet, a->ip, a->file, "FILE"))
            return importInto(ctx, a->ip, *a);
        runFleet(ctx, "addressbook import", *fleet,
                 [a](Context& device, const std::string& ip) { importInto(device, ip, *a); });
    });
}

void addCopy(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto* cmd = book.add_subcommand("copy", "Copy rows of SOURCE_IP's address book into TARGET_IP's");
    cmd->add_option("SOURCE_IP", a->source, "Device to copy from")->required();
    cmd->add_option("TARGET_IP", a->target, "Device to copy into")->required();
    cmd->add_option("--select", a->select,
                    "Rows of the source to copy, 1-based as `show` lists them (groups first), e.g. 1,3-5 (all)");
    addDryRunFlag(cmd, a->dryRun);
    cmd->callback([&ctx, a] {
        if (sameDevice(ctx, a->source, a->target))
            return;
        BookRun run(ctx);
        DeviceImportCounters counters;
        AddressBookDeviceCopy copy(a->source, a->target, counters, run.services());
        if (!copy.open()) {
            copy.finish();
            ctx.exitCode = kExitFailure;
            return;
        }
        std::optional<std::vector<size_t>> selected = selectRows(ctx, a->select, copy.rows().size());
        if (!selected)
            return;
        const AddressBookImportPlan plan = copy.plan(*selected);
        if (a->dryRun || selected->empty()) {
            if (selected->empty())
                std::fprintf(stderr, "orvanectl: %s has no address book rows: nothing to copy\n", a->source.c_str());
            else
                printDryRun(ctx, a->target, plan, false, run.services());
            copy.finish();
            ctx.exitCode = kExitOk;
            return;
        }
        const PutAddressBookResult put = copy.commit(*selected);
        copy.finish();
        reportWrite(ctx, a->target, plan, put);
    });
}

}  // namespace

void addAddressBookCommands(CLI::App& app, Context& ctx) {
    auto* book = app.add_subcommand("addressbook", "A device's address book: show, export, import, copy");
    book->require_subcommand(1);
    addShow(*book, ctx);
    addExport(*book, ctx);
    addImport(*book, ctx);
    addCopy(*book, ctx);
}

}  // namespace orvanectl
