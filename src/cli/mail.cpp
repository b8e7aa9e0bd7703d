// orvanectl mail: the mail client's address book (a vCard file or folder, a Thunderbird book or
// profile, or the user's default Thunderbird profile) listed, and entries of it imported into
// a device's address book as the desktop's "Outlook" import does, with the command line as the
// picker: --select names the entries, --all takes every one.
#include "AddressBookCli.h"
#include "BookCli.h"
#include "Cli.h"
#include "TextTable.h"

#include "core/UserFiles.h"
#include "core/ldap/Directory.h"
#include "core/mailimport/MailClientImport.h"
#include "mailbook.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace orvanectl {

namespace {

using namespace orvane;

// Lists a mail client's address book and imports chosen entries of it into a device. Both commands
// choose the source with UseMailAddressBookSource, then install a CliPicker through
// PickerInstalled, so the picker's callback stands in for the selection dialog. Listing goes
// through the directory calls and copies what the picker saw, picking nothing. An import lets
// MailClientImport collect the picks, turns its plan into the summary that the shared report code
// takes, and then either prints a dry run or commits. The picker has to be installed before the
// directory is opened or the import collects, and has to stay until that work is over.
struct Contact {
    std::string name, email, book;
};

// The command line as the address-selection dialog: it sees every entry and picks those whose
// name is one of the names given (every entry of that name, in the book's order), or all.
struct CliPicker {
    // Compared exactly, case included. Only read when neither listOnly nor all is set.
    std::vector<std::string> names;
    bool all = false;
    bool listOnly = false;  // picks nothing: the entries are only listed
    std::vector<Contact> seen;
    // Filled by pick() and read by runImport after collect() to name each missing entry in the
    // error output.
    std::vector<std::string> unknown;  // names no entry has: the picker cancels

