/*
 * Manages a temporary folder whose life is tied to one object, and opens and writes files with
 * checks on the descriptor itself. A non-empty m_path means that the object owns the folder and
 * will delete it; moving hands this duty over. The two file functions are independent of the class
 * and report failures through the optional error text.
 */
#include "core/PrivateTempFolder.h"

#include "fileio.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

void setError(std::string* error, int code) {
    if (error)
        *error = std::strerror(code);
}

}  // namespace

std::optional<PrivateTempFolder> PrivateTempFolder::create(std::string* error) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / "orvane-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder with mode 0700 under a name nobody could have chosen before.
    if (!::mkdtemp(name.data())) {
        setError(error, errno);
        return std::nullopt;
    }
    return PrivateTempFolder(std::string(name.data()));
}

PrivateTempFolder::~PrivateTempFolder() { remove(); }

PrivateTempFolder::PrivateTempFolder(PrivateTempFolder&& other) noexcept : m_path(std::move(other.m_path)) {
    // A moved-from string need not be empty; with a path left in it, the other object's destructor
    // would delete the folder just handed over.
    other.m_path.clear();
}

PrivateTempFolder& PrivateTempFolder::operator=(PrivateTempFolder&& other) noexcept {
    if (this != &other) {
        remove();
        m_path = std::move(other.m_path);
        other.m_path.clear();
    }
    return *this;
}

std::string PrivateTempFolder::file(const std::string& name) const { return m_path + "/" + name; }

void PrivateTempFolder::remove() {
    if (m_path.empty())
        return;
    std::error_code ec;
    // The error_code form reports failure without a filesystem exception, which matters in the
    // destructor and the noexcept move. A failed removal is ignored and not tried again.
    std::filesystem::remove_all(m_path, ec);
    m_path.clear();
}

std::FILE* OpenRegularFile(const std::string& path, std::string* error) {
    // Non-blocking only for the open itself: a FIFO without a writer would hold it.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, errno);
        return nullptr;
    }
    struct stat st {};
    // Asked of the open descriptor, not the path, so the answer is about the very file that will
    // be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        if (error)
            *error = code == EISDIR ? std::strerror(code) : "Not a regular file";
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the stream owns the descriptor, and the caller closes both with fclose.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        setError(error, errno);
        ::close(fd);
    }
    return file;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size, std::string* error, bool* created) {
    // The mode 0600 applies only to a file created here; an existing one is emptied and keeps its
    // mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (created)
        *created = fd >= 0;
    if (fd < 0) {
        setError(error, errno);
        return false;
    }
    int code = fileio_write_all(fd, data, size);
    bool ok = code == 0;
    // close can still report a write error. Its code is taken only when the writing itself
    // succeeded, so the first error is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(path.c_str());
        setError(error, code);
    }
    return ok;
}

}  // namespace orvane
