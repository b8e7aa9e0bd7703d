/*
 * Finds the default Thunderbird profile, lists its address books and reads one book's SQLite table
 * into contacts. The steps are chained by their results: a root gives a profile folder, the folder
 * gives BookFile entries, and an entry goes to ReadThunderbirdBook. That function opens a lone
 * book in place and a book with a log or journal through PrivateBookCopy, groups the property rows
 * by card, and lets contactOf merge the card's vCard with its properties. Nothing is kept between
 * calls.
 */
#include "thunderbird.h"

#include "fileio.h"
#include "mailbook.h"
#include "regular_file.h"
#include "vcard.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <unordered_map>

namespace fs = std::filesystem;

namespace mailbook {

namespace {

bool isFolder(const std::string& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool isFile(const std::string& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::string readText(const std::string& path) {
    std::string text;
    // A failed read is ignored: text then holds nothing or the part read so far, and the callers
    // find fewer entries.
    ReadRegularFile(path, text);
    return text;
}

std::string trimmed(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.pop_back();
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    return s.substr(b);
}

// Sections stay in file order and may repeat a name; within one, a repeated key keeps its last
// value.
struct IniSection {
    std::string name;
    std::map<std::string, std::string> values;
};

std::vector<IniSection> parseIni(const std::string& text) {
    std::vector<IniSection> sections;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Trimming also strips the carriage return that a CR LF file leaves at the end of each
        // line.
        const std::string line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            sections.push_back({line.substr(1, line.size() - 2), {}});
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos && !sections.empty())
            sections.back().values[trimmed(line.substr(0, eq))] = trimmed(line.substr(eq + 1));
    }
    return sections;
}

// An empty path stays empty, so the caller's folder test fails instead of accepting root itself; a
// leading slash wins over the relative flag.
std::string profilePath(const std::string& root, const std::string& path, bool relative) {
    if (path.empty())
        return {};
    return relative && path.front() != '/' ? root + "/" + path : path;
}

// Keeps characters such as '?', '#' and '%' in a path from being read as URI syntax: a space,
// 0x20, has the halves 2 and 0 and becomes "%20".
std::string uriEscape(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

uint32_t codeOf(int rc) {
    // The low byte of an extended SQLite result is its primary code, so variants of one error map
    // alike.
    switch (rc & 0xFF) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
    case SQLITE_ERROR:  // no such table: not an address book
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
        return MAILBOOK_E_SOURCE_FORMAT;
    case SQLITE_NOMEM:
        return MAILBOOK_E_OUTOFMEMORY;
    default:
        return MAILBOOK_E_SOURCE_UNREADABLE;
    }
}

struct Card {
    std::unordered_map<std::string, std::string> props;
};

std::string prop(const Card& c, const char* name) {
    auto it = c.props.find(name);
    return it == c.props.end() ? std::string() : it->second;
}

Contact contactOf(const Card& card, const std::string& book) {
    Contact contact;
    const std::string vcard = prop(card, "_vCard");
    bool fromCard = false;
    if (!vcard.empty()) {
        std::vector<VCard> parsed = ParseVCards(vcard);
        // Only the first vCard of the property counts; a group card or unparsable text leaves the
        // work to the other properties.
        fromCard = !parsed.empty() && ContactFromVCard(parsed.front(), contact);
    }
    if (!fromCard)
        contact = Contact();
    // Older books keep everything as properties; newer ones keep the vCard and copies of a
    // few properties for searching. Properties fill what the card lacks.
    if (contact.name.empty())
        contact.name = prop(card, "DisplayName");
    if (contact.name.empty()) {
        const std::string first = prop(card, "FirstName"), last = prop(card, "LastName");
        contact.name = first.empty() ? last : (last.empty() ? first : first + " " + last);
    }
    if (contact.emails.empty()) {
        for (const char* name : {"PrimaryEmail", "SecondEmail"}) {
            const std::string v = prop(card, name);
            if (!v.empty())
                contact.emails.push_back({v, {}, 0});
        }
    }
    if (contact.organisation.empty())
        contact.organisation = prop(card, "Company");
    if (contact.nickname.empty())
        contact.nickname = prop(card, "NickName");
    // Runs after name, addresses, organisation and nickname have been merged, so it works on the
    // combined values.
    ApplyNameFallback(contact);
    if (contact.fax.empty())
        contact.fax = prop(card, "FaxNumber");
    if (contact.note.empty())
        contact.note = prop(card, "Notes");
    if (contact.department.empty())
        contact.department = prop(card, "Department");
    contact.book = book;
    return contact;
}

// user_pref("ldap_2.servers.KEY.FIELD", "VALUE"); lines of prefs.js.
std::map<std::string, std::map<std::string, std::string>> directoryPrefs(const std::string& profile) {
    std::map<std::string, std::map<std::string, std::string>> out;
    const std::string text = readText(profile + "/prefs.js");
    const std::string lead = "user_pref(\"ldap_2.servers.";
    size_t at = 0;
    while ((at = text.find(lead, at)) != std::string::npos) {
        // Moving past the lead before any check lets the continue below go on with the next match
        // instead of finding this one again.
        at += lead.size();
        const size_t keyEnd = text.find('"', at);
        if (keyEnd == std::string::npos)
            break;
        const std::string key = text.substr(at, keyEnd - at);
        // The last dot parts server key from field, so a key may hold dots: "pab.filename" gives
        // "pab" and "filename".
        const size_t dot = key.rfind('.');
        const size_t open = text.find('"', keyEnd + 1);
        const size_t lineEnd = text.find('\n', keyEnd);
        // A value without quotes, such as a number, has its next quote on a later line or nowhere
        // and is skipped; without a final line break lineEnd is npos and no quote lies beyond it.
        if (dot == std::string::npos || open == std::string::npos || open > lineEnd)
            continue;
        std::string value;
        size_t i = open + 1;
        for (; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
            // The character after a backslash is taken as it stands, so an escaped quote does not
            // end the value.
            if (text[i] == '\\' && i + 1 < text.size())
                ++i;
            value += text[i];
        }
        out[key.substr(0, dot)][key.substr(dot + 1)] = value;
        at = i;
    }
    return out;
}

}  // namespace

std::vector<std::string> ThunderbirdRoots(const std::string& home) {
    return {home + "/.thunderbird", home + "/snap/thunderbird/common/.thunderbird",
            home + "/.var/app/org.mozilla.Thunderbird/.thunderbird", home + "/.mozilla-thunderbird"};
}

std::string DefaultThunderbirdProfile(const std::string& root) {
    const std::vector<IniSection> sections = parseIni(readText(root + "/profiles.ini"));
    for (const IniSection& s : sections) {
        if (s.name.compare(0, 7, "Install") != 0)
            continue;
        auto it = s.values.find("Default");
        if (it != s.values.end()) {
            const std::string p = profilePath(root, it->second, true);
            if (isFolder(p))
                return p;
        }
    }
    std::string first;
    for (const IniSection& s : sections) {
        if (s.name.compare(0, 7, "Profile") != 0)
            continue;
        auto path = s.values.find("Path");
        if (path == s.values.end())
            continue;
        auto rel = s.values.find("IsRelative");
        // Relative unless IsRelative is exactly "0"; a missing key counts as relative.
        const std::string p = profilePath(root, path->second, rel == s.values.end() || rel->second != "0");
        if (!isFolder(p))
            continue;
        auto def = s.values.find("Default");
        if (def != s.values.end() && def->second == "1")
            return p;
        if (first.empty())
            first = p;
    }
    return first;
}

std::vector<BookFile> ProfileBooks(const std::string& profile) {
    const auto prefs = directoryPrefs(profile);
    std::vector<BookFile> books;
    // Appends one file of the profile folder, or nothing when the name is empty, holds a slash, is
    // no regular file or is listed already. The last test lets the passes below overlap: a book
    // named in prefs.js and found again on disk appears once.
    auto add = [&](const std::string& file, const std::string& fallbackName) {
        const std::string path = profile + "/" + file;
        if (file.empty() || file.find('/') != std::string::npos || !isFile(path))
            return;
        if (std::any_of(books.begin(), books.end(), [&](const BookFile& b) { return b.path == path; }))
            return;
        std::string name = fallbackName;
        // A description from prefs.js replaces the fallback name; if several entries name the same
        // file, the last key in map order decides.
        for (const auto& [key, fields] : prefs) {
            auto f = fields.find("filename");
            auto d = fields.find("description");
            if (f != fields.end() && f->second == file && d != fields.end() && !d->second.empty())
                name = d->second;
        }
        books.push_back({path, name});
    };
    add("abook.sqlite", "Personal Address Book");
    add("history.sqlite", "Collected Addresses");
    for (const auto& [key, fields] : prefs) {
        auto f = fields.find("filename");
        // The name must be longer than the 7 characters of ".sqlite", so "work.sqlite" passes with
        // the fallback "work" and the bare suffix does not.
        if (f != fields.end() && f->second.size() > 7 && f->second.compare(f->second.size() - 7, 7, ".sqlite") == 0)
            add(f->second, f->second.substr(0, f->second.size() - 7));
    }
    std::vector<std::string> others;
    std::error_code ec;
    for (fs::directory_iterator it(profile, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, 6, "abook-") == 0 && name.size() > 13 &&
            name.compare(name.size() - 7, 7, ".sqlite") == 0)
            others.push_back(name);
    }
    // Shorter names come first, which puts numbers in numeric order: "abook-2.sqlite" before
    // "abook-10.sqlite".
    std::sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const std::string& name : others)
        add(name, name.substr(0, name.size() - 7));
    return books;
}

