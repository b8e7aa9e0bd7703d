// Where the address book comes from: the path set by the host, else the default Thunderbird
// profile, and the reading of it into contacts.
#pragma once

#include "contacts.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mailbook {

struct Source {
    enum class Kind { VCardFile, VCardFolder, ThunderbirdBook, ThunderbirdProfile };
    Kind kind = Kind::VCardFile;
    std::string path;
};

// The source a path names (a .vcf file, a folder of them, a .sqlite book, a profile folder or
// the folder of profiles.ini); for an empty path the default Thunderbird profile of the user
// (found from $HOME). Nothing when there is none.
std::optional<Source> ResolveSource(const std::string& path);

// The contacts of the source, in its order. Returns 0 or the source's error code.
uint32_t LoadSource(const Source& source, std::vector<Contact>& out);

// The contacts of a vCard text (the cards that are addressees).
std::vector<Contact> ContactsFromVCardText(const std::string& text, const std::string& book);

}  // namespace mailbook
