// Reading the files of an address book: only regular files (or links to them) are opened, and
// never in a way that waits, so a FIFO or a device named as a book fails at once.
#pragma once

#include <string>

namespace mailbook {

// True when path names a regular file (through its links).
bool IsRegularFile(const std::string& path);

// The file's bytes, up to limit of them; false when it cannot be opened or read or is not a
// regular file.
bool ReadRegularFile(const std::string& path, std::string& bytes, size_t limit = static_cast<size_t>(-1));

}  // namespace mailbook
