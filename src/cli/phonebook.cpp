// orvanectl phonebook: a device's phone book shown, exported to a file, imported from a file
// and copied from another device, with the same steps and messages as the desktop.
#include "BookCli.h"
#include "Cli.h"
#include "Fleet.h"
#include "TextTable.h"

#include "core/phonebook/PhoneBookCommands.h"

#include <cstdio>
#include <memory>

namespace orvanectl {

namespace {

using namespace orvane;

// The rows in use, each with its row number in the file (1 to 200 entries, 201 to 210 the
// further entries, 211 to 230 groups).
nlohmann::json bookJson(const PhoneBook& b) {
    nlohmann::json out = nlohmann::json::array();
    // The count runs on through the three tables and also passes over free places, so a row keeps
    // its number in the file. If only the first and third entries are in use, they come out as
    // slots 1 and 3.
    size_t slot = 0;
    auto entries = [&](const PhoneEntries& table) {
        for (const PhoneEntry& e : table.slots) {
            ++slot;
            if (!IsFreePhoneEntry(e))
                out.push_back({{"slot", slot}, {"name", e.name}, {"phoneNo", e.phoneNo},
                               {"newId", int32_t(e.newId)}, {"newCount", int32_t(e.newCount)}});
        }
    };
    // The order of these two calls and the group loop fixes the numbering: after 200 entries and
    // 10 further entries, the first group is slot 211. Swapping them would give rows the wrong
    // slot.
    entries(b.entries);
    entries(b.extra);
    for (const PhoneGroup& g : b.groups.slots) {
        ++slot;
        if (!IsPhoneGroupInUse(g))
            continue;
        // Unused member places are left out, while phoneCount is passed on as the group record
        // holds it. It is not worked out from this list, so the two can differ.
        nlohmann::json members = nlohmann::json::array();
        for (uint16_t m : g.members)
            if (m != PHONE_ID_NONE)
                members.push_back(m);
        out.push_back({{"slot", slot}, {"name", g.name}, {"members", members}, {"phoneCount", int32_t(g.phoneCount)}});
    }
    return out;
}

// The table is built from the rows of bookJson, so the text and JSON outputs list the same rows
// with the same slots. A key renamed there must be renamed here too.
void printBook(Context& ctx, const PhoneBook& b) {
    print(ctx, "%4s  %s  %s  %5s  %5s  %s\n", "SLOT", Cell("NAME", 32).c_str(), Cell("PHONE NO", 32).c_str(), "NEWID",
          "COUNT", "MEMBERS");
    for (const nlohmann::json& row : bookJson(b)) {
        const size_t slot = row["slot"].get<size_t>();
        // Entry rows alone carry "phoneNo", so the key's presence tells an entry from a group. An
        // entry with an empty number still has the key and is printed as an entry.
        if (row.contains("phoneNo")) {
            print(ctx, "%4zu  %s  %s  %5d  %5d\n", slot, Cell(shownText(row["name"].get<std::string>()), 32).c_str(),
                  Cell(shownText(row["phoneNo"].get<std::string>()), 32).c_str(), row["newId"].get<int>(),
                  row["newCount"].get<int>());
        } else {
            // Member ids are joined with commas and no spaces: 3 and 17 become "3,17". A group
            // without members gives an empty last column.
            std::string members;
            for (const auto& m : row["members"])
                members += (members.empty() ? "" : ",") + std::to_string(m.get<int>());
            print(ctx, "%4zu  %s  %s  %5s  %5d  %s\n", slot, Cell(shownText(row["name"].get<std::string>()), 32).c_str(),
                  Cell("", 32).c_str(), "", row["phoneCount"].get<int>(), members.c_str());
        }
    }
}

nlohmann::json mergeJson(const PhoneMergeResult& m) {
    return {{"entriesKept", m.entriesKept},     {"entriesAdded", m.entriesAdded}, {"entriesDropped", m.entriesDropped},
            {"entriesRenamed", m.entriesRenamed}, {"groupsKept", m.groupsKept},     {"groupsAdded", m.groupsAdded},
            {"groupsDropped", m.groupsDropped}};
}

void printMerge(Context& ctx, const PhoneMergeResult& m) {
    print(ctx, "Entries: %d kept, %d added, %d without a free place", m.entriesKept, m.entriesAdded, m.entriesDropped);
    // The line is still open here, so the renamed count can be added to it. The newline that ends
    // it stands at the start of the next print, whether or not this part is shown.
    if (m.entriesRenamed)
        print(ctx, ", %d renamed", m.entriesRenamed);
    print(ctx, "\nGroups: %d kept, %d added, %d dropped (no members or no free place)\n", m.groupsKept, m.groupsAdded,
                m.groupsDropped);
}

// A file's rows are read by their place: those past the book's last place are counted here.
void noteRowsLeftOut(Context& ctx, const std::string& file, const PhoneBookImportResult& r) {
    // The three table sizes add up to 230 places, the same number of rows an export writes. A
    // shorter file is accepted without a note.
    const size_t places = PHONE_ENTRY_COUNT + PHONE_EXTRA_COUNT + PHONE_GROUP_COUNT;
    if (r.fileRows <= places)
        return;
    // With 250 rows in the file, the note says that 230 are taken and 20 are left out. The early
    // return above keeps this subtraction from going below zero.
    note(ctx, file + ": " + std::to_string(r.fileRows) + " rows read, " + std::to_string(places) +
                  " taken: the phone book holds " + std::to_string(PHONE_ENTRY_COUNT) + " entries, " +
                  std::to_string(PHONE_EXTRA_COUNT) + " further entries and " + std::to_string(PHONE_GROUP_COUNT) +
                  " groups; the other " + std::to_string(r.fileRows - places) + " rows are left out");
}

// Turns the result of an import or a copy into output, summary and exit code. A copy passes no
// file name, and that leaves out the note on surplus rows and the two row counts in the JSON.
void report(Context& ctx, const std::string& ip, const PhoneBookImportResult& r, bool dryRun,
            const std::string& file = std::string()) {
    // Without a successful read there is no merge to describe, so just the exit code is set and
    // ctx.summary stays as it was.
    if (!r.read) {
        ctx.exitCode = kExitFailure;
        return;
    }
    if (!file.empty())
        noteRowsLeftOut(ctx, file, r);
    // A dry run puts nothing on the device, so its result can't be judged by put.completed(). It
    // counts as a success once the read has succeeded.
    const bool ok = dryRun || r.put.completed();
    if (ctx.json) {
        nlohmann::json doc = mergeJson(r.merge);
        doc["ip"] = ip;
        doc["dryRun"] = dryRun;
        if (!file.empty()) {
            const size_t places = PHONE_ENTRY_COUNT + PHONE_EXTRA_COUNT + PHONE_GROUP_COUNT;
            doc["fileRows"] = r.fileRows;
            // The comparison comes first because the subtraction is unsigned: 100 rows minus 230
            // places would wrap round to a huge number instead of giving 0.
            doc["rowsLeftOut"] = r.fileRows > places ? r.fileRows - places : 0;
        }
        if (dryRun) {
            doc["rows"] = bookJson(r.merge.book);
        } else {
            // The three table results are given even when the write did not complete, so a caller
            // can see how far it got. The page is added for a completed write alone.
            doc["written"] = {{"entries", r.put.entries}, {"extra", r.put.extra}, {"groups", r.put.groups}};
            if (ok)
                doc["page"] = devicePage(ip, PHONE_BOOK_PAGE);
        }
        printJson(ctx, doc);
    } else {
        if (dryRun)
            print(ctx, "Dry run: nothing is written to %s.\n", ip.c_str());
        // The merge counts are printed for an incomplete write as well. They tell what the merge
        // worked out, and the "Written to" line below is what confirms the write.
        printMerge(ctx, r.merge);
        if (dryRun) {
            print(ctx, "Would write:\n");
            printBook(ctx, r.merge.book);
        } else if (ok) {
            print(ctx, "Written to %s: the entry table, the further entries and the group table.\n", ip.c_str());
        }
    }
    if (!dryRun && ok)
        printDevicePage(ctx, ip, PHONE_BOOK_PAGE);
    const std::string counts = std::to_string(r.merge.entriesAdded) + " entries and " +
                               std::to_string(r.merge.groupsAdded) + " groups added";
    ctx.summary = dryRun ? "dry run: " + counts : "written: " + counts;
    ctx.exitCode = ok ? kExitOk : kExitFailure;
}

// One set of arguments serves the four subcommands: show, export and import use ip, the latter two
// also file, while copy uses source and target.
struct Args {
    std::string ip, file, source, target;
    bool dryRun = false;
};

// One device's import: the single-device command, and what a fleet run does on each device.
void importInto(Context& ctx, const std::string& ip, const Args& a) {
    // The run belongs to the context passed in. In a fleet run that is the device's own context,
    // so exit code and summary are kept per device.
    BookRun run(ctx);
    report(ctx, ip, ImportPhoneBookFile(ip, a.file, run.services(), a.dryRun), a.dryRun, a.file);
}

}  // namespace

// The callbacks run during parsing, after this function has returned. They therefore hold their
// Args by shared_ptr, while ctx is held by reference and must outlive the parse.
void addPhoneBookCommands(CLI::App& app, Context& ctx) {
    auto* book = app.add_subcommand("phonebook", "A device's phone book: show, export, import, copy");
    book->require_subcommand(1);

    auto show = std::make_shared<Args>();
    auto* cmd = book->add_subcommand("show", "List the entries, further entries and groups in use");
    cmd->add_option("IP", show->ip, "Device address")->required()->check(ipv4Address());
    cmd->callback([&ctx, show] {
        BookRun run(ctx, BookRun::Reads);
        PhoneBook b;
        // A read can succeed and still leave text here about what is missing. The book is then
        // shown all the same, and the warning follows the output.
        std::string incomplete;
        if (!ReadPhoneBook(show->ip, b, run.services(), &incomplete)) {
            ctx.exitCode = kExitFailure;
            return;
        }
        if (ctx.json)
            printJson(bookJson(b));
        else
            printBook(ctx, b);
        // The exit code is set before warnIncompleteRead is called. Set afterwards, it would
        // overwrite a code that call may have chosen.
        ctx.exitCode = kExitOk;
        warnIncompleteRead(ctx, show->ip, MSG_GET_PHONE_BOOK_FAILED, incomplete);
    });

    auto exp = std::make_shared<Args>();
    cmd = book->add_subcommand("export", "Write the device's phone book to FILE (230 rows, comma-separated)");
    cmd->add_option("IP", exp->ip, "Device address")->required()->check(ipv4Address());
    cmd->add_option("FILE", exp->file, "File to write, used exactly as given (-: standard output)")->required();
    cmd->callback([&ctx, exp] {
        // The destination is checked before the device is asked, so an unusable file name ends the
        // command without a read.
        if (!checkOutputFile(ctx, exp->file))
            return;
        BookRun run(ctx, BookRun::Reads);
        std::string incomplete;
        const bool written =
            ExportPhoneBook(exp->ip, exp->file, run.services(), nullptr, &incomplete) == ExportOutcome::Written;
        // The JSON report is also given for an export that failed, with "written" false. The text
        // form speaks up on success alone.
        if (ctx.json)
            printJsonReport(exp->file, {{"ip", exp->ip}, {"file", exp->file}, {"written", written}});
        else if (written)
            printReport(exp->file, "%s: phone book written to %s\n", exp->ip.c_str(), exp->file.c_str());
        ctx.exitCode = written ? kExitOk : kExitFailure;
        warnIncompleteRead(ctx, exp->ip, MSG_GET_PHONE_BOOK_FAILED, incomplete);
    });

    auto imp = std::make_shared<Args>();
    auto fleet = std::make_shared<FleetTargets>();
    cmd = book->add_subcommand("import", "Merge FILE's entries and groups into the device's phone book");
    addFleetPositionals(cmd, imp->ip, imp->file, "FILE", "Phone-book file (as export writes it)");
    addDryRunFlag(cmd, imp->dryRun);
    addFleetOptions(cmd, *fleet);
    cmd->callback([&ctx, imp, fleet] {
        const bool several = checkFleetPositionals(*fleet, imp->ip, imp->file, "FILE");
        // The file is checked once, ahead of the choice between one device and several, so a bad
        // file stops the command before a device is touched.
        if (!checkInputFile(ctx, imp->file))
            return;
        if (!several)
            return importInto(ctx, imp->ip, *imp);
        // The lambda works on the context it is handed, not on ctx. Using ctx there would mix the
        // results of different devices.
        runFleet(ctx, "phonebook import", *fleet,
                 [imp](Context& device, const std::string& ip) { importInto(device, ip, *imp); });
    });

    auto copy = std::make_shared<Args>();
    cmd = book->add_subcommand("copy", "Copy SOURCE_IP's phone book into TARGET_IP's");
    cmd->add_option("SOURCE_IP", copy->source, "Device to copy from")->required()->check(ipv4Address());
    cmd->add_option("TARGET_IP", copy->target, "Device to copy into")->required()->check(ipv4Address());
    addDryRunFlag(cmd, copy->dryRun);
    cmd->callback([&ctx, copy] {
        if (sameDevice(ctx, copy->source, copy->target))
            return;
        BookRun run(ctx);
        // The result is reported under the target's address, as that is the book being changed.
        // The dry-run flag must be the same in both calls, because report judges success by it.
        report(ctx, copy->target, CopyPhoneBook(copy->source, copy->target, run.services(), copy->dryRun),
               copy->dryRun);
    });
}

}  // namespace orvanectl
