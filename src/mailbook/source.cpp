/*
 * Turns a path, or an empty one, into a kind of address book and then loads its contacts.
 * ResolveSource examines what is on disk and picks the kind; LoadSource switches on that kind and
 * reads vCard files itself or hands SQLite books to ReadThunderbirdBook. Both vCard kinds go
 * through ContactsFromVCardText, which drops cards that are no addressees and stamps the rest with
 * the book's name. Contacts are appended to the caller's vector, so what it already held stays.
 */
#include "source.h"

#include "mailbook.h"
#include "regular_file.h"
#include "thunderbird.h"
#include "vcard.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace fs = std::filesystem;

namespace mailbook {

namespace {

bool exists(const std::string& p, bool folder) {
    // The overloads with an error code report a failure as false instead of throwing.
    std::error_code ec;
    return folder ? fs::is_directory(p, ec) : fs::exists(p, ec);
}

std::string home() {
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// tail must be lower case, because only the characters of s are lowered: "A.VCF" matches ".vcf".
bool endsWithNoCase(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

bool looksLikeSqlite(const std::string& path) {
    if (endsWithNoCase(path, ".sqlite"))
        return true;
    std::string head;
    // The literal's 15 characters and its closing zero byte make the 16 bytes compared; a shorter
    // file fails the size test first.
    return ReadRegularFile(path, head, 16) && head.size() == 16 && std::memcmp(head.data(), "SQLite format 3", 16) == 0;
}

bool readFile(const std::string& path, std::string& text) {
    return ReadRegularFile(path, text);
}

std::string stem(const std::string& path) { return fs::path(path).stem().string(); }

uint32_t loadProfile(const std::string& profile, std::vector<Contact>& out) {
    // The first book that fails ends the load; contacts of earlier books are already in out.
    for (const BookFile& book : ProfileBooks(profile))
        if (uint32_t code = ReadThunderbirdBook(book, out))
            return code;
    return 0;
}

}  // namespace

std::vector<Contact> ContactsFromVCardText(const std::string& text, const std::string& book) {
    std::vector<Contact> out;
    for (const VCard& card : ParseVCards(text)) {
        Contact c;
        if (ContactFromVCard(card, c)) {
            ApplyNameFallback(c);
            c.book = book;
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::optional<Source> ResolveSource(const std::string& path) {
    if (path.empty()) {
        const std::string h = home();
        if (h.empty())
            return std::nullopt;
        for (const std::string& root : ThunderbirdRoots(h)) {
            // A root without profiles.ini, or whose file yields no existing profile, gives way to
            // the next one.
            if (!exists(root + "/profiles.ini", false))
                continue;
            const std::string profile = DefaultThunderbirdProfile(root);
            if (!profile.empty())
                return Source{Source::Kind::ThunderbirdProfile, profile};
        }
        return std::nullopt;
    }
    if (exists(path, true)) {
        // A folder with profiles.ini is never treated as a card folder, even when no profile is
        // found through it.
        if (exists(path + "/profiles.ini", false)) {
            const std::string profile = DefaultThunderbirdProfile(path);
            if (profile.empty())
                return std::nullopt;
            return Source{Source::Kind::ThunderbirdProfile, profile};
        }
        if (exists(path + "/abook.sqlite", false) || exists(path + "/prefs.js", false))
            return Source{Source::Kind::ThunderbirdProfile, path};
        return Source{Source::Kind::VCardFolder, path};
    }
    if (!exists(path, false))
        return std::nullopt;
    return Source{looksLikeSqlite(path) ? Source::Kind::ThunderbirdBook : Source::Kind::VCardFile, path};
}

uint32_t LoadSource(const Source& source, std::vector<Contact>& out) {
    switch (source.kind) {
    case Source::Kind::ThunderbirdProfile:
        return loadProfile(source.path, out);
    case Source::Kind::ThunderbirdBook:
        return ReadThunderbirdBook({source.path, stem(source.path)}, out);
    case Source::Kind::VCardFile: {
        std::string text;
        if (!readFile(source.path, text))
            return MAILBOOK_E_SOURCE_UNREADABLE;
        // Parsed here just to tell a file without any card from one whose cards are all groups,
        // which loads as no contacts.
        if (ParseVCards(text).empty())
            return MAILBOOK_E_SOURCE_FORMAT;
        std::vector<Contact> cards = ContactsFromVCardText(text, stem(source.path));
        out.insert(out.end(), std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));
        return 0;
    }
    case Source::Kind::VCardFolder: {
        std::vector<std::string> files;
        std::error_code ec;
        fs::directory_iterator it(source.path, ec);
        if (ec)
            return MAILBOOK_E_SOURCE_UNREADABLE;
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec)
                return MAILBOOK_E_SOURCE_UNREADABLE;
            const std::string p = it->path().string();
            // Only regular files: a FIFO or a device of that name is no card file.
            if ((endsWithNoCase(p, ".vcf") || endsWithNoCase(p, ".vcard")) && IsRegularFile(p))
                files.push_back(p);
        }
        // Sorted because directory iteration has no defined order; contacts thus follow the file
        // names.
        std::sort(files.begin(), files.end());
        std::string book = fs::path(source.path).lexically_normal().filename().string();
        // With a trailing slash the last component is empty: "/x/cards/" has the parent
        // "/x/cards", which gives "cards".
        if (book.empty())
            book = fs::path(source.path).lexically_normal().parent_path().filename().string();
        for (const std::string& f : files) {
            std::string text;
            if (!readFile(f, text))
                return MAILBOOK_E_SOURCE_UNREADABLE;
            std::vector<Contact> cards = ContactsFromVCardText(text, book);
            out.insert(out.end(), std::make_move_iterator(cards.begin()), std::make_move_iterator(cards.end()));
        }
        return 0;
    }
    }
    return MAILBOOK_E_SOURCE_FORMAT;
}

}  // namespace mailbook
