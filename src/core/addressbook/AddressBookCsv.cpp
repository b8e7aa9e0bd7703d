#include "core/addressbook/AddressBookCsv.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace orvane {

namespace {

// Lines of the reader: at most this many characters each, the line end included; the rest
// of a longer line is read as the next line.
constexpr size_t kMaxRowLine = 9999;

std::string quoted(const std::string& cell) {
    return cell.find(',') == std::string::npos ? cell : '"' + cell + '"';
}

// Lines as the reader sees them: CR LF taken as LF, the LF kept at the end of the line. The
// lines are views into the file's bytes, except a line that had its CR taken out.
class LineReader {
public:
    explicit LineReader(const std::string& bytes) : m_bytes(bytes) {}

    // The whole next line (for the header).
    bool wholeLine(std::string_view& line) {
        if (m_at >= m_bytes.size())
            return false;
        size_t end = m_bytes.find('\n', m_at);
        end = end == std::string::npos ? m_bytes.size() : end + 1;
        line = std::string_view(m_bytes).substr(m_at, end - m_at);
        m_at = end;
        if (line.size() >= 2 && line[line.size() - 2] == '\r') {
            m_crlf.assign(line.data(), line.size() - 2);
            m_crlf += '\n';
            line = m_crlf;
        }
        return true;
    }

    // The next piece of at most limit characters, line end included. The view lasts until
    // the next call.
    bool nextLine(std::string_view& line, size_t limit) {
        if (m_pending.empty() && !wholeLine(m_pending))
            return false;
        if (m_pending.size() <= limit) {
            line = m_pending;
            m_pending = std::string_view();
        } else {
            // The rest stays in m_crlf or the file's bytes, neither of which changes before
            // it has been read.
            line = m_pending.substr(0, limit);
            m_pending.remove_prefix(limit);
        }
        return true;
    }

private:
    const std::string& m_bytes;
    size_t m_at = 0;
    std::string m_crlf;
    std::string_view m_pending;
};

// Splits one field off the line at the cursor (see the file rules): false on a format error.
bool takeField(std::string_view line, size_t& cursor, std::string& value) {
    const size_t comma = line.find(',', cursor);
    if (comma == std::string_view::npos)
        return false;
    const size_t quote = line.find('"', cursor);
    if (quote == std::string_view::npos || quote > comma) {
        value.assign(line.substr(cursor, comma - cursor));
        cursor = comma + 1;
        return true;
    }
    const size_t closing = line.find('"', comma + 1);
    if (closing == std::string_view::npos)
        return false;
    value.assign(line.substr(quote + 1, comma - quote - 1));
    value.append(line.substr(comma, closing - comma));
    cursor = std::min(closing + 2, line.size());
    return true;
}

bool parseRow(std::string_view line, AddressBookRow& row) {
    static const int fields[] = {COLUMN_NAME,     COLUMN_ADDR,     COLUMN_DESCRIP,   COLUMN_PASSWD,    COLUMN_TYPE,
                                 COLUMN_ID,       COLUMN_PROTOCOL, COLUMN_LOCALUSER, COLUMN_USERNUMBER};
    size_t cursor = 0;
    for (int column : fields)
        if (!takeField(line, cursor, row[column]))
            return false;
    if (row[COLUMN_NAME].empty())
        return false;
    if (!row[COLUMN_PASSWD].empty())
        row[COLUMN_PASSWD] = SwapNibbles(row[COLUMN_PASSWD]);

    std::string_view list = line.substr(cursor);
    const size_t open = list.find('"');
    if (open != std::string_view::npos) {
        const size_t close = list.find('"', open + 1);
        if (close == std::string_view::npos)
            return false;
        list = list.substr(open + 1, close - open - 1);
    }
    // Every piece before a "-" is one member; what follows the last "-" is not. Only 50
    // member cells exist: further IDs are left out.
    int member = 0;
    for (size_t from = 0, dash; member < ADDRESS_MEMBER_COLUMNS && (dash = list.find('-', from)) != std::string_view::npos;
         from = dash + 1)
        row[COLUMN_MEMBER_FIRST + member++].assign(list.substr(from, dash - from));
    return true;
}

}  // namespace

std::string FormatAddressBookCsv(const AddressBookTable& table) {
    std::string out;
    out.reserve(64 + table.rows.size() * 96);
    out += ADDRESS_FILE_HEADER;
    out += "\r\n";
    for (const AddressBookRow& r : table.rows) {
        if (r.isGroup()) {
            out += quoted(r[COLUMN_NAME]) + ",," + quoted(r[COLUMN_DESCRIP]) + ",,G," + r[COLUMN_ID] + "," +
                   r[COLUMN_PROTOCOL] + ",," + r[COLUMN_USERNUMBER] + ",";
            for (const std::string& m : r.members())
                out += m + "-";
        } else {
            const std::string password = r[COLUMN_PASSWD].empty() ? std::string() : quoted(SwapNibbles(r[COLUMN_PASSWD]));
            out += quoted(r[COLUMN_NAME]) + "," + quoted(r[COLUMN_ADDR]) + "," + quoted(r[COLUMN_DESCRIP]) + "," +
                   password + "," + r[COLUMN_TYPE] + "," + r[COLUMN_ID] + "," + r[COLUMN_PROTOCOL] + "," +
                   r[COLUMN_LOCALUSER] + ",,,";
        }
        out += "\r\n";
    }
    return out;
}

FileResult WriteAddressBookCsv(const AddressBookTable& table, const std::string& path) {
    // The passwords in it are only nibble-exchanged: the file is the user's alone.
    return WriteBookFile(path, FormatAddressBookCsv(table), FileAccess::Private);
}

FileResult ParseAddressBookCsv(const std::string& bytes, const std::string& path, std::vector<AddressBookRow>& rows) {
    rows.clear();
    const FileResult wrong = FileResult::failure(MSG_FILE_FORMAT_INCORRECT, path);
    LineReader reader(bytes);
    std::string_view line;
    // The header must open the first line; the rest of that line is not looked at.
    if (!reader.wholeLine(line) || line.substr(0, std::strlen(ADDRESS_FILE_HEADER)) != ADDRESS_FILE_HEADER)
        return wrong;
    std::vector<AddressBookRow> read;
    read.reserve(size_t(std::count(bytes.begin(), bytes.end(), '\n')) + 1);
    while (reader.nextLine(line, kMaxRowLine)) {
        AddressBookRow row;
        if (!parseRow(line, row))
            return wrong;
        read.push_back(std::move(row));
    }
    rows.swap(read);
    return FileResult::success();
}

FileResult ReadAddressBookCsv(const std::string& path, std::vector<AddressBookRow>& rows) {
    rows.clear();
    return ReadBookFile(path, [&](const std::string& bytes) { return ParseAddressBookCsv(bytes, path, rows); });
}

}  // namespace orvane
