/*
 * Replaces a file in one step and reads a file whole, with plain POSIX calls. A write goes to a
 * uniquely named file beside the target, is forced to disk and only then renamed over it. The
 * first step that fails sets the error text, the later steps are skipped, and the temporary file
 * is removed. Both directions carry on after an interrupted call.
 */
#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace orvane {

namespace {

// Reads errno, so it must come straight after the failed call, before another one can change it.
void setError(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error,
                         unsigned newFileMode) {
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        setError(error, "cannot create a file beside " + path);
        return false;
    }
    struct stat existing {};
    // mkstemp creates the file readable by its owner only, so the mode has to be set explicitly.
    // fchmod ignores the umask: a new file gets newFileMode exactly.
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : newFileMode;
    bool ok = ::fchmod(fd, mode) == 0;
    size_t done = 0;
    // write may take fewer bytes than offered: if 60 of 100 are taken, the next round starts at
    // byte 60.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!ok)
        setError(error, "cannot write " + path);
    if (ok && ::fsync(fd) != 0) {
        setError(error, "cannot write " + path);
        ok = false;
    }
    // close runs in every case to release the descriptor, but its error counts only if nothing
    // failed earlier.
    if (::close(fd) != 0 && ok) {
        setError(error, "cannot write " + path);
        ok = false;
    }
    if (ok && ::rename(name.data(), path.c_str()) != 0) {
        setError(error, "cannot replace " + path);
        ok = false;
    }
    if (!ok)
        ::unlink(name.data());
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, bool* missing, std::string* error) {
    if (missing)
        *missing = false;
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        setError(error, "cannot open " + path);
        return false;
    }
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, "cannot read " + path);
            ::close(fd);
            // bytes may hold the part read so far, so callers must not use it after false.
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace orvane
