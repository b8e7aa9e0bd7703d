#include "core/addressbook/AddressBookTable.h"

#include "core/BookFiles.h"

#include <algorithm>
#include <utility>

namespace orvane {

const char* AddressColumnKey(int column) {
    static const char* const keys[] = {"COLUMN_NAME", "COLUMN_ADDR",     "COLUMN_DESCRIP",
                                       "COLUMN_PASSWD", "COLUMN_TYPE",   "COLUMN_ID",
                                       "COLUMN_PROTOCOL", "COLUMN_LOCALUSER", "COLUMN_USERNUMBER"};
    return column >= 0 && column < COLUMN_MEMBER_FIRST ? keys[column] : "";
}

AddressRowKind AddressBookRow::kind() const {
    if (isGroup())
        return AddressRowKind::Group;
    return isEmail() ? AddressRowKind::Email : AddressRowKind::Fax;
}

int AddressBookRow::id() const { return ReadDecimal(cells[COLUMN_ID]); }

int AddressBookRow::memberCount() const {
    return std::clamp(ReadDecimal(cells[COLUMN_USERNUMBER]), 0, ADDRESS_MAX_MEMBERS);
}

std::vector<std::string> AddressBookRow::members() const {
    const int n = memberCount();
    return std::vector<std::string>(cells.begin() + COLUMN_MEMBER_FIRST, cells.begin() + COLUMN_MEMBER_FIRST + n);
}

void AddressBookRow::setMembers(const std::vector<std::string>& ids) {
    const size_t n = std::min(ids.size(), size_t(ADDRESS_MAX_MEMBERS));
    cells[COLUMN_USERNUMBER] = std::to_string(n);
    for (size_t i = 0; i < size_t(ADDRESS_MAX_MEMBERS); ++i)
        cells[COLUMN_MEMBER_FIRST + i] = i < n ? ids[i] : std::string();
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
    for (const AddressBookRow& r : rows)
        if (r.isGroup() && r[COLUMN_NAME] == name)
            return &r;
    return nullptr;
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

void quickSort(std::vector<AddressBookRow>& rows, int column, bool ascending, int lo, int hi) {
    // Recurse into the smaller part and loop over the larger, so the depth stays logarithmic
    // whatever the keys.
    while (lo < hi) {
        const std::string pivot = rows[size_t(lo + (hi - lo) / 2)][column];
        auto before = [&](const AddressBookRow& r) {
            const int c = CompareUpperCase(r[column], pivot);
            return ascending ? c < 0 : c > 0;
        };
        auto after = [&](const AddressBookRow& r) {
            const int c = CompareUpperCase(r[column], pivot);
            return ascending ? c > 0 : c < 0;
        };
        int i = lo, j = hi;
        while (i <= j) {
            while (i < hi && before(rows[size_t(i)]))
                ++i;
            while (j > lo && after(rows[size_t(j)]))
                --j;
            if (i <= j) {
                if (i != j)
                    std::swap(rows[size_t(i)], rows[size_t(j)]);
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            quickSort(rows, column, ascending, lo, j);
            lo = i;
        } else {
            quickSort(rows, column, ascending, i, hi);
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
    quickSort(table.rows, column, ascending, first, last);
}

}  // namespace orvane
