#include "core/addressbook/AddressBookMerge.h"

#include "core/BookFiles.h"

#include <algorithm>
#include <climits>
#include <unordered_map>

namespace orvane {

namespace {

// The cells an appended entry takes from its incoming row; the ID is given afresh.
AddressBookRow copyEntry(const AddressBookRow& from, int id) {
    AddressBookRow row;
    for (int c : {COLUMN_NAME, COLUMN_ADDR, COLUMN_DESCRIP, COLUMN_PASSWD, COLUMN_TYPE, COLUMN_PROTOCOL,
                  COLUMN_LOCALUSER})
        row[c] = from[c];
    row[COLUMN_ID] = std::to_string(id);
    return row;
}

bool sameEntry(const AddressBookRow& a, const AddressBookRow& b) {
    return a[COLUMN_NAME] == b[COLUMN_NAME] && a[COLUMN_ADDR] == b[COLUMN_ADDR] && a[COLUMN_TYPE] == b[COLUMN_TYPE] &&
           a[COLUMN_LOCALUSER] == b[COLUMN_LOCALUSER];
}

}  // namespace

AddressMergeResult MergeAddressBook(const std::vector<AddressBookRow>& incoming, const std::vector<size_t>& selected,
                                    AddressBookTable& target, bool checkGroupNames) {
    AddressMergeResult result;
    // The largest ID of the table "at that moment": what it was, and every ID given since.
    int largest = target.largestId();
    int nextGroupId = int(target.groupCount()) + 1;
    auto appendEntry = [&](const AddressBookRow& from) {
        const int id = largest == INT_MAX ? largest : largest + 1;
        largest = id;
        target.rows.push_back(copyEntry(from, id));
        ++result.entriesAppended;
        return target.rows.back()[COLUMN_ID];
    };

    for (size_t index : selected) {
        if (index >= incoming.size())
            continue;
        const AddressBookRow& row = incoming[index];
        if (!row.isGroup()) {
            appendEntry(row);
            continue;
        }
        if (checkGroupNames && target.findGroup(row[COLUMN_NAME])) {
            result.skippedGroups.push_back(row[COLUMN_NAME]);
            continue;
        }
        std::vector<std::string> noted;
        for (const std::string& member : row.members()) {
            auto found = std::find_if(incoming.begin(), incoming.end(), [&](const AddressBookRow& r) {
                return r[COLUMN_TYPE] == "E" && r[COLUMN_ID] == member;
            });
            if (found != incoming.end())
                noted.push_back(appendEntry(*found));
        }
        AddressBookRow group;
        group[COLUMN_NAME] = row[COLUMN_NAME];
        group[COLUMN_DESCRIP] = row[COLUMN_DESCRIP];
        group[COLUMN_TYPE] = "G";
        group[COLUMN_PROTOCOL] = row[COLUMN_PROTOCOL];
        group[COLUMN_ID] = std::to_string(nextGroupId++);
        group.setMembers(noted);
        largest = std::max(largest, group.id());
        target.rows.push_back(std::move(group));
        ++result.groupsAppended;
    }
    return result;
}

int RemoveDuplicateEntries(AddressBookTable& table) {
    std::vector<AddressBookRow>& rows = table.rows;
    int removed = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r].isEntry())
            continue;
        for (size_t j = rows.size() - 1; j > r; --j) {
            if (!rows[j].isEntry() || !sameEntry(rows[r], rows[j]))
                continue;
            const std::string gone = rows[j][COLUMN_ID];
            for (AddressBookRow& g : rows) {
                if (!g.isGroup())
                    continue;
                const int n = g.memberCount();
                for (int m = 0; m < n; ++m)
                    if (g[COLUMN_MEMBER_FIRST + m] == gone)
                        g[COLUMN_MEMBER_FIRST + m] = rows[r][COLUMN_ID];
            }
            rows.erase(rows.begin() + std::ptrdiff_t(j));
            ++removed;
        }
    }
    return removed;
}

int RemoveDuplicateGroups(AddressBookTable& table) {
    std::vector<AddressBookRow>& rows = table.rows;
    int removed = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (!rows[r].isGroup())
            continue;
        const std::vector<std::string> members = rows[r].members();
        for (size_t j = rows.size() - 1; j > r; --j) {
            if (!rows[j].isGroup() || rows[j][COLUMN_NAME] != rows[r][COLUMN_NAME])
                continue;
            const std::vector<std::string> others = rows[j].members();
            const bool holdsAll = std::all_of(members.begin(), members.end(), [&](const std::string& m) {
                return std::find(others.begin(), others.end(), m) != others.end();
            });
            if (holdsAll) {
                rows.erase(rows.begin() + std::ptrdiff_t(j));
                ++removed;
            }
        }
    }
    return removed;
}

int RenumberAddressBook(AddressBookTable& table) {
    int changed = 0;
    // Old ID to new ID; with two entries of one ID (a book that was never ours) the first wins.
    std::unordered_map<int, int> newIds;
    int nextEntry = 1, nextGroup = 1;
    for (AddressBookRow& r : table.rows) {
        const int id = r.isGroup() ? nextGroup++ : nextEntry++;
        if (r.isEntry())
            newIds.emplace(r.id(), id);
        std::string text = std::to_string(id);
        if (r[COLUMN_ID] != text) {
            r[COLUMN_ID] = std::move(text);
            ++changed;
        }
    }
    for (AddressBookRow& g : table.rows) {
        if (!g.isGroup())
            continue;
        std::vector<std::string> members;
        for (const std::string& m : g.members()) {
            auto it = m.empty() ? newIds.end() : newIds.find(ReadDecimal(m));
            if (it != newIds.end())
                members.push_back(std::to_string(it->second));
        }
        g.setMembers(members);
    }
    return changed;
}

void SortAddressBookForDevice(AddressBookTable& table) {
    SortAddressBookRows(table, COLUMN_TYPE, false, 0, -1);
    const int groups = int(table.groupCount());
    int fax = 0;
    for (const AddressBookRow& r : table.rows)
        fax += r.kind() == AddressRowKind::Fax;
    const int all = int(table.rows.size());
    // Ranges given by first and count: an empty range sorts nothing (a last row of -1 would
    // mean the end of the table).
    auto byName = [&](int first, int count) {
        if (count > 1)
            SortAddressBookRows(table, COLUMN_NAME, true, first, first + count - 1);
    };
    byName(0, groups);
    byName(groups, fax);
    byName(groups + fax, all - groups - fax);
}

AddressBookWritePlan PrepareAddressBookWrite(AddressBookTable& table, Sleeper* sleeper, bool pauseBeforeConnecting) {
    AddressBookWritePlan plan;
    plan.entryDuplicatesRemoved = RemoveDuplicateEntries(table);
    plan.groupDuplicatesRemoved = RemoveDuplicateGroups(table);
    if (sleeper && pauseBeforeConnecting)
        sleeper->sleepSeconds(3);
    plan.renumbered = RenumberAddressBook(table);
    if (sleeper)
        sleeper->sleepSeconds(1);
    plan.entries = int(table.entryCount());
    plan.groups = int(table.groupCount());
    plan.tooManyGroups = plan.groups > ADDRESS_MAX_GROUPS;
    plan.tooManyEntries = plan.entries > ADDRESS_MAX_ENTRIES;
    if (plan.writable())
        SortAddressBookForDevice(table);
    return plan;
}

}  // namespace orvane
