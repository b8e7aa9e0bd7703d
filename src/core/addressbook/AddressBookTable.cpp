/*
 * Keeps address-book rows as text cells and provides the lookups, counts and sort over them. Nine
 * fixed cells sit in an array and the member cells in a vector that grows on demand, so both index
 * operators split the column number at COLUMN_MEMBER_FIRST. Kind, ID and member count are worked
 * out from the cell text at each call, with no cached copy to keep in step. The table functions
 * build on these row methods.
 */
#include "core/addressbook/AddressBookTable.h"

#include "core/BookFiles.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace orvane {

const char* AddressColumnKey(int column) {
    // The titles stand in the order of the AddressColumn values, which index this array directly.
    static const char* const keys[] = {"COLUMN_NAME", "COLUMN_ADDR",     "COLUMN_DESCRIP",
                                       "COLUMN_PASSWD", "COLUMN_TYPE",   "COLUMN_ID",
                                       "COLUMN_PROTOCOL", "COLUMN_LOCALUSER", "COLUMN_USERNUMBER"};
    return column >= 0 && column < COLUMN_MEMBER_FIRST ? keys[column] : "";
}

std::string& AddressBookRow::operator[](int column) {
    if (column < COLUMN_MEMBER_FIRST)
        return m_fields[size_t(column)];
    const size_t m = size_t(column - COLUMN_MEMBER_FIRST);
    // Using column 11 on a row without members grows the list to three cells. Growth can move the
    // strings, so a reference to one member cell may not outlive access to a higher column.
    if (m >= m_members.size())
        m_members.resize(m + 1);
    return m_members[m];
}

const std::string& AddressBookRow::operator[](int column) const {
    static const std::string empty;
    if (column < COLUMN_MEMBER_FIRST)
        return m_fields[size_t(column)];
    const size_t m = size_t(column - COLUMN_MEMBER_FIRST);
    return m < m_members.size() ? m_members[m] : empty;
}

bool AddressBookRow::operator==(const AddressBookRow& other) const {
    if (m_fields != other.m_fields)
        return false;
    // Through the const operator a cell never written equals one written as empty, so rows whose
    // member lists differ only in stored length still match.
    for (int c = COLUMN_MEMBER_FIRST; c < ADDRESS_COLUMN_COUNT; ++c)
        if ((*this)[c] != other[c])
            return false;
    return true;
}

AddressRowKind AddressBookRow::kind() const {
    if (isGroup())
        return AddressRowKind::Group;
    return isEmail() ? AddressRowKind::Email : AddressRowKind::Fax;
}

int AddressBookRow::id() const { return ReadDecimal(m_fields[COLUMN_ID]); }

int AddressBookRow::memberCount() const {
    return std::clamp(ReadDecimal(m_fields[COLUMN_USERNUMBER]), 0, ADDRESS_MAX_MEMBERS);
}

std::vector<std::string> AddressBookRow::members() const {
    // The size comes from the count cell, not from the stored cells: a count of 3 with two cells
    // written gives a third, empty ID.
    std::vector<std::string> out(static_cast<size_t>(memberCount()));
    for (size_t i = 0; i < out.size() && i < m_members.size(); ++i)
        out[i] = m_members[i];
    return out;
}

void AddressBookRow::setMembers(const std::vector<std::string>& ids) {
    // Count and cells are cut to the same length: 60 IDs are stored as a count of 50 and the first
    // 50.
    const size_t n = std::min(ids.size(), size_t(ADDRESS_MAX_MEMBERS));
    m_fields[COLUMN_USERNUMBER] = std::to_string(n);
    m_members.assign(ids.begin(), ids.begin() + std::ptrdiff_t(n));
}

size_t AddressBookTable::entryCount() const {
    return size_t(std::count_if(rows.begin(), rows.end(), [](const AddressBookRow& r) { return r.isEntry(); }));
}

size_t AddressBookTable::groupCount() const { return rows.size() - entryCount(); }

int AddressBookTable::largestId() const {
    int largest = 0;
    for (const AddressBookRow& r : rows)
        largest = std::max(largest, r.id());
    return largest;
}

const AddressBookRow* AddressBookTable::findGroup(const std::string& name) const {
    // The result points into rows and holds only until that vector is changed.
    for (const AddressBookRow& r : rows)
        if (r.isGroup() && r[COLUMN_NAME] == name)
            return &r;
    return nullptr;
}

