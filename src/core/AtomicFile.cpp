#include "core/AtomicFile.h"

#include "fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace orvane {

namespace {

void setError(std::string* error, const std::string& what, int code = errno) {
    if (error)
        *error = what + ": " + std::strerror(code);
}

}  // namespace

std::string FileKindText(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR: return "a folder";
    case S_IFIFO: return "a FIFO";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFSOCK: return "a socket";
    case S_IFLNK: return "a symbolic link";
    default: return "a regular file";
    }
}

bool FollowSymlinks(const std::string& path, std::string& target, std::string* error) {
    char* followed = nullptr;
    const int code = fileio_follow_symlinks(path.c_str(), &followed);
    if (code == 0) {
        target = followed;
        std::free(followed);
        return true;
    }
    if (error)
        *error = code == ELOOP ? path + ": too many levels of symbolic links"
                               : "cannot read the symbolic link " + path + ": " + std::strerror(code);
    return false;
}

unsigned CurrentUmask() {
    // Linux tells it in the process's status; elsewhere it is set and set back (a strict
    // mask meanwhile, so a file another thread makes then is never too open).
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<unsigned>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    const mode_t old = ::umask(077);
    ::umask(old);
    return static_cast<unsigned>(old) & 0777;
}

unsigned WrittenFileMode(FileAccess access, const unsigned* existingMode, unsigned umask) {
    if (existingMode)
        return *existingMode & 07777;
    return access == FileAccess::Private ? 0600 : (0666 & ~umask);
}

bool WriteFileAtomically(const std::string& path, const std::string& bytes, std::string* error, FileAccess access) {
    // A link stays a link: the file it names is the one replaced.
    std::string target;
    if (!FollowSymlinks(path, target, error))
        return false;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        if (error)
            *error = path + " is " + FileKindText(existing.st_mode) + ", not a regular file: nothing is written";
        return false;
    }
    std::string pattern = target + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = -1;
    // The temporary file is 0600 until its bits are set: a private file is never readable by
    // others, not even for a moment.
    if (const int code = fileio_create_unique(name.data(), 0600, &fd)) {
        setError(error, "cannot create a file beside " + target, code);
        return false;
    }
    const unsigned existingMode = existing.st_mode & 07777;
    const mode_t mode = WrittenFileMode(access, exists ? &existingMode : nullptr, CurrentUmask());
    int code = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (code == 0)
        code = fileio_write_all(fd, bytes.data(), bytes.size());
    if (code != 0) {
        ::close(fd);
        ::unlink(name.data());
        setError(error, "cannot write " + target, code);
        return false;
    }
    int stage = 0;
    if (const int failed = fileio_commit_replace(fd, name.data(), target.c_str(), &stage)) {
        setError(error, (stage == FILEIO_AT_PLACE ? "cannot replace " : "cannot write ") + target, failed);
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, bool* missing, std::string* error) {
    if (missing)
        *missing = false;
    bytes.clear();
    // Non-blocking only for the open: a FIFO without a writer would hold it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (missing)
            *missing = errno == ENOENT;
        setError(error, "cannot open " + path);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = "cannot read " + path + ": it is " + FileKindText(st.st_mode) + ", not a regular file";
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setError(error, "cannot read " + path);
            ::close(fd);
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
