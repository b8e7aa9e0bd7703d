// The address-book text file: a header line, then one line per row of the table, cells
// separated by commas, a cell that holds a comma inside double quotes, passwords scrambled.
#pragma once

#include "core/BookFiles.h"
#include "core/SwapNibbles.h"
#include "core/addressbook/AddressBookTable.h"

#include <string>
#include <vector>

namespace orvane {

constexpr const char* ADDRESS_FILE_HEADER =
    "Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set";

// The file's bytes for a table: the header line, then every row in table order, each line
// ending with CR LF.
std::string FormatAddressBookCsv(const AddressBookTable& table);
// Writes those bytes to path, replacing an existing file only once the new one is complete;
// 61544 when it cannot be created or written.
FileResult WriteAddressBookCsv(const AddressBookTable& table, const std::string& path);

// Reads the rows of a file's bytes (path only names the file in a message); on a format
// error (61504) no rows are returned.
FileResult ParseAddressBookCsv(const std::string& bytes, const std::string& path, std::vector<AddressBookRow>& rows);
// Reads the file at path; 61503 when it cannot be opened.
FileResult ReadAddressBookCsv(const std::string& path, std::vector<AddressBookRow>& rows);

}  // namespace orvane
