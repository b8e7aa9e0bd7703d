// Small builders of address-book rows for tests, fuzz seeds and benchmarks.
#pragma once

#include "core/addressbook/AddressBookTable.h"

#include <string>
#include <vector>

namespace bookrows {

// Turns plain arguments into address-book rows and whole tables, so callers need not fill columns
// by hand. deviceBook makes its rows through group and entry, which write IDs as decimal text; a
// group refers to its members by those IDs, not by row position. IDs are taken as given, so
// keeping them unique is up to the caller.
inline orvane::AddressBookRow entry(const std::string& name, const std::string& address, int id,
                                    const std::string& type = "E", const std::string& password = "",
                                    const std::string& description = "", const std::string& localUser = "0") {
    orvane::AddressBookRow r;
    r[orvane::COLUMN_NAME] = name;
    r[orvane::COLUMN_ADDR] = address;
    r[orvane::COLUMN_DESCRIP] = description;
    // A password passed with a type other than "E" is dropped silently.
    r[orvane::COLUMN_PASSWD] = type == "E" ? password : "";
    r[orvane::COLUMN_TYPE] = type;
    r[orvane::COLUMN_ID] = std::to_string(id);
    r[orvane::COLUMN_PROTOCOL] = type == "E" ? "e" : "f";
    r[orvane::COLUMN_LOCALUSER] = localUser;
    return r;
}

// Unlike entry, this assigns no address, password or local-user column.
inline orvane::AddressBookRow group(const std::string& name, int id, const std::vector<int>& members,
                                    const std::string& kind = "e", const std::string& description = "") {
    orvane::AddressBookRow r;
    r[orvane::COLUMN_NAME] = name;
    r[orvane::COLUMN_DESCRIP] = description;
    r[orvane::COLUMN_TYPE] = "G";
    r[orvane::COLUMN_ID] = std::to_string(id);
    r[orvane::COLUMN_PROTOCOL] = kind;
    std::vector<std::string> ids;
    for (int m : members)
        ids.push_back(std::to_string(m));
    r.setMembers(ids);
    return r;
}

// A device's book as read: groups first, then entries; entries named "User<i>" with the
// addresses "user<i>@example.com", IDs 1..entries; each group holds a few of them.
inline orvane::AddressBookTable deviceBook(int entries, int groups, int firstIndex = 1) {
    orvane::AddressBookTable t;
    for (int g = 1; g <= groups; ++g) {
        std::vector<int> members;
        // Stepping by the group count deals entries out in turn, at most five per group: with 12
        // entries and 5 groups, group 2 gets 2, 7 and 12. Groups numbered above the entry count
        // stay empty.
        for (int m = g; m <= entries && members.size() < 5; m += groups)
            members.push_back(m);
        t.rows.push_back(group("Group" + std::to_string(g), g, members));
    }
    for (int i = 1; i <= entries; ++i) {
        // firstIndex shifts names, addresses and passwords but not IDs, so group members still
        // match: firstIndex 101 gives ID 1 the name "User101" and password "pw1".
        const int n = firstIndex + i - 1;
        t.rows.push_back(entry("User" + std::to_string(n), "user" + std::to_string(n) + "@example.com", i, "E",
                               "pw" + std::to_string(n % 100)));
    }
    return t;
}

// Lists the indices 0 to n - 1 in order; all(3) gives 0, 1, 2 and all(0) is empty.
inline std::vector<size_t> all(size_t n) {
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

}  // namespace bookrows