AddressBookRow NewEmailEntry(const std::string& name, const std::string& address, const std::string& description,
                             int id) {
    AddressBookRow row;
    row[COLUMN_NAME] = name;
    row[COLUMN_ADDR] = address;
    row[COLUMN_DESCRIP] = description;
    row[COLUMN_TYPE] = "E";
    row[COLUMN_ID] = std::to_string(id);
    row[COLUMN_PROTOCOL] = "e";
    row[COLUMN_LOCALUSER] = "0";
    return row;
}

std::vector<const AddressBookRow*> AddressBookListOrder(const AddressBookTable& table) {
    std::vector<const AddressBookRow*> out;
    out.reserve(table.rows.size());
    for (const AddressBookRow& r : table.rows)
        if (r.isGroup())
            out.push_back(&r);
    for (const AddressBookRow& r : table.rows)
        if (r.isEntry())
            out.push_back(&r);
    return out;
}

namespace {

// The quicksort runs over the rows' positions and compares their keys; the rows themselves
// move once, at the end, rather than 59 cells at every exchange.
void quickSort(std::vector<size_t>& order, const std::vector<std::string>& key, bool ascending, int lo, int hi) {
    // The keys are upper case already: a plain byte comparison (as unsigned values) is the
    // comparison after conversion.
    auto compare = [&](size_t row, const std::string& pivot) {
        const int c = key[row].compare(pivot);
        return ascending ? c : -c;
    };
    // Recurse into the smaller part and loop over the larger, so the depth stays logarithmic
    // whatever the keys.
    while (lo < hi) {
        // The reference is to the key text, which stays put while the swaps below change only
        // order.
        const std::string& pivot = key[order[size_t(lo + (hi - lo) / 2)]];
        int i = lo, j = hi;
        while (i <= j) {
            while (i < hi && compare(order[size_t(i)], pivot) < 0)
                ++i;
            while (j > lo && compare(order[size_t(j)], pivot) > 0)
                --j;
            // Both scans stop on a key equal to the pivot, and the exchange moves both indexes
            // even when they have met, so the loop ends.
            if (i <= j) {
                std::swap(order[size_t(i)], order[size_t(j)]);
                ++i;
                --j;
            }
        }
        // Now lo..j holds nothing that sorts after the pivot and i..hi nothing before it; a place
        // left between them is already final.
        if (j - lo < hi - i) {
            quickSort(order, key, ascending, lo, j);
            lo = i;
        } else {
            quickSort(order, key, ascending, i, hi);
            hi = j;
        }
    }
}

}  // namespace

void SortAddressBookRows(AddressBookTable& table, int column, bool ascending, int first, int last) {
    if (column < 0 || column >= ADDRESS_COLUMN_COUNT || table.rows.empty())
        return;
    const int end = int(table.rows.size()) - 1;
    if (last < 0 || last > end)
        last = end;
    first = std::max(first, 0);
    if (first >= last)
        return;
    std::vector<AddressBookRow>& rows = table.rows;
    // Positions and keys of the range only, counted from its first row.
    const size_t count = size_t(last - first + 1);
    std::vector<size_t> order(count);
    std::vector<std::string> key(count);
    for (size_t i = 0; i < count; ++i) {
        order[i] = i;
        key[i] = UpperCase(rows[size_t(first) + i][column]);
    }
    quickSort(order, key, ascending, 0, int(count) - 1);
    // Place i takes the row now at order[i]: follow each cycle of the permutation once.
    AddressBookRow* base = rows.data() + first;
    for (size_t start = 0; start < count; ++start) {
        if (order[start] == start)
            continue;
        // Holding the first row frees its place, and each later move fills the place just freed.
        // With order {2, 0, 1}, row 0 is held, row 2 goes to place 0, row 1 to place 2, and the
        // held row to place 1. Setting order[at] to at marks a place as done, so the outer loop
        // skips it.
        AddressBookRow held = std::move(base[start]);
        size_t at = start;
        while (order[at] != start) {
            const size_t from = order[at];
            base[at] = std::move(base[from]);
            order[at] = at;
            at = from;
        }
        base[at] = std::move(held);
        order[at] = at;
    }
}

}  // namespace orvane
