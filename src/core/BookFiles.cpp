#include "core/BookFiles.h"

#include "core/PrivateTempFolder.h"
#include "core/UserFiles.h"

#include <climits>
#include <cstdio>

namespace orvane {

std::string FileResult::text(const StringTable& table) const {
    if (ok())
        return std::string();
    std::string out = table.text(messageId);
    if (withPath)
        out += ": " + path;
    return out;
}

std::string FileResult::textWithDetail(const StringTable& table) const {
    std::string out = text(table);
    if (!ok() && !detail.empty())
        out += "\n" + detail;
    return out;
}

FileResult WriteBookFile(const std::string& path, const std::string& bytes, FileAccess access) {
    std::string error;
    if (!WriteOutputFile(path, bytes, &error, access)) {
        FileResult failed = FileResult::failure(MSG_CANT_CREATE_FILE, path, false);
        failed.detail = error;
        return failed;
    }
    return FileResult::success();
}

FileResult ReadBookFile(const std::string& path, const std::function<FileResult(const std::string& bytes)>& parse) {
    // Only a regular file: a FIFO would block the command, a device would never end.
    std::FILE* f = OpenRegularFile(path);
    if (!f) {
        FileResult failed = FileResult::failure(MSG_ERROR_OPENING_FILE, path);
        if (const std::optional<std::string> problem = InputFileProblem(path))
            failed.detail = path + " " + *problem;
        return failed;
    }
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        return FileResult::failure(MSG_ERROR_OPENING_FILE, path);
    return parse(bytes);
}

// Skips leading white space, takes one sign and stops at the first character that isn't a digit: "
// -12ab" gives -12, and text without digits gives 0. Values out of range end at INT_MIN or
// INT_MAX.
int ReadDecimal(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap keeps long digit strings from overflowing. It is one above INT_MAX so that
        // -2147483648 still comes out exactly.
        if (value > 1LL + INT_MAX)
            value = 1LL + INT_MAX;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return int(value);
}

std::string UpperCase(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

// Orders as if both texts were in upper case, without copying them. Bytes compare as unsigned, so
// those above 127 come after ASCII, and a text that begins another comes first: "ab" against "ABC"
// gives -1.
int CompareUpperCase(const std::string& a, const std::string& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z')
            x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string CutText(const std::string& text, size_t width) {
    return text.size() <= width ? text : text.substr(0, width);
}

std::optional<std::string> TextExportPath(const std::string& chosenName, int selectedFilter) {
    if (chosenName.empty())
        return std::nullopt;
    const std::string extension = selectedFilter == 1 ? ".txt" : ".csv";
    // A name typed with the filter's extension is the name the user wants ("frontdesk.csv").
    if (chosenName.size() > extension.size() &&
        CompareUpperCase(chosenName.substr(chosenName.size() - extension.size()), extension) == 0 &&
        chosenName[chosenName.size() - extension.size() - 1] != '/')
        return chosenName;
    return chosenName + extension;
}

std::string CountText(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace orvane
