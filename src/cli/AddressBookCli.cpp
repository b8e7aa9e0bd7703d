#include "AddressBookCli.h"
#include "TextTable.h"

#include "BookCli.h"

#include <cstdio>

namespace orvanectl {

using namespace orvane;

std::string entries(long long n) { return counted(n, "entry", "entries"); }
std::string groups(long long n) { return counted(n, "group", "groups"); }

namespace {

// Member numbers and the local user are stored as text and go out through ReadDecimal.
nlohmann::json rowJson(const AddressBookRow& r) {
    nlohmann::json members = nlohmann::json::array();
    for (const std::string& m : r.members())
        members.push_back(ReadDecimal(m));
    nlohmann::json o{{"name", r[COLUMN_NAME]},      {"address", r[COLUMN_ADDR]},   {"description", r[COLUMN_DESCRIP]},
                     {"type", r[COLUMN_TYPE]},      {"id", r.id()},                {"protocol", r[COLUMN_PROTOCOL]},
                     {"localUser", nullptr},        {"members", members}};
    // Groups keep the null set above, so the key is present in each row whatever its type.
    if (r.isEntry())
        o["localUser"] = ReadDecimal(r[COLUMN_LOCALUSER]);
    return o;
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
            {"writable", plan.write.writable()},
            {"chosen", {{"entries", plan.chosenEntries}, {"groups", plan.chosenGroups}}},
            {"before", {{"entries", plan.deviceEntries}, {"groups", plan.deviceGroups}}},
            {"new", {{"entries", plan.newEntries()}, {"groups", plan.newGroups()}}}};
}

// The appended rows and the duplicates (the first two lines of the plan's description).
void printPlanSummary(Context& ctx, const AddressBookImportPlan& plan) {
    const std::vector<std::string> lines = DescribeAddressBookPlan(plan);
    for (size_t i = 0; i < 2 && i < lines.size(); ++i)
        print(ctx, "%s\n", shownText(lines[i]).c_str());
}

}  // namespace

nlohmann::json rowsJson(const std::vector<const AddressBookRow*>& rows) {
    // Started as an array so that an empty list prints as [] and not as null.
    nlohmann::json out = nlohmann::json::array();
    for (const AddressBookRow* r : rows)
        out.push_back(rowJson(*r));
    return out;
}

// The pointers lead into the caller's vector and hold only while it lives and is not resized.
std::vector<const AddressBookRow*> pointers(const std::vector<AddressBookRow>& rows) {
    std::vector<const AddressBookRow*> out;
    for (const AddressBookRow& r : rows)
        out.push_back(&r);
    return out;
}

std::vector<const AddressBookRow*> pointers(const AddressBookTable& t) { return pointers(t.rows); }

void printRows(Context& ctx, const std::vector<const AddressBookRow*>& rows, bool numbered) {
    if (numbered)
        print(ctx, "%4s  ", "ROW");
    print(ctx, "%-4s  %4s  %s  %s  %s  %5s  %s\n", "TYPE", "ID", Cell("NAME", 16).c_str(),
          Cell("E-MAIL/FAX", 32).c_str(), Cell("DESCRIPTION", 19).c_str(), "LOCAL", "MEMBERS");
    size_t n = 0;
    for (const AddressBookRow* r : rows) {
        if (numbered)
            print(ctx, "%4zu  ", ++n);
        std::string members;
        for (const std::string& m : r->members())
            members += (members.empty() ? "" : ",") + m;
        print(ctx, "%s  %4s  %s  %s  %s  %5s  %s\n", Cell(shownText((*r)[COLUMN_TYPE]), 4).c_str(),
              shownText((*r)[COLUMN_ID]).c_str(), Cell(shownText((*r)[COLUMN_NAME]), 16).c_str(),
              Cell(shownText((*r)[COLUMN_ADDR]), 32).c_str(), Cell(shownText((*r)[COLUMN_DESCRIP]), 19).c_str(),
              shownText((*r)[COLUMN_LOCALUSER]).c_str(), shownText(members).c_str());
    }
}

void printDryRun(Context& ctx, const std::string& ip, const AddressBookImportPlan& plan, bool checkedGroupNames,
                 const BookServices& s, const nlohmann::json& extra) {
    // The groups not taken are named in the plan's first line: the real run's message for each
    // ("Group name ... already exists") would read as a failure of the dry run, which goes on.
    // A limit stops the real run: the dry run fails with its message and exit code.
    if (plan.write.tooManyGroups)
        s.show(MSG_GROUP_SIZE_EXCEEDS, MessageIcon::Error);
    if (plan.write.tooManyEntries)
        s.show(MSG_EMAIL_SIZE_EXCEEDS, MessageIcon::Error);
    if (ctx.json) {
        nlohmann::json doc = planJson(plan);
        doc["ip"] = ip;
        doc["dryRun"] = true;
        doc["rows"] = plan.write.writable() ? rowsJson(pointers(plan.book)) : nlohmann::json::array();
        doc.update(extra);
        printJson(ctx, doc);
    } else {
        print(ctx, "Dry run: nothing is written to %s.\n", ip.c_str());
        for (const std::string& line : DescribeAddressBookPlan(plan))
            print(ctx, "%s\n", shownText(line).c_str());
        if (plan.write.writable())
            printRows(ctx, pointers(plan.book), false);
    }
    ctx.summary = plan.write.writable() ? "dry run: would write " + entries(plan.write.entries) + " and " +
                                              groups(plan.write.groups)
                                        : "dry run: nothing would be written (beyond the limits)";
    ctx.exitCode = plan.write.writable() ? kExitOk : kExitFailure;
}

// put.completed decides everything here. An incomplete write still gives a JSON document, with
// "written" false and no "page", while the text form prints nothing and only the exit code tells.
void reportWrite(Context& ctx, const std::string& ip, const AddressBookImportPlan& plan,
                 const PutAddressBookResult& put, const nlohmann::json& extra) {
    if (ctx.json) {
        nlohmann::json doc = planJson(plan);
        doc["ip"] = ip;
        doc["dryRun"] = false;
        doc["written"] = put.completed;
        if (put.completed)
            doc["page"] = devicePage(ip, ADDRESS_BOOK_PAGE);
        doc.update(extra);
        printJson(ctx, doc);
    } else if (put.completed) {
        printPlanSummary(ctx, plan);
        // These totals come from the result of the write itself, not from the plan made before it.
        print(ctx, "Written to %s: %s and %s.\n", ip.c_str(), entries(put.plan.entries).c_str(),
              groups(put.plan.groups).c_str());
    }
    if (put.completed) {
        // Prints in the text form only; the JSON document already carries the page.
        printDevicePage(ctx, ip, ADDRESS_BOOK_PAGE);
        ctx.summary = "written: " + entries(put.plan.entries) + " and " + groups(put.plan.groups);
    }
    // Assigned in both cases, so it overwrites any exit code set earlier in the run.
    ctx.exitCode = put.completed ? kExitOk : kExitFailure;
}

}  // namespace orvanectl
