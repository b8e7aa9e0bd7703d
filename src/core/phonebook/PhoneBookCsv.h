// The phone-book text file: a header line, the 200 entry rows, the ten rows of further
// entries and the 20 group rows, free slots included, each line ending with CR LF.
#pragma once

#include "core/BookFiles.h"
#include "core/phonebook/PhoneBook.h"

#include <string>

namespace orvane {

constexpr const char* PHONE_FILE_HEADER = "Name,PhoneNo,NewID,NewCount,PhoneCount,ID,ID Set";

std::string FormatPhoneBookCsv(const PhoneBook& book);
// Replaces path only once the new file is complete; 61544 when it cannot be created.
FileResult WritePhoneBookCsv(const PhoneBook& book, const std::string& path);

// The incoming entries and groups of a file's bytes: slots without a row stay free, the
// rows of the further entries are read past. A file that does not open with the header
// line is not a phone book (61504) and gives nothing.
FileResult ParsePhoneBookCsv(const std::string& bytes, const std::string& path, PhoneBook& incoming);
// 61503 when the file cannot be opened.
FileResult ReadPhoneBookCsv(const std::string& path, PhoneBook& incoming);

}  // namespace orvane
