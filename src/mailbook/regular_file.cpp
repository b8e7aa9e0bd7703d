/*
 * Tests whether a path leads to a regular file and reads up to a given number of bytes from one,
 * checking the type on the opened descriptor itself.
 */
#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace mailbook {

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadRegularFile(const std::string& path, std::string& bytes, size_t limit) {
    bytes.clear();
    // Non-blocking for the open: a FIFO without a writer would hold it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    // Checked on the descriptor, so a path swapped after the open cannot change what is read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buffer[65536];
    bool ok = true;
    // A limit of 0 skips the loop and succeeds with no bytes; on a failed read, bytes keeps what
    // came before.
    while (bytes.size() < limit) {
        const size_t want = limit - bytes.size() < sizeof buffer ? limit - bytes.size() : sizeof buffer;
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ok;
}

}  // namespace mailbook