namespace {

// What a file looked like, to tell whether it changed while it was copied.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtimeNs = 0;
    bool operator==(const FileStamp& o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtimeNs == o.mtimeNs;
    }
};

// A missing file, or one that is not regular, gives the default stamp, so two such stamps compare
// equal and an absent log counts as unchanged.
FileStamp stampOf(const std::string& path) {
    FileStamp f;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return f;
    f.exists = true;
    f.dev = st.st_dev;
    f.ino = st.st_ino;
    f.size = st.st_size;
    f.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return f;
}

// The files beside a book that hold what Thunderbird sees of it and the book alone does not: the
// write-ahead log, and the rollback journal of a write that is under way.
constexpr const char* kCompanions[] = {"-wal", "-journal"};

// Creates the file or fails: O_EXCL refuses an existing name, and mode 0600 keeps it to this user.
// The result of close counts too, since a write error may show only there.
bool writeNewFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (fileio_write_all(fd, bytes.data(), bytes.size()) != 0) {
        ::close(fd);
        return false;
    }
    return ::close(fd) == 0;
}

// A copy of a book and its companions in a folder of this user's own (mode 0700), removed with
// everything SQLite put beside it when the object goes. The user's profile is only read.
class PrivateBookCopy {
  public:
    ~PrivateBookCopy() {
        if (!m_folder.empty()) {
            std::error_code ec;
            fs::remove_all(m_folder, ec);
        }
    }

