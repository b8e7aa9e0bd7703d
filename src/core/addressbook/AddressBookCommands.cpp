/*
 * Merges chosen rows, from a CSV file or from another device, into a device's address book, and
 * exports a book to CSV. Both imports run in the same order: open reads the device's book and the
 * rows, plan tries the merge on a copy so that its effect can be described, and commit merges into
 * the held book and hands it to PutAddressBook. The selected numbers are indexes into the rows
 * that open gathered, so they hold only until the next open.
 */
#include "core/addressbook/AddressBookCommands.h"

#include "core/session/BookServices.h"

#include <utility>

namespace orvane {

namespace {

AddressBookImportPlan planMerge(const std::vector<AddressBookRow>& rows, const std::vector<size_t>& selected,
                                const AddressBookTable& book, bool checkGroupNames) {
    AddressBookImportPlan plan;
    // Numbers beyond the rows are passed over in these counts. The rest are split into groups and
    // single entries as the user chose them, before the merge adds or drops anything.
    for (size_t i : selected)
        if (i < rows.size())
            ++(rows[i].isGroup() ? plan.chosenGroups : plan.chosenEntries);
    plan.deviceEntries = static_cast<int>(book.entryCount());
    plan.deviceGroups = static_cast<int>(book.groupCount());
    // The merge and the preparation for the write work on this copy. The caller's book stays as
    // read, so another selection can be planned from the same start.
    plan.book = book;
    plan.merge = MergeAddressBook(rows, selected, plan.book, checkGroupNames);
    plan.write = PrepareAddressBookWrite(plan.book);
    return plan;
}

std::string entries(long long n) { return CountText(n, "entry", "entries"); }
std::string groups(long long n) { return CountText(n, "group", "groups"); }

}  // namespace

// Gives three lines in a fixed order: what was chosen, what would be added, and the size of the
// book before and after, or the limits it would break.
std::vector<std::string> DescribeAddressBookPlan(const AddressBookImportPlan& plan) {
    std::vector<std::string> lines;
    const long long skipped = static_cast<long long>(plan.merge.skippedGroups.size());
    std::string chosen = "Chosen: " + entries(plan.chosenEntries) + " and " + groups(plan.chosenGroups);
    if (skipped > 0) {
        std::string names;
        // The first name opens with a quote alone and later ones with a comma before it, which
        // gives "A", "B".
        for (const std::string& name : plan.merge.skippedGroups)
            names += (names.empty() ? "\"" : ", \"") + name + "\"";
        chosen += "; not taken: " + groups(skipped) + " whose name the device has already (" + names + ")";
    }
    lines.push_back(chosen);
    // Entries appended beyond those chosen came in as members of groups: 5 appended for 2 chosen
    // entries means 3 members. At zero or below, the remark is left out.
    const int members = plan.merge.entriesAppended - plan.chosenEntries;
    std::string added = "New on the device: " + entries(plan.newEntries()) + " and " + groups(plan.newGroups());
    if (members > 0)
        added += " (the groups bring " + entries(members) + " along as members)";
    if (plan.write.entryDuplicatesRemoved + plan.write.groupDuplicatesRemoved > 0)
        added += "; left out, being there already: " + entries(plan.write.entryDuplicatesRemoved) + " and " +
                 groups(plan.write.groupDuplicatesRemoved);
    if (plan.write.renumbered > 0)
        added += "; renumbered: " + CountText(plan.write.renumbered, "row", "rows");
    lines.push_back(added);
    const std::string now = entries(plan.deviceEntries) + " and " + groups(plan.deviceGroups);
    // The counts in plan.write are those of the prepared book. When it is not writable they say
    // how large it would have been, and the device's present counts are given as the ones that
    // stay.
    if (plan.write.writable())
        lines.push_back("The device's book: " + now + " now, " + entries(plan.write.entries) + " and " +
                        groups(plan.write.groups) + " after the write.");
    else
        lines.push_back("Nothing would be written: the book would hold " + entries(plan.write.entries) + " and " +
                        groups(plan.write.groups) + ", beyond the limits (" + std::to_string(ADDRESS_MAX_ENTRIES) +
                        " and " + std::to_string(ADDRESS_MAX_GROUPS) + "); the device keeps its " + now + ".");
    return lines;
}

ExportOutcome ExportAddressBook(const std::string& ip, const std::string& path, const BookServices& services,
                               AddressBookTable* exported, std::string* incomplete) {
    // A known path is wrapped as a chooser, so both overloads take the same way through the export
    // below.
    return ExportAddressBook(ip, FixedPath(path), services, exported, incomplete);
}

ExportOutcome ExportAddressBook(const std::string& ip, const FilePathChooser& choosePath, const BookServices& services,
                               AddressBookTable* exported, std::string* incomplete) {
    // ExportBook gets the reading and the writing as functions. The reading one captures ip,
    // services and incomplete by reference, so it must not be kept beyond this call.
    return ExportBook(
        choosePath, exported, [&](AddressBookTable& table) { return ReadAddressBook(ip, table, services, true, incomplete); },
        [](const AddressBookTable& table, const std::string& file) { return WriteAddressBookCsv(table, file); },
        MessageIcon::Information, services);
}

AddressBookFileImport::AddressBookFileImport(std::string ip, std::string path, const BookServices& services)
    : m_ip(std::move(ip)), m_path(std::move(path)), m_services(services) {}

// The device is read first; when that fails, the file is not looked at. The counters start from
// the counts of the book just read.
bool AddressBookFileImport::open() {
    if (!ReadAddressBook(m_ip, m_book, m_services))
        return false;
    m_counters = AddressBookFileCounters::afterRead(m_book.entryCount(), m_book.groupCount());
    const FileResult read = ReadAddressBookCsv(m_path, m_rows);
    if (!read.ok()) {
        // Rows taken in before the failure are dropped, so that a later plan or commit cannot
        // merge part of a file.
        m_rows.clear();
        m_services.showText(read.messageId, read.textWithDetail(m_services.texts()), MessageIcon::Information);
        return false;
    }
    return true;
}

// Group names are checked here as in commit; the two must pass the same flag, or the plan would
// describe another merge than the one carried out.
AddressBookImportPlan AddressBookFileImport::plan(const std::vector<size_t>& selected) const {
    return planMerge(m_rows, selected, m_book, true);
}

PutAddressBookResult AddressBookFileImport::commit(const std::vector<size_t>& selected) {
    // Copied before the merge, which changes m_book: PutAddressBook gets the book as it was read
    // beside the merged one.
    const AddressBookTable asRead = m_book;
    const AddressMergeResult merged = MergeAddressBook(m_rows, selected, m_book, true);
    // Each group left out for its name gets a warning of its own, shown before the write begins.
    for (const std::string& name : merged.skippedGroups)
        m_services.show(MSG_GROUP_NAME_EXISTS, MessageIcon::Warning, MessageButtons::Ok, {name});
    m_counters.addAppended(merged.entriesAppended, merged.groupsAppended);
    PutAddressBookResult result =
        PutAddressBook(m_book, m_ip, true, m_services, true, &asRead, backup_op::ADDRESS_BOOK_IMPORT);
    // The pause follows a failed write as well as a successful one, before the result is handed
    // back.
    m_services.pause(3);
    return result;
}

AddressBookDeviceCopy::AddressBookDeviceCopy(std::string sourceIp, std::string targetIp,
                                             DeviceImportCounters& counters, const BookServices& services)
    : m_source(std::move(sourceIp)), m_targetIp(std::move(targetIp)), m_counters(counters), m_services(services) {}

bool AddressBookDeviceCopy::open() {
    ReadAddressBookCounts(m_targetIp, m_counters, m_services);
    // Kept apart from the counters so that commit can work out the new total from the count before
    // the copy.
    m_entryCountAtStart = m_counters.m_nEntryCount;
    AddressBookTable source;
    if (!ReadAddressBook(m_source, source, m_services, false))
        return false;
    // The rows are copied because source ends with this call. Their list order is the one that the
    // selected numbers refer to.
    m_rows.clear();
    for (const AddressBookRow* r : AddressBookListOrder(source))
        m_rows.push_back(*r);
    // The target's book is read last, after the source has been read successfully; it is the one
    // that plan copies and commit changes.
    return ReadAddressBook(m_targetIp, m_targetBook, m_services, false);
}

// Unlike the file import, the copy between devices merges without the check of group names, here
// and in commit alike.
AddressBookImportPlan AddressBookDeviceCopy::plan(const std::vector<size_t>& selected) const {
    return planMerge(m_rows, selected, m_targetBook, false);
}

PutAddressBookResult AddressBookDeviceCopy::commit(const std::vector<size_t>& selected) {
    const AddressBookTable asRead = m_targetBook;
    const AddressMergeResult merged = MergeAddressBook(m_rows, selected, m_targetBook, false);
    PutAddressBookResult result =
        PutAddressBook(m_targetBook, m_targetIp, false, m_services, true, &asRead, backup_op::ADDRESS_BOOK_COPY);
    m_services.pause(3);
    // The total is set from the count at the start, not added to the current one: 40 at the start
    // and 5 appended give 45. An empty selection leaves the counter alone.
    if (!selected.empty())
        m_counters.m_nEntryCount = m_entryCountAtStart + merged.entriesAppended;
    return result;
}

// Judges the counters as they stand, so it belongs after commit, which brings the entry count up
// to date.
void AddressBookDeviceCopy::finish() const { WarnAddressBookLimits(m_counters, *m_services.prompter, m_services.texts()); }

}  // namespace orvane
