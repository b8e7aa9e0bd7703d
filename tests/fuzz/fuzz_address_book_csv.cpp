// The address-book file reader on any bytes a file can hold, followed by what an import does
// with the rows: the merge of every row into a small device book and the preparation of the
// write-back.
#include "core/addressbook/AddressBookCsv.h"
#include "core/addressbook/AddressBookMerge.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvane;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<AddressBookRow> rows;
    const FileResult r = ParseAddressBookCsv(bytes, "fuzz.csv", rows);
    if (!r.ok()) {
        if (!rows.empty() || r.messageId != MSG_FILE_FORMAT_INCORRECT)
            std::abort();
        return 0;
    }
    for (const AddressBookRow& row : rows)
        if (row[COLUMN_NAME].empty() || row.members().size() > size_t(ADDRESS_MAX_MEMBERS))
            std::abort();

    AddressBookTable device;
    AddressBookRow g;
    g[COLUMN_NAME] = "Team";
    g[COLUMN_TYPE] = "G";
    g[COLUMN_ID] = "1";
    g.setMembers({"1"});
    device.rows.push_back(g);
    AddressBookRow e;
    e[COLUMN_NAME] = "Ann";
    e[COLUMN_ADDR] = "ann@example.com";
    e[COLUMN_TYPE] = "E";
    e[COLUMN_ID] = "1";
    device.rows.push_back(e);

    std::vector<size_t> all(rows.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    AddressMergeResult merged = MergeAddressBook(rows, all, device, rows.size() % 2 == 0);
    if (merged.entriesAppended < 0 || device.rows.size() != 2 + size_t(merged.entriesAppended + merged.groupsAppended))
        std::abort();
    AddressBookWritePlan plan = PrepareAddressBookWrite(device);
    if (plan.entries + plan.groups != int(device.rows.size()))
        std::abort();
    // After renumbering every member names an entry of the book.
    for (const AddressBookRow& row : device.rows)
        if (row.isGroup())
            for (const std::string& m : row.members())
                if (ReadDecimal(m) < 1 || ReadDecimal(m) > plan.entries)
                    std::abort();
    FormatAddressBookCsv(device);
    return 0;
}
