#include "core/phonebook/PhoneBookCsv.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvane {

namespace {

// Longest piece of a line the reader takes at once, line end included; the rest of a
// longer line is read as the next row.
constexpr size_t kMaxRowLine = 999;

std::string quoted(const std::string& text) { return text.find(',') == std::string::npos ? text : '"' + text + '"'; }

std::string entryRow(const PhoneEntry& e, size_t rowNumber) {
    return quoted(e.name) + "," + quoted(e.phoneNo) + "," + std::to_string(int32_t(e.newId)) + "," +
           std::to_string(int32_t(e.newCount)) + ",," + std::to_string(rowNumber) + ",";
}

// The fields of a row, split at commas and taken by position. A field that opens with a
// double quote runs to the next double quote, so the texts the writer quoted come back
// whole. The line end is no part of any field.
std::vector<std::string> splitRow(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        std::string field;
        if (at < line.size() && line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            if (close != std::string::npos) {
                field = line.substr(at + 1, close - at - 1);
                at = close + 1;
            }
        }
        const size_t comma = line.find(',', at);
        field += line.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        fields.push_back(std::move(field));
        if (comma == std::string::npos)
            return fields;
        at = comma + 1;
    }
}

const std::string& field(const std::vector<std::string>& fields, size_t i) {
    static const std::string empty;
    return i < fields.size() ? fields[i] : empty;
}

uint16_t memberValue(const std::string& text) { return uint16_t(std::clamp(ReadDecimal(text), 0, 0xFFFF)); }

void readGroup(const std::vector<std::string>& fields, PhoneGroup& g) {
    g.name = CutText(field(fields, 0), PHONE_TEXT_WIDTH);
    g.phoneCount = uint32_t(ReadDecimal(field(fields, 4)));
    // Every piece of the ID set that a "-" ends is one member; at most 50.
    const std::string& set = field(fields, 6);
    size_t n = 0;
    for (size_t from = 0, dash; n < PHONE_GROUP_MAX_MEMBERS && (dash = set.find('-', from)) != std::string::npos;
         from = dash + 1) {
        if (dash > from)
            g.members[n++] = memberValue(set.substr(from, dash - from));
    }
    std::fill(g.members.begin() + std::ptrdiff_t(n), g.members.end(), uint16_t(PHONE_ID_NONE));
}

}  // namespace

std::string FormatPhoneBookCsv(const PhoneBook& book) {
    std::string out;
    out.reserve(64 + 230 * 40);
    out += PHONE_FILE_HEADER;
    out += "\r\n";
    size_t row = 1;
    for (const PhoneEntry& e : book.entries.slots)
        out += entryRow(e, row++) + "\r\n";
    for (const PhoneEntry& e : book.extra.slots)
        out += entryRow(e, row++) + "\r\n";
    for (const PhoneGroup& g : book.groups.slots) {
        out += quoted(g.name) + ",,,," + std::to_string(int32_t(g.phoneCount)) + "," + std::to_string(row++) + ",";
        // The members in slot order; free member slots are left out.
        if (IsPhoneGroupInUse(g))
            for (uint16_t m : g.members)
                if (m != PHONE_ID_NONE)
                    out += std::to_string(m) + "-";
        out += "\r\n";
    }
    return out;
}

FileResult WritePhoneBookCsv(const PhoneBook& book, const std::string& path) {
    return WriteBookFile(path, FormatPhoneBookCsv(book));
}

FileResult ParsePhoneBookCsv(const std::string& bytes, const std::string& path, PhoneBook& incoming,
                             PhoneCsvRead how, size_t* rowsRead) {
    const bool asWritten = how == PhoneCsvRead::AsWritten;
    incoming = FreePhoneBook();
    size_t at = 0;
    auto wholeLine = [&](std::string& line) {
        if (at >= bytes.size())
            return false;
        size_t end = bytes.find('\n', at);
        end = end == std::string::npos ? bytes.size() : end + 1;
        line = bytes.substr(at, end - at);
        at = end;
        return true;
    };
    std::string line;
    if (!wholeLine(line) || line.compare(0, std::strlen(PHONE_FILE_HEADER), PHONE_FILE_HEADER) != 0)
        return FileResult::failure(MSG_FILE_FORMAT_INCORRECT, path);

    std::string pending;
    size_t row = 0;
    const size_t rows = PHONE_ENTRY_COUNT + PHONE_EXTRA_COUNT + PHONE_GROUP_COUNT;
    while (row < rows) {
        if (pending.empty() && !wholeLine(pending))
            break;
        if (pending.size() <= kMaxRowLine) {
            line.swap(pending);
            pending.clear();
        } else {
            line = pending.substr(0, kMaxRowLine);
            pending.erase(0, kMaxRowLine);
        }
        // A blank line is no row: the writer never makes one, and an editor may leave one.
        if (line.find_first_not_of("\r\n") == std::string::npos)
            continue;
        const std::vector<std::string> fields = splitRow(line);
        if (row < PHONE_ENTRY_COUNT || (asWritten && row < PHONE_ENTRY_COUNT + PHONE_EXTRA_COUNT)) {
            PhoneEntry e = FreePhoneEntry();
            e.name = CutText(field(fields, 0), PHONE_TEXT_WIDTH);
            e.phoneNo = CutText(field(fields, 1), PHONE_TEXT_WIDTH);
            if (asWritten || !IsFreePhoneEntry(e)) {
                e.newId = uint32_t(ReadDecimal(field(fields, 2)));
                e.newCount = uint32_t(ReadDecimal(field(fields, 3)));
                PhoneEntries& table = row < PHONE_ENTRY_COUNT ? incoming.entries : incoming.extra;
                table.slots[row < PHONE_ENTRY_COUNT ? row : row - PHONE_ENTRY_COUNT] = std::move(e);
            }
        } else if (row >= PHONE_ENTRY_COUNT + PHONE_EXTRA_COUNT) {
            PhoneGroup& g = incoming.groups.slots[row - PHONE_ENTRY_COUNT - PHONE_EXTRA_COUNT];
            if (!field(fields, 0).empty())
                readGroup(fields, g);
            else if (asWritten)
                g.phoneCount = uint32_t(ReadDecimal(field(fields, 4)));
        }
        ++row;
    }
    if (rowsRead) {
        // The rows past the last place, counted as the loop above counts them (a line longer
        // than a row's bound holds several).
        size_t beyond = 0;
        for (size_t from = at; from < bytes.size();) {
            size_t end = bytes.find('\n', from);
            end = end == std::string::npos ? bytes.size() : end + 1;
            const size_t length = end - from;
            if (bytes.find_first_not_of("\r\n", from) < end)
                beyond += (length + kMaxRowLine - 1) / kMaxRowLine;
            from = end;
        }
        const bool pendingRow = pending.find_first_not_of("\r\n") != std::string::npos;
        *rowsRead = row + beyond + (pendingRow ? (pending.size() + kMaxRowLine - 1) / kMaxRowLine : 0);
    }
    return FileResult::success();
}

FileResult ReadPhoneBookCsv(const std::string& path, PhoneBook& incoming, PhoneCsvRead how, size_t* rowsRead) {
    incoming = FreePhoneBook();
    return ReadBookFile(path,
                        [&](const std::string& bytes) { return ParsePhoneBookCsv(bytes, path, incoming, how, rowsRead); });
}

}  // namespace orvane
