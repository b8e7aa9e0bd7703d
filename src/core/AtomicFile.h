// Files that hold the user's data are written to a temporary file beside the target and
// renamed over it only after a complete write, so a failure never leaves half a file.
#pragma once

#include <string>

namespace orvane {

// Who may read a file that is written.
enum class FileAccess {
    // A new file gets 0666 less the user's umask, as any program's would; an existing file
    // keeps its permission bits.
    ByUmask,
    // A file that holds passwords (an address-book export, LDAPCfg.cfg): a new file is 0600
    // whatever the umask. An existing file keeps its bits too: a mode the user gave it
    // (a group that shares the configuration) is the user's choice.
    Private,
};

// The process's file mode creation mask now (read without changing it where the system tells it).
unsigned CurrentUmask();

// The permission bits a file written with access gets, given the bits of the file it replaces
// (none for a new file) and the umask.
unsigned WrittenFileMode(FileAccess access, const unsigned* existingMode, unsigned umask);

// Writes bytes to path. A symbolic link is followed: its target is replaced (the temporary
// file lies beside the target) and the link stays. The file's permission bits follow access
// (above). Something other than a regular file at the target (a folder, a FIFO, a device) is
// left alone and the write fails. On failure the old file is as it was, no temporary file is
// left, and *error (when given) says why.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr,
                         FileAccess access = FileAccess::ByUmask);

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
