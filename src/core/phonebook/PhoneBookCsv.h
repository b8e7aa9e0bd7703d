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

// How a file's rows are taken.
enum class PhoneCsvRead {
    // An import: the entries and groups that are in use; the rows of the further entries are
    // read past.
    Incoming,
    // A backup to be restored: every slot as the writer wrote it, the further entries and the
    // NewID and NewCount of free entries included.
    AsWritten,
};

// The incoming entries and groups of a file's bytes: slots without a row stay free. A file
// that does not open with the header line is not a phone book (61504) and gives nothing.
// The rows are read by their place (200 entries, 10 further entries, 20 groups); rows past the
// last place are not taken. rowsRead, when given, counts every row of the file (blank lines are
// none), so that a caller can say how many were left out.
FileResult ParsePhoneBookCsv(const std::string& bytes, const std::string& path, PhoneBook& incoming,
                             PhoneCsvRead how = PhoneCsvRead::Incoming, size_t* rowsRead = nullptr);
// 61503 when the file cannot be opened.
FileResult ReadPhoneBookCsv(const std::string& path, PhoneBook& incoming, PhoneCsvRead how = PhoneCsvRead::Incoming,
                            size_t* rowsRead = nullptr);

}  // namespace orvane