    // Returns the number of indexes written to picks, 0 for none, or -1 to cancel. The context is
    // the CliPicker that PickerInstalled registered. Picks follow the order of the names given:
    // with a book of A, B, A and the names B, A, B, the result is 1, 0, 2.
    static int pick(void* context, uintptr_t, const MAILBOOK_Contact* contacts, int count, int* picks, int capacity) {
        auto* self = static_cast<CliPicker*>(context);
        self->seen.clear();
        // The strings are copied because the contacts belong to the caller, while seen is read
        // after the call. A null field becomes an empty string, since a std::string cannot be
        // built from a null pointer.
        for (int i = 0; i < count; ++i)
            self->seen.push_back({contacts[i].name ? contacts[i].name : "", contacts[i].email ? contacts[i].email : "",
                                  contacts[i].book ? contacts[i].book : ""});
        // Comes after seen is filled, because a listing needs the entries though it picks none.
        if (self->listOnly)
            return 0;
        std::vector<int> chosen;
        if (self->all) {
            for (int i = 0; i < count; ++i)
                chosen.push_back(i);
        } else {
            // Indexes already chosen, so that a name given twice does not pick its entries twice.
            std::set<int> taken;
            for (const std::string& name : self->names) {
                bool found = false;
                for (int i = 0; i < count; ++i)
                    if (self->seen[size_t(i)].name == name) {
                        found = true;
                        if (taken.insert(i).second)
                            chosen.push_back(i);
                    }
                if (!found)
                    self->unknown.push_back(name);
            }
            // One unknown name cancels the whole selection, even when others matched. The loop has
            // run to its end by now, so the user learns of every unknown name in one go.
            if (!self->unknown.empty())
                return -1;
        }
        // Never writes past the caller's array: picks beyond capacity are dropped and the count
        // returned is that of the indexes written.
        int n = 0;
        for (int i : chosen)
            if (n < capacity)
                picks[n++] = i;
        return n;
    }
};

// The picker for the run; taken away again when the command ends.
class PickerInstalled {
public:
    // Registers the picker's address, not a copy, so the picker must outlive this object. Both
    // users declare the picker first, which makes it the later of the two to be destroyed.
    explicit PickerInstalled(CliPicker& picker) { MAILBOOK_SetPicker(&CliPicker::pick, &picker); }
    ~PickerInstalled() { MAILBOOK_SetPicker(nullptr, nullptr); }
    // A copy would take the picker away when it is destroyed, while the first object still counts
    // on it.
    PickerInstalled(const PickerInstalled&) = delete;
    PickerInstalled& operator=(const PickerInstalled&) = delete;
};

// Wording for the printed table; fateKey gives the same fates as fixed keys for JSON. A new fate
// needs a case in both, or it shows as an empty string.
const char* fateText(MailPickedRecord::Fate f) {
    switch (f) {
    case MailPickedRecord::Appended: return "added";
    case MailPickedRecord::NoAddress: return "no e-mail address";
    case MailPickedRecord::SameName: return "an e-mail entry of that name is there";
    case MailPickedRecord::SameAddress: return "an e-mail entry of that address is there";
    }
    return "";
}

const char* fateKey(MailPickedRecord::Fate f) {
    switch (f) {
    case MailPickedRecord::Appended: return "added";
    case MailPickedRecord::NoAddress: return "noAddress";
    case MailPickedRecord::SameName: return "sameName";
    case MailPickedRecord::SameAddress: return "sameAddress";
    }
    return "";
}

// Holds every picked record, also those not added, with the fate telling them apart.
nlohmann::json picksJson(const MailImportPlan& plan) {
    auto out = nlohmann::json::array();
    for (const MailPickedRecord& r : plan.records)
        out.push_back({{"name", r.name}, {"email", r.email}, {"description", r.description}, {"fate", fateKey(r.fate)}});
    return out;
}

void printPicks(const MailImportPlan& plan) {
    std::printf("%-28s  %-36s  %s\n", "PICKED", "E-MAIL", "");
    for (const MailPickedRecord& r : plan.records)
        std::printf("%s  %s  %s\n", Cell(shownText(r.name), 28).c_str(),
                    Cell(r.email.empty() ? "-" : shownText(r.email), 36).c_str(),
                    fateText(r.fate));
    std::printf("\n");
}

// A source given that is a FIFO, a device or a socket is refused at once: the address book
// is a file or a folder.
bool sourceUsable(Context& ctx, const std::string& source) {
    if (const std::optional<std::string> problem = InputFileProblem(source, true)) {
        fail(ctx, "--source: " + source + " " + *problem);
        return false;
    }
    return true;
}

// The book's entries as the same picker would see them.
bool listContacts(Context& ctx, const std::string& source, std::vector<Contact>& out) {
    // An empty source is not checked, as it stands for the configured or default address book.
    if (!source.empty() && !sourceUsable(ctx, source))
        return false;
    UseMailAddressBookSource(settings(ctx), source);
    CliPicker picker;
    picker.listOnly = true;
    PickerInstalled installed(picker);
    const DirectoryCalls& calls = LookupDirectory();
    if (!calls.init(nullptr, nullptr, nullptr, 0, 0)) {
        const uint32_t code = calls.lastError();
        fail(ctx, strings().text(MailInitFailureMessage(code)) + " (no address book was found: give --source)");
        return false;
    }
    // One attribute is enough for the query, because the listing is taken from what the picker saw
    // and not from the query's rows.
    const char* names[] = {"cn"};
    // The picker picks nothing, so a "no data" error is the expected outcome here and not a
    // failure.
    if (!calls.query(nullptr, names, 1, nullptr, 0) && calls.lastError() != DIRECTORY_ERROR_NO_DATA) {
        char code[16];
        // The code is put into text before uninit(), so the message does not depend on the error
        // outliving the session.
        std::snprintf(code, sizeof code, "0x%x", calls.lastError());
        fail(ctx, strings().text(MSG_QUERY_DATA_FAILED) + " (the address book cannot be read: " + code + ")");
        calls.uninit();
        return false;
    }
    calls.release();
    calls.uninit();
    // Reached only on success; on a failure out stays as the caller passed it.
    out = picker.seen;
    return true;
}

struct ListArgs {
    std::string source;
};

struct ImportArgs {
    std::string ip, source;
    std::vector<std::string> names;
    bool all = false, dryRun = false;
};

void runImport(Context& ctx, const ImportArgs& a) {
    if (!a.source.empty() && !sourceUsable(ctx, a.source))
        return;
    UseMailAddressBookSource(settings(ctx), a.source);
    CliPicker picker;
    picker.names = a.names;
    picker.all = a.all;
    PickerInstalled installed(picker);
    BookRun run(ctx);
    MailClientImport import(a.ip, run.services());
    const MailImportStage stage = import.collect();
    if (stage != MailImportStage::Collected) {
        // Other stages than InitFailed get no message here; a selection cancelled over unknown
        // names is explained by the loop below.
        if (stage == MailImportStage::InitFailed) {
            if (a.source.empty())
                fail(ctx, "no mail address book was found: give --source PATH");
            else
                fail(ctx, a.source + " is no address book this program reads");
        }
        for (const std::string& name : picker.unknown)
            fail(ctx, "the address book has no entry named \"" + name + "\" (see orvanectl mail list)");
        if (ctx.json)
            printJson({{"ip", a.ip}, {"written", false}, {"unknownNames", picker.unknown}});
        ctx.exitCode = kExitFailure;
        return;
    }
    const MailImportPlan plan = import.plan();
    // The import's plan is recast as the summary type that printDryRun and reportWrite take.
    AddressBookImportPlan summary;
    summary.merge.entriesAppended = plan.entriesAppended;
    summary.write = plan.write;
    summary.book = plan.book;
    summary.chosenEntries = plan.entriesAppended;
    // The book to write already contains the new entries, so they are subtracted to get what the
    // device had: 12 to write with 3 new gives 9. The fields above are set first because
    // newEntries() is asked of this same summary.
    summary.deviceEntries = plan.write.entries - summary.newEntries();
    summary.deviceGroups = plan.write.groups - summary.newGroups();
    const nlohmann::json extra{{"picked", picksJson(plan)}};
    if (!ctx.json)
        printPicks(plan);
    // Returns before commit(), which is what keeps a dry run from writing.
    if (a.dryRun) {
        // The warnings of the counters come before the clean-up, as in the write.
        if (plan.warnEntries)
            run.services().show(MSG_EMAIL_SIZE_EXCEEDS, MessageIcon::Warning);
        if (plan.warnGroups)
            run.services().show(MSG_GROUP_SIZE_EXCEEDS, MessageIcon::Warning);
        printDryRun(ctx, a.ip, summary, false, run.services(), extra);
        return;
    }
    const PutAddressBookResult put = import.commit();
    reportWrite(ctx, a.ip, summary, put, extra);
}

}  // namespace

