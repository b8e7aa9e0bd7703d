/*
 * Finds out what an output path named by the user leads to and writes the bytes in the way that
 * suits it: to the standard output, into an existing stream, or through WriteFileAtomically.
 * ExamineOutputPath decides with stat, and both the question and the write call it afresh. Writing
 * does not ask, so a caller that wants the question calls ConfirmOutputFile first. The inner
 * writers pass errno codes up, and setError turns them into texts.
 */
#include "core/UserFiles.h"

#include "core/AtomicFile.h"
#include "core/BookFiles.h"
#include "fileio.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace orvane {

namespace {

void setError(std::string* error, const std::string& what, int code) {
    if (error)
        *error = what + ": " + std::strerror(code);
}

// A reader that went away gives EPIPE instead of ending the process: SIGPIPE is held back on
// this thread while the output is written, and one it raised is taken back afterwards.
class SigpipeHeld {
  public:
    // A SIGPIPE that was already pending is not the output's doing. It is noted here so that the
    // destructor leaves it pending.
    SigpipeHeld() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigpipeHeld() {
        if (!m_wasPending) {
            // The zero timeout makes sigtimedwait poll: it takes a pending SIGPIPE, or fails at
            // once when there is none. This must come before the old mask is restored, since
            // unblocking the signal would deliver it.
            const struct timespec none {};
            while (sigtimedwait(&m_pipe, nullptr, &none) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

  private:
    sigset_t m_pipe{}, m_old{};
    bool m_wasPending = false;
};

// Writes all of bytes to fd; 0, or the errno of the failure.
int writeAll(int fd, const std::string& bytes, bool socket) {
    return socket ? fileio_send_all(fd, bytes.data(), bytes.size()) : fileio_write_all(fd, bytes.data(), bytes.size());
}

bool writeStandardOutput(const std::string& bytes, std::string* error) {
    // What the program printed before goes first.
    std::cout.flush();
    std::fflush(stdout);
    SigpipeHeld held;
    // The bytes go straight to the descriptor, past the buffers of std::cout and stdio, which is
    // why both are flushed above.
    if (const int code = writeAll(STDOUT_FILENO, bytes, false)) {
        setError(error, "cannot write to the standard output", code);
        return false;
    }
    return true;
}

int connectSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for a closing zero byte, which the zero-initialised address
    // supplies. Where sun_path has 108 bytes, as on Linux, the longest path taken is 107.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // close may change errno, and the caller reads errno to say why the connection failed.
        const int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

bool writeStream(const std::string& path, const std::string& bytes, std::string* error) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        setError(error, "cannot open " + path, errno);
        return false;
    }
    // A socket file cannot be opened with open; it has to be connected to, and writeAll then sends
    // instead of writing.
    const bool socket = S_ISSOCK(st.st_mode);
    int fd = -1;
    if (socket) {
        fd = connectSocket(path);
    } else {
        // Non-blocking for the open: a FIFO nobody reads would hold it for ever, a terminal
        // line could wait for its carrier.
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        // ENXIO on a FIFO means that no reader has it open. The system's text for that code would
        // not say so, hence a message of its own.
        if (fd < 0 && errno == ENXIO && S_ISFIFO(st.st_mode)) {
            if (error)
                *error = "cannot write to " + path + ": it is a FIFO that no program reads from";
            return false;
        }
        // Back to blocking once the open is done; otherwise a slow reader would make the write
        // fail with EAGAIN instead of wait.
        if (fd >= 0)
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    if (fd < 0) {
        setError(error, "cannot open " + path, errno);
        return false;
    }
    int code = 0;
    {
        SigpipeHeld held;
        code = writeAll(fd, bytes, socket);
    }
    // An error of close counts only when the write went well, so the first failure is the one
    // reported.
    if (::close(fd) != 0 && code == 0 && errno != EINTR)
        code = errno;
    if (code) {
        setError(error, "cannot write to " + path, code);
        return false;
    }
    return true;
}

}  // namespace

OutputPath ExamineOutputPath(const std::string& path) {
    OutputPath out;
    out.target = path;
    // Tested before the file system is asked, so a file really called "-" has to be named as
    // "./-".
    if (path == STANDARD_OUTPUT_NAME) {
        out.kind = OutputKind::StandardOutput;
        return out;
    }
    if (path.empty()) {
        out.kind = OutputKind::Refused;
        out.reason = "is no file name";
        return out;
    }
    // The system follows every link (those of /proc too) to find what is there.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISSOCK(st.st_mode)) {
            out.kind = OutputKind::Stream;
            return out;
        }
        if (!S_ISREG(st.st_mode)) {
            out.kind = OutputKind::Refused;
            out.reason = "is " + FileKindText(st.st_mode) + ", not a file";
            return out;
        }
        out.kind = OutputKind::Regular;
    } else if (errno == ELOOP) {
        out.kind = OutputKind::Refused;
        out.reason = "is a loop of symbolic links";
        return out;
    }
    // A regular file gets here, and so does a path that stat could not resolve, whose kind is
    // still the default New. A link that names nothing is thus New, with the missing file as its
    // target.
    std::string reason;
    if (!FollowSymlinks(path, out.target, &reason)) {
        out.kind = OutputKind::Refused;
        // FollowSymlinks was handed out.target to fill, so the path as given is put back.
        out.target = path;
        out.reason = "is a loop of symbolic links";
    }
    return out;
}

bool ConfirmOutputFile(const std::string& path, Prompter& prompter, const StringTable& table) {
    // A refused path gives true as well, without a question: WriteOutputFile is the one that
    // reports the refusal.
    if (ExamineOutputPath(path).kind != OutputKind::Regular)
        return true;
    return prompter.message(MSG_FILE_EXISTS_OVERWRITE, table.text(MSG_FILE_EXISTS_OVERWRITE), MessageIcon::Question,
                            MessageButtons::YesNo) == MessageAnswer::Yes;
}

bool WriteOutputFile(const std::string& path, const std::string& bytes, std::string* error, FileAccess access) {
    const OutputPath where = ExamineOutputPath(path);
    switch (where.kind) {
    case OutputKind::StandardOutput: return writeStandardOutput(bytes, error);
    case OutputKind::Stream: return writeStream(path, bytes, error);
    case OutputKind::Refused:
        if (error)
            *error = path + " " + where.reason + ": nothing is written";
        return false;
    case OutputKind::New:
    case OutputKind::Regular: break;
    }
    // The resolved target is passed, not path, so that the file a link names is replaced and the
    // link itself stays.
    return WriteFileAtomically(where.target, bytes, error, access);
}

std::optional<std::string> InputFileProblem(const std::string& path, bool folderAllowed) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode) || (folderAllowed && S_ISDIR(st.st_mode)))
        return std::nullopt;
    return "is " + FileKindText(st.st_mode) + (folderAllowed ? ", not a file or a folder" : ", not a file");
}

}  // namespace orvane
