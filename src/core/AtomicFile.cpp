#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace orvane {

namespace {

void setError(std::string* error, const std::string& what) {
    if (error)
        *error = what + ": " + std::strerror(errno);
}

// The system's own limit on links followed while a path is resolved.
constexpr int kMaxSymlinks = 40;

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
    std::string current = path;
    for (int hops = 0; hops <= kMaxSymlinks; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = current;
            return true;
        }
        std::vector<char> buffer(PATH_MAX);
        ssize_t n = 0;
        for (;;) {
            n = ::readlink(current.c_str(), buffer.data(), buffer.size());
            if (n < 0) {
                setError(error, "cannot read the symbolic link " + current);
                return false;
            }
            if (static_cast<size_t>(n) < buffer.size())
                break;
            buffer.resize(buffer.size() * 2);
        }
        const std::string link(buffer.data(), static_cast<size_t>(n));
        if (!link.empty() && link[0] == '/') {
            current = link;
        } else {
            const size_t slash = current.rfind('/');
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
    }
    if (error)
        *error = path + ": too many levels of symbolic links";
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
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        setError(error, "cannot create a file beside " + target);
        return false;
    }
    const unsigned existingMode = existing.st_mode & 07777;
    // The temporary file is 0600 from mkstemp until here: a private file is never readable by
    // others, not even for a moment.
    const mode_t mode = WrittenFileMode(access, exists ? &existingMode : nullptr, CurrentUmask());
    bool ok = ::fchmod(fd, mode) == 0;
    size_t done = 0;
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
        setError(error, "cannot write " + target);
    if (ok && ::fsync(fd) != 0) {
        setError(error, "cannot write " + target);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        setError(error, "cannot write " + target);
        ok = false;
    }
    if (ok && ::rename(name.data(), target.c_str()) != 0) {
        setError(error, "cannot replace " + target);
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
