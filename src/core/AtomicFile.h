// Files that hold the user's data are written to a temporary file beside the target and
// renamed over it only after a complete write, so a failure never leaves half a file.
#pragma once

#include <string>

namespace orvane {

// Writes bytes to path. A symbolic link is followed: its target is replaced (the temporary
// file lies beside the target) and the link stays. An existing file keeps its permission bits;
// a new one gets newFileMode. Something other than a regular file at the target (a folder, a
// FIFO, a device) is left alone and the write fails. On failure the old file is as it was, no
// temporary file is left, and *error (when given) says why.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr,
                         unsigned newFileMode = 0644);

// The whole file; false when it cannot be opened or read (*missing tells a missing file).
// Only a regular file is read: a FIFO or a folder is refused at once, never waited on.
bool ReadWholeFile(const std::string& path, std::string& bytes, bool* missing = nullptr,
                   std::string* error = nullptr);

// The path with its symbolic links followed, as far as they lead (the last one may name
// nothing yet); false with *error after too many links.
bool FollowSymlinks(const std::string& path, std::string& target, std::string* error = nullptr);

// "a folder", "a FIFO", "a character device", "a block device", "a socket", "a symbolic link",
// "a regular file" for a file mode.
std::string FileKindText(unsigned mode);

}  // namespace orvane