    // Copies the book and its companions as they were at one moment: the copy is taken again
    // when any of them changed meanwhile (a few times; Thunderbird is never waited for).
    bool make(const std::string& book) {
        const char* tmp = std::getenv("TMPDIR");
        // TMPDIR counts only as an absolute path; mkdtemp replaces the six X in place, which is
        // why the pattern must be writable.
        std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/orvane-book-XXXXXX";
        if (!::mkdtemp(&pattern[0]))
            return false;
        m_folder = pattern;
        m_path = m_folder + "/book.sqlite";
        std::string main, companions[2];
        bool read = false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const FileStamp before[3] = {stampOf(book), stampOf(book + kCompanions[0]), stampOf(book + kCompanions[1])};
            // The log first: a checkpoint that runs between the two reads moves its pages into
            // the book, which then holds them already.
            read = true;
            for (int i = 0; i < 2; ++i) {
                companions[i].clear();
                // An absent companion is fine and stays an empty string; one that was there and
                // cannot be read spoils this attempt.
                if (before[i + 1].exists && !ReadRegularFile(book + kCompanions[i], companions[i]))
                    read = false;
            }
            read = ReadRegularFile(book, main) && read;
            const FileStamp after[3] = {stampOf(book), stampOf(book + kCompanions[0]), stampOf(book + kCompanions[1])};
            // Equal stamps on both sides mean no change was seen during the reads. After the fifth
            // attempt the last set is used if its reads succeeded, even when the stamps still
            // differ.
            if (read && std::equal(std::begin(before), std::end(before), std::begin(after)))
                break;
        }
        if (!read)
            return false;
        if (!writeNewFile(m_path, main))
            return false;
        // The copies keep the suffixes, since SQLite finds the log and the journal by the name of
        // the database file.
        for (int i = 0; i < 2; ++i)
            if (!companions[i].empty() && !writeNewFile(m_path + kCompanions[i], companions[i]))
                return false;
        return true;
    }

    const std::string& path() const { return m_path; }

  private:
    std::string m_folder, m_path;
};

