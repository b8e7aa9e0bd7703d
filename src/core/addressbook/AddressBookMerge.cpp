#include "core/addressbook/AddressBookMerge.h"

#include "core/BookFiles.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string_view>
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

}  // namespace

AddressMergeResult MergeAddressBook(const std::vector<AddressBookRow>& incoming, const std::vector<size_t>& selected,
                                    AddressBookTable& target, bool checkGroupNames) {
    AddressMergeResult result;
    // The largest ID of the table "at that moment": what it was, and every ID given since.
    int largest = target.largestId();
    int nextGroupId = int(target.groupCount()) + 1;
    size_t growth = 0;
    for (size_t index : selected)
        if (index < incoming.size())
            growth += 1 + size_t(incoming[index].isGroup() ? incoming[index].memberCount() : 0);
    target.rows.reserve(target.rows.size() + growth);
    auto appendEntry = [&](const AddressBookRow& from) {
        const int id = largest == INT_MAX ? largest : largest + 1;
        largest = id;
        target.rows.push_back(copyEntry(from, id));
        ++result.entriesAppended;
        return target.rows.back()[COLUMN_ID];
    };

    // The first e-mail row of each ID among all incoming rows, for the members of groups.
    std::unordered_map<std::string_view, size_t> emailById;
    for (size_t i = 0; i < incoming.size(); ++i)
        if (incoming[i].isEmail())
            emailById.emplace(incoming[i][COLUMN_ID], i);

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
            auto found = emailById.find(member);
            if (found != emailById.end())
                noted.push_back(appendEntry(incoming[found->second]));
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

namespace {

// What makes two entries the same: name, address, type and local-user value. The key points
// into the row's cells, which stay in place while the keys are in use.
struct EntryKey {
    const std::string* cell[4];
    bool operator==(const EntryKey& o) const {
        for (int i = 0; i < 4; ++i)
            if (*cell[i] != *o.cell[i])
                return false;
        return true;
    }
};

struct EntryKeyHash {
    size_t operator()(const EntryKey& k) const {
        size_t h = 0;
        for (const std::string* c : k.cell)
            h = h * 1000003u ^ std::hash<std::string>()(*c);
        return h;
    }
};

EntryKey entryKey(const AddressBookRow& r) {
    return {{&r[COLUMN_NAME], &r[COLUMN_ADDR], &r[COLUMN_TYPE], &r[COLUMN_LOCALUSER]}};
}

// Drops the marked rows, keeping the order of the others.
void dropMarked(std::vector<AddressBookRow>& rows, const std::vector<bool>& drop) {
    size_t to = 0;
    for (size_t from = 0; from < rows.size(); ++from)
        if (!drop[from]) {
            if (to != from)
                rows[to] = std::move(rows[from]);
            ++to;
        }
    rows.resize(to);
}

}  // namespace

// Every entry that an earlier entry equals goes, and group members that named it name the
// first of its equals; one pass with the entries seen so far by their key.
int RemoveDuplicateEntries(AddressBookTable& table) {
    std::vector<AddressBookRow>& rows = table.rows;
    std::unordered_map<EntryKey, size_t, EntryKeyHash> first;
    first.reserve(rows.size());
    std::unordered_map<std::string, std::string> replacement;  // a removed entry's ID -> the kept entry's ID
    std::vector<bool> drop(rows.size(), false);
    int removed = 0;
    for (size_t j = 0; j < rows.size(); ++j) {
        if (!rows[j].isEntry())
            continue;
        auto [at, isNew] = first.emplace(entryKey(rows[j]), j);
        if (isNew)
            continue;
        drop[j] = true;
        ++removed;
        replacement.emplace(rows[j][COLUMN_ID], rows[at->second][COLUMN_ID]);
    }
    if (removed == 0)
        return 0;
    for (AddressBookRow& g : rows) {
        if (!g.isGroup())
            continue;
        const int n = g.memberCount();
        for (int m = 0; m < n; ++m) {
            auto it = replacement.find(g[COLUMN_MEMBER_FIRST + m]);
            if (it != replacement.end())
                g[COLUMN_MEMBER_FIRST + m] = it->second;
        }
    }
    dropMarked(rows, drop);
    return removed;
}

int RemoveDuplicateGroups(AddressBookTable& table) {
    std::vector<AddressBookRow>& rows = table.rows;
    std::vector<size_t> groups;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].isGroup())
            groups.push_back(i);
    std::vector<bool> drop(rows.size(), false);
    int removed = 0;
    for (size_t a = 0; a < groups.size(); ++a) {
        const AddressBookRow& r = rows[groups[a]];
        if (drop[groups[a]])
            continue;
        const std::vector<std::string> members = r.members();
        for (size_t b = a + 1; b < groups.size(); ++b) {
            const AddressBookRow& later = rows[groups[b]];
            if (drop[groups[b]] || later[COLUMN_NAME] != r[COLUMN_NAME])
                continue;
            const std::vector<std::string> others = later.members();
            const bool holdsAll = std::all_of(members.begin(), members.end(), [&](const std::string& m) {
                return std::find(others.begin(), others.end(), m) != others.end();
            });
            if (holdsAll) {
                drop[groups[b]] = true;
                ++removed;
            }
        }
    }
    if (removed)
        dropMarked(rows, drop);
    return removed;
}

int RenumberAddressBook(AddressBookTable& table) {
    int changed = 0;
    // Old ID to new ID; with two entries of one ID (a book that was never ours) the first wins.
    std::unordered_map<int, int> newIds;
    newIds.reserve(table.rows.size());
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

AddressBookWritePlan PrepareAddressBookWrite(AddressBookTable& table, Sleeper* sleeper, bool pauseBeforeConnecting,
                                             bool sortForDevice) {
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
    if (plan.writable() && sortForDevice)
        SortAddressBookForDevice(table);
    return plan;
}

}  // namespace orvane
