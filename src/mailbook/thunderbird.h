// Thunderbird's address books: the profiles.ini that names the profiles, the books of a
// profile, and the SQLite file of one book, read as Thunderbird sees it (its write-ahead log
// included) without writing to the profile or holding a running Thunderbird up.
#pragma once

#include "contacts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mailbook {

// The folders that may hold profiles.ini, in the order they are tried: ~/.thunderbird, then the
// Snap, Flatpak and older Debian places.
std::vector<std::string> ThunderbirdRoots(const std::string& home);

// The default profile named by root/profiles.ini: the profile an installation section names as
// its default, else the profile marked Default=1, else the first; empty when none exists.
std::string DefaultThunderbirdProfile(const std::string& root);

struct BookFile {
    std::string path;
    std::string name;  // as Thunderbird shows it
};

// The SQLite books of a profile folder that exist: abook.sqlite, history.sqlite, then the
// others that prefs.js names, then any other abook-N.sqlite.
std::vector<BookFile> ProfileBooks(const std::string& profile);

// The contacts of one book (mailing lists are not addressees and are left out). Returns 0, or
// MAILBOOK_E_SOURCE_UNREADABLE / MAILBOOK_E_SOURCE_FORMAT.
uint32_t ReadThunderbirdBook(const BookFile& book, std::vector<Contact>& out);

}  // namespace mailbook