bool hasCompanion(const std::string& book) {
    for (const char* c : kCompanions) {
        const FileStamp f = stampOf(book + c);
        if (f.exists && f.size > 0)
            return true;
    }
    return false;
}

}  // namespace

uint32_t ReadThunderbirdBook(const BookFile& book, std::vector<Contact>& out) {
    std::error_code ec;
    const std::string absolute = fs::absolute(book.path, ec).string();
    if (ec || !isFile(absolute))
        return MAILBOOK_E_SOURCE_UNREADABLE;
    {
        // One byte is enough to see whether the file can be read; an empty book passes, since its
        // content may all be in the log.
        std::string head;
        if (!ReadRegularFile(absolute, head, 1))
            return MAILBOOK_E_SOURCE_UNREADABLE;
    }
    // A book alone is read in place, immutable: nothing of it is locked or written. A book with
    // a write-ahead log (Thunderbird running, or a fresh profile whose book is all in its log)
    // or a journal is read as Thunderbird sees it, from a private copy of all its files, which
    // SQLite may then recover and lock as it needs: the profile is never written to and a
    // running Thunderbird never held up.
    PrivateBookCopy copy;
    // The copy above lives until the function returns, and a path that opened db closes it first,
    // so the folder is removed only after SQLite let go of it.
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    if (hasCompanion(absolute)) {
        if (!copy.make(absolute))
            return MAILBOOK_E_SOURCE_UNREADABLE;
        rc = sqlite3_open_v2(copy.path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    } else {
        const std::string uri = "file:" + uriEscape(absolute) + "?immutable=1";
        rc = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    }
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return codeOf(rc);
    }
    sqlite3_stmt* st = nullptr;
    // Row order decides two things: the order of the cards, and which value wins when a card
    // repeats a name.
    rc = sqlite3_prepare_v2(db, "SELECT card, name, value FROM properties ORDER BY rowid", -1, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        return codeOf(rc);
    }
    std::vector<Card> cards;
    std::unordered_map<std::string, size_t> index;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto text = [&](int col) {
            const unsigned char* t = sqlite3_column_text(st, col);
            // The text is fetched first, because that call may convert the value and
            // sqlite3_column_bytes then counts the converted bytes.
            return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(st, col)))
                     : std::string();
        };
        const std::string card = text(0);
        auto it = index.find(card);
        if (it == index.end()) {
            // The index maps a card's id to its place in cards; size() is taken before the new
            // element goes in, so the first card gets 0.
            it = index.emplace(card, cards.size()).first;
            cards.emplace_back();
        }
        cards[it->second].props[text(1)] = text(2);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Any end but SQLITE_DONE is a failure, and no contact of this book has been added to out yet.
    if (rc != SQLITE_DONE)
        return codeOf(rc);
    for (const Card& c : cards)
        out.push_back(contactOf(c, book.name));
    return 0;
}

}  // namespace mailbook
