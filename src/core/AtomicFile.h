// Files that hold the user's data are written to a temporary file beside the target and
// renamed over it only after a complete write, so a failure never leaves half a file.
#pragma once

#include <string>

namespace orvane {

// Writes bytes to path. An existing file keeps its permission bits; a new one gets
// newFileMode. On failure the old file is as it was, no temporary file is left, and *error
// (when given) says why.
bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error = nullptr,
                         unsigned newFileMode = 0644);

// The whole file; false when it cannot be opened or read (*missing tells a missing file).
bool ReadWholeFile(const std::string& path, std::string& bytes, bool* missing = nullptr,
                   std::string* error = nullptr);

}  // namespace orvane
