// What the address-book, phone-book and profile files share: the outcome of a file operation
// as a message of the string table, and the small text rules their readers have in common.
// Files are read and replaced through core/AtomicFile.h and core/UserFiles.h.
#pragma once

#include "core/AtomicFile.h"
#include "core/Services.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// String numbers of the file messages.
constexpr uint32_t MSG_ERROR_OPENING_FILE = 61503;     // "Error opening file" + ": " + path
constexpr uint32_t MSG_FILE_FORMAT_INCORRECT = 61504;  // "File format incorrect" (+ ": " + path)
constexpr uint32_t MSG_CANT_CREATE_FILE = 61544;       // "Can't Create File"
constexpr uint32_t MSG_FILE_EXISTS_OVERWRITE = 61563;  // "File already exists, overwrite?"

// The outcome of reading or writing one of the book files: ok, or the message that says why.
struct FileResult {
    uint32_t messageId = 0;  // 0: ok
    std::string path;        // the file the message is about
    bool withPath = true;    // the message is followed by ": " and the path
    std::string detail;      // the reason in the system's words, shown on a line of its own

    bool ok() const { return messageId == 0; }
    static FileResult success() { return {}; }
    static FileResult failure(uint32_t id, const std::string& file, bool appendPath = true) {
        return {id, file, appendPath, {}};
    }
    // The text to show: the string, followed by ": " and the path where the message takes it.
    std::string text(const StringTable& table) const;
    // text(), and the detail on the next line when there is one.
    std::string textWithDetail(const StringTable& table) const;
};

// Writes a book file by the rule of the files a user names (core/UserFiles.h: "-", a FIFO or
// device written to, a link followed, a regular file replaced whole); 61544 with the reason
// when it cannot be written.
FileResult WriteBookFile(const std::string& path, const std::string& bytes, FileAccess access = FileAccess::ByUmask);
// Reads the file and hands its bytes to parse; 61503 with the path when it cannot be opened or
// read, or is not a regular file (a FIFO or a folder is refused without waiting).
FileResult ReadBookFile(const std::string& path, const std::function<FileResult(const std::string& bytes)>& parse);

// The decimal number at the start of text, after blanks, with an optional sign; 0 when
// there are no digits. Values beyond the range of int are held at its ends.
int ReadDecimal(const std::string& text);

// The text with its single-byte letters turned to upper case; other bytes as they are.
std::string UpperCase(const std::string& text);

// Byte comparison of two texts after single-byte letters are turned to upper case
// (bytes of 0x80 and above compare as they are, as unsigned values); <0, 0, >0.
int CompareUpperCase(const std::string& a, const std::string& b);

// The text cut to at most width bytes.
std::string CutText(const std::string& text, size_t width);

// The two filters of the address-book and phone-book file dialogs, "csv" first.
constexpr const char* BOOK_TEXT_FILTERS = "csv|*.csv|txt|*.txt";

// The path a text export writes: the chosen name with ".csv" appended when the "csv" filter
// (0) was selected and ".txt" for "txt" (1), unless the name already ends with that extension
// (in any case), so book.csv stays book.csv. Nothing when no name was chosen.
std::optional<std::string> TextExportPath(const std::string& chosenName, int selectedFilter);

// "1 entry", "3 entries".
std::string CountText(long long n, const char* one, const char* many);

}  // namespace orvane
