// orvanectl addressbook: a device's address book shown, exported to a file, imported from a
// file and copied from another device, with the same steps and messages as the desktop.
#include "AddressBookCli.h"
#include "BookCli.h"
#include "Cli.h"
#include "Fleet.h"

#include "core/addressbook/AddressBookCommands.h"

#include <cstdio>
#include <memory>

namespace orvanectl {

namespace {

using namespace orvane;

// One set of arguments for all four subcommands, each filling only the fields it declares. Each
// add function makes its own through a shared_ptr, because the parser writes the fields and the
// callback reads them after that function has returned.
struct Args {
    std::string ip, file, source, target, select;
    bool dryRun = false;
};

void addShow(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto* cmd = book.add_subcommand("show", "List the device's groups and entries (passwords are not shown)");
    cmd->add_option("IP", a->ip, "Device address")->required()->check(ipv4Address());
    cmd->callback([&ctx, a] {
        BookRun run(ctx, BookRun::Reads);
        AddressBookTable table;
        std::string incomplete;
        if (!ReadAddressBook(a->ip, table, run.services(), true, &incomplete)) {
            ctx.exitCode = kExitFailure;
            return;
        }
        if (ctx.json)
            printJson(ctx, rowsJson(AddressBookListOrder(table)));
        else
            printRows(ctx, AddressBookListOrder(table), false);
        ctx.exitCode = kExitOk;
        warnIncompleteRead(ctx, a->ip, MSG_GET_ADDRESS_BOOK_FAILED, incomplete);
    });
}

void addExport(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto* cmd = book.add_subcommand("export", "Write the device's address book to FILE (text, comma-separated)");
    cmd->add_option("IP", a->ip, "Device address")->required()->check(ipv4Address());
    cmd->add_option("FILE", a->file, "File to write, used exactly as given (-: standard output)")->required();
    cmd->callback([&ctx, a] {
        if (!checkOutputFile(ctx, a->file))
            return;
        BookRun run(ctx, BookRun::Reads);
        AddressBookTable table;
        std::string incomplete;
        const ExportOutcome outcome = ExportAddressBook(a->ip, a->file, run.services(), &table, &incomplete);
        const bool written = outcome == ExportOutcome::Written;
        if (ctx.json)
            printJsonReport(a->file, {{"ip", a->ip},
                                      {"file", a->file},
                                      {"written", written},
                                      {"entries", written ? table.entryCount() : 0},
                                      {"groups", written ? table.groupCount() : 0}});
        else if (written)
            printReport(a->file, "%s: %s and %s written to %s\n", a->ip.c_str(),
                        entries(long(table.entryCount())).c_str(), groups(long(table.groupCount())).c_str(),
                        a->file.c_str());
        ctx.exitCode = written ? kExitOk : kExitFailure;
        warnIncompleteRead(ctx, a->ip, MSG_GET_ADDRESS_BOOK_FAILED, incomplete);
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
    cmd->add_option("--select", a->select, "Rows of the file to import, 1-based in file order, e.g. 1,3-5 (all)")
        ->check(selectRowsText());
    addDryRunFlag(cmd, a->dryRun);
    addFleetOptions(cmd, *fleet);
    cmd->callback([&ctx, a, fleet] {
        const bool several = checkFleetPositionals(*fleet, a->ip, a->file, "FILE");
        if (!checkInputFile(ctx, a->file))
            return;
        if (!several)
            return importInto(ctx, a->ip, *a);
        runFleet(ctx, "addressbook import", *fleet,
                 [a](Context& device, const std::string& ip) { importInto(device, ip, *a); });
    });
}

void addCopy(CLI::App& book, Context& ctx) {
    auto a = std::make_shared<Args>();
    auto* cmd = book.add_subcommand("copy", "Copy rows of SOURCE_IP's address book into TARGET_IP's");
    cmd->add_option("SOURCE_IP", a->source, "Device to copy from")->required()->check(ipv4Address());
    cmd->add_option("TARGET_IP", a->target, "Device to copy into")->required()->check(ipv4Address());
    cmd->add_option("--select", a->select,
                    "Rows of the source to copy, 1-based as `show` lists them (groups first), e.g. 1,3-5 (all)")
        ->check(selectRowsText());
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
                note(ctx, a->source + " has no address book rows: nothing to copy");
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
    // Exactly one subcommand has to follow: a bare `addressbook` is a usage error. The callbacks
    // keep a reference to ctx, which must outlive the parsing of the command line.
    book->require_subcommand(1);
    addShow(*book, ctx);
    addExport(*book, ctx);
    addImport(*book, ctx);
    addCopy(*book, ctx);
}

}  // namespace orvanectl
