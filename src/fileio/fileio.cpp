/*
 * Does the program's file writing with plain POSIX calls behind a C interface. The three write-all
 * calls each pass their own system call to one shared loop. A whole file goes to a temporary name
 * first: a caller either fills a file from fileio_create_unique and hands its open descriptor to
 * fileio_commit_replace, or lets fileio_write_temp do the filling, flushing and closing, and then
 * renames or links the result itself. Calls share no state but the counter that keeps temporary
 * names apart.
 */
#include "fileio.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The system's own limit on links followed while a path is resolved.
constexpr int kMaxSymlinks = 40;
// Names tried before a folder full of taken names is given up on.
constexpr int kNameAttempts = 1000;

std::atomic<uint64_t> g_nameCounter{0};

// put gets the next byte, the bytes left and the bytes done so far. If the first put of 10 bytes
// takes 4, the second gets p + 4, 6 and 4. With len 0 it is not called and the result is 0.
template <typename Put> int putAll(const void* data, size_t len, Put put) {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t done = 0;
    while (done < len) {
        const ssize_t n = put(p + done, len - done, done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // A return of 0 sets no errno, so a fixed code stands in for it.
        if (n == 0)
            return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void setStage(int* stage, int value) {
    if (stage)
        *stage = value;
}

// Six characters that differ from call to call and from process to process.
void fillName(char* x) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The counter separates calls within one process even at the same clock reading, the process
    // number separates processes. A clash is still possible; O_EXCL in fileio_create_unique
    // settles it.
    uint64_t v = g_nameCounter.fetch_add(1) * 0x9E3779B97F4A7C15ull ^ (uint64_t(::getpid()) << 32) ^
                 uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20);
    v ^= v >> 31;
    v *= 0xBF58476D1CE4E5B9ull;
    v ^= v >> 27;
    for (int i = 0; i < 6; ++i) {
        // Base 62 digits, lowest first: v = 125 gives "bcaaaa" (125 % 62 = 1, then 2, then zeros).
        x[i] = kLetters[v % 62];
        v /= 62;
    }
}

int makeFolders(const char* path, unsigned mode) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder.
    if (::stat(path, &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    // Parents come first, since mkdir makes one level only. The recursion ends at a folder that
    // exists, at a name without a slash, or at "/x", whose parent is the root.
    if (slash != std::string::npos && slash > 0)
        if (const int code = makeFolders(folder.substr(0, slash).c_str(), mode))
            return code;
    if (::mkdir(path, static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
        return errno;
    // Another process may have put something else there meanwhile.
    if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode))
        return ENOTDIR;
    return 0;
}

// Only links in the last part of the path are replaced. A failing lstat ends the walk with
// success, which lets the result name nothing yet. 40 links in a row are followed; a 41st gives
// ELOOP.
int followSymlinks(const char* path, char** target) {
    std::string current = path;
    for (int hops = 0; hops <= kMaxSymlinks; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = ::strdup(current.c_str());
            return *target ? 0 : ENOMEM;
        }
        std::vector<char> buffer(PATH_MAX);
        ssize_t n = 0;
        for (;;) {
            n = ::readlink(current.c_str(), buffer.data(), buffer.size());
            if (n < 0)
                return errno;
            // readlink cuts a long target silently, so a full buffer may hold only part of it and
            // is doubled for another try.
            if (static_cast<size_t>(n) < buffer.size())
                break;
            buffer.resize(buffer.size() * 2);
        }
        const std::string link(buffer.data(), static_cast<size_t>(n));
        if (!link.empty() && link[0] == '/') {
            current = link;
        } else {
            const size_t slash = current.rfind('/');
            // A relative target counts from the link's own folder: "/a/b" leading to "c" becomes
            // "/a/c".
            current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
    }
    return ELOOP;
}

}  // namespace

extern "C" {

int fileio_write_all(int fd, const void* data, size_t len) {
    return putAll(data, len, [fd](const unsigned char* p, size_t n, size_t) { return ::write(fd, p, n); });
}

int fileio_send_all(int fd, const void* data, size_t len) {
    return putAll(data, len, [fd](const unsigned char* p, size_t n, size_t) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

int fileio_pwrite_all(int fd, uint64_t offset, const void* data, size_t len) {
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (offset > static_cast<uint64_t>(LLONG_MAX) || len > static_cast<uint64_t>(LLONG_MAX) - offset)
        return EOVERFLOW;
    return putAll(data, len, [fd, offset](const unsigned char* p, size_t n, size_t done) {
        return ::pwrite(fd, p, n, static_cast<off_t>(offset + done));
    });
}

int fileio_make_folders(const char* path, unsigned mode) {
    if (!path || !*path)
        return ENOENT;
    try {
        return makeFolders(path, mode);
    } catch (...) {
        // Building the strings can throw, and no exception may pass into a C caller.
        return ENOMEM;
    }
}

int fileio_create_unique(char* pattern, unsigned mode, int* fd) {
    const size_t length = pattern ? std::strlen(pattern) : 0;
    if (length < 6 || std::strcmp(pattern + length - 6, "XXXXXX") != 0 || !fd)
        return EINVAL;
    char* x = pattern + length - 6;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        fillName(x);
        // O_EXCL tests and creates in one step, so two processes cannot both get the name. The X's
        // are overwritten by now: a pattern must be reset before it is used again.
        const int opened = ::open(pattern, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (opened >= 0) {
            *fd = opened;
            return 0;
        }
        if (errno != EEXIST)
            return errno;  // the name stays the last one tried
    }
    return EEXIST;
}

int fileio_commit_replace(int fd, const char* temp, const char* target, int* stage) {
    // The flush comes before the rename, so that target does not name a file whose bytes never
    // reached the disk. The first error is kept; later ones from close or unlink do not replace
    // it.
    int code = ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    if (code) {
        setStage(stage, FILEIO_AT_WRITE);
    } else if (::rename(temp, target) != 0) {
        code = errno;
        setStage(stage, FILEIO_AT_PLACE);
    }
    if (code)
        ::unlink(temp);
    return code;
}

int fileio_write_temp(char* pattern, unsigned mode, const void* data, size_t len, int* stage) {
    int fd = -1;
    // Created as 0600, so no other user can open the file before its final bits are set.
    if (const int code = fileio_create_unique(pattern, 0600, &fd)) {
        setStage(stage, FILEIO_AT_CREATE);
        return code;
    }
    // fchmod ignores the umask, which open does not: 0666 under umask 022 would come out as 0644.
    // Even a read-only mode works, as fd is already open for writing.
    int code = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    if (code == 0)
        code = fileio_write_all(fd, data, len);
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    if (code) {
        ::unlink(pattern);
        setStage(stage, FILEIO_AT_WRITE);
    }
    return code;
}

int fileio_link_new(const char* temp, const char* path) {
    return ::link(temp, path) == 0 ? 0 : errno;
}

int fileio_follow_symlinks(const char* path, char** target) {
    if (!path || !target)
        return EINVAL;
    *target = nullptr;
    try {
        return followSymlinks(path, target);
    } catch (...) {
        return ENOMEM;
    }
}

}  // extern "C"
