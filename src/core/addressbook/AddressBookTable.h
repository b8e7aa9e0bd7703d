// The in-memory address book: an ordered list of rows of 59 text cells, shared by the file
// import and export, the copy from another device, the LDAP and the mail-client imports.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace orvane {

// Columns of a row. The first nine carry these keys as their titles; the 50 member columns
// have none.
enum AddressColumn : int {
    COLUMN_NAME = 0,        // entry or group name
    COLUMN_ADDR = 1,        // e-mail address or fax number; empty for a group
    COLUMN_DESCRIP = 2,     // description
    COLUMN_PASSWD = 3,      // e-mail password, plain; empty otherwise
    COLUMN_TYPE = 4,        // "E", "F" or "G"
    COLUMN_ID = 5,          // entry or group ID, decimal
    COLUMN_PROTOCOL = 6,    // "e", "f", or the group kind "m" / "e"
    COLUMN_LOCALUSER = 7,   // local-user value, signed decimal; empty for a group
    COLUMN_USERNUMBER = 8,  // member count of a group, decimal
    COLUMN_MEMBER_FIRST = 9,
};

constexpr int ADDRESS_MEMBER_COLUMNS = 50;
constexpr int ADDRESS_COLUMN_COUNT = COLUMN_MEMBER_FIRST + ADDRESS_MEMBER_COLUMNS;  // 59

// Limits of a device's book.
constexpr int ADDRESS_MAX_ENTRIES = 300;
constexpr int ADDRESS_MAX_GROUPS = 20;
constexpr int ADDRESS_MAX_MEMBERS = 50;

// Widths of the texts on the device; longer texts are cut when records are built.
constexpr size_t ADDRESS_NAME_WIDTH = 16;
constexpr size_t ADDRESS_ADDR_WIDTH = 60;
constexpr size_t ADDRESS_PASSWD_WIDTH = 8;
constexpr size_t ADDRESS_DESCRIP_WIDTH = 19;

// String numbers of the address-book messages.
constexpr unsigned MSG_GET_ADDRESS_BOOK_FAILED = 129;   // "Get Address Book failed"
constexpr unsigned MSG_GROUP_SIZE_EXCEEDS = 61491;      // "Group size exceeds its limit"
constexpr unsigned MSG_EMAIL_SIZE_EXCEEDS = 61492;      // "E-Mail size exceeds its limit"
constexpr unsigned MSG_GROUP_NAME_EXISTS = 61609;       // "Group name "%s" already exists, please rename it."

// The title of a column: its key for the first nine, empty for the member columns.
const char* AddressColumnKey(int column);

enum class AddressRowKind { Group, Email, Fax };

// One row: 59 cells addressed by column. The member cells take room only once written, so
// an entry row stays small.
class AddressBookRow {
public:
    std::string& operator[](int column);
    // A member cell that was never written reads as empty.
    const std::string& operator[](int column) const;

    // The row kind is the type cell: "G" a group, "E" an e-mail entry, anything else a fax entry.
    AddressRowKind kind() const;
    bool isGroup() const { return typeIs('G'); }
    bool isEntry() const { return !isGroup(); }
    bool isEmail() const { return typeIs('E'); }

    // The ID cell read as a decimal number.
    int id() const;
    // The member count cell read as a number, held within 0 to 50.
    int memberCount() const;
    // The first memberCount() member cells.
    std::vector<std::string> members() const;
    // Sets the member count cell and the member cells (at most 50; the rest are cleared).
    void setMembers(const std::vector<std::string>& ids);

    // Every one of the 59 cells equal.
    bool operator==(const AddressBookRow& other) const;
    bool operator!=(const AddressBookRow& other) const { return !(*this == other); }

private:
    bool typeIs(char c) const {
        const std::string& t = m_fields[COLUMN_TYPE];
        return t.size() == 1 && t[0] == c;
    }

    std::array<std::string, COLUMN_MEMBER_FIRST> m_fields;
    std::vector<std::string> m_members;  // member cells 9 onwards, as far as written
};

struct AddressBookTable {
    std::vector<AddressBookRow> rows;

    size_t entryCount() const;
    size_t groupCount() const;
    // The largest value of the ID column over all rows (groups included); 0 for no rows.
    int largestId() const;
    // The first group row with exactly this name, or nullptr.
    const AddressBookRow* findGroup(const std::string& name) const;
};

// An e-mail entry as the directory imports append it: the three texts, type "E", protocol
// "e", local user "0" and the ID given.
AddressBookRow NewEmailEntry(const std::string& name, const std::string& address, const std::string& description,
                             int id);

// The rows of a table in the order a device's book is listed: all groups, then all
// entries, each in table order (the order a table read from a device already has).
std::vector<const AddressBookRow*> AddressBookListOrder(const AddressBookTable& table);

// Sorts rows first..last (last -1: the last row) of the table on one column: cells compared
// after their single-byte letters are turned to upper case. A quicksort around the middle
// row of each range; rows with equal keys end in no defined order.
void SortAddressBookRows(AddressBookTable& table, int column, bool ascending, int first = 0, int last = -1);

}  // namespace orvane