void addMailCommands(CLI::App& app, Context& ctx) {
    auto* mail = app.add_subcommand("mail", "The mail client's address book: list it, import entries into a device");
    mail->require_subcommand(1);
    const std::string sourceHelp =
        "The address book: a .vcf file or a folder of them, a Thunderbird .sqlite book or profile folder (default: "
        "the setting, else the default Thunderbird profile)";

    // The options store into these fields during the parse, after this function has returned. The
    // callback's copy of the pointer keeps them alive until then.
    auto l = std::make_shared<ListArgs>();
    auto* list = mail->add_subcommand("list", "List the entries of the address book with the address an import takes");
    list->add_option("--source", l->source, sourceHelp);
    list->callback([&ctx, l] {
        std::vector<Contact> contacts;
        if (!listContacts(ctx, l->source, contacts))
            return;
        if (ctx.json) {
            auto doc = nlohmann::json::array();
            for (const Contact& c : contacts)
                doc.push_back({{"name", c.name}, {"email", c.email}, {"book", c.book}});
            printJson(doc);
            return;
        }
        std::printf("%-36s  %-36s  %s\n", "NAME", "E-MAIL", "BOOK");
        for (const Contact& c : contacts)
            std::printf("%s  %s  %s\n", Cell(shownText(c.name), 36).c_str(),
                        Cell(c.email.empty() ? "-" : shownText(c.email), 36).c_str(), shownText(c.book).c_str());
    });

    auto a = std::make_shared<ImportArgs>();
    auto* import = mail->add_subcommand(
        "import", "Add entries of the address book to the device's address book as e-mail entries (unless one of "
                  "the same name or address is there), then write it back");
    import->add_option("IP", a->ip, "Device address")->required()->check(ipv4Address());
    import->add_option("--source", a->source, sourceHelp);
    auto* select = import->add_option("--select", a->names, "The entries to import, by their exact names")
                       ->expected(1, -1)
                       ->check(nonEmptyName());
    auto* all = import->add_flag("--all", a->all, "Import every entry of the address book");
    // Giving both is refused by the parser, so the callback only has to deal with neither being
    // given.
    select->excludes(all);
    addDryRunFlag(import, a->dryRun);
    import->callback([&ctx, a, select, all] {
        // Checked here because the parser is told that the two exclude each other, not that one of
        // them is required.
        if (!select->count() && !all->count()) {
            fail(ctx, "give --select NAME... or --all");
            ctx.exitCode = kExitUsage;
            return;
        }
        runImport(ctx, *a);
    });
}

}  // namespace orvanectl
