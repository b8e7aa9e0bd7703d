/*
 * Starts the privileged helper as a child process, hands it one request over a Unix socket pair
 * and reads back one answer. A path comes from the test setting or from a search around the folder
 * this code was loaded from, and run() does the whole exchange with it: spawn, send, half-close,
 * read to the end, reap, parse. When the start is refused for lack of permission, the file's group
 * decides whether the failure says how to join it. Only the test path is shared between threads;
 * each run has its own sockets and child.
 */
#include "helperclient.h"

#include "fileio.h"
#include "internal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace wirescan::helper {

namespace {

constexpr const char* kHelperName = "orvane-wirescan-helper";
// Time the helper may take beyond the request's own: starting, the probe, writing back.
constexpr int kGraceMs = 10000;

std::mutex g_pathMutex;
std::string g_testPath;

// The folder of the object this code is linked into: the shared library, or the program
// that links the static copy.
std::string moduleFolder() {
    // The address of a function in this object leads dladdr to the file holding it. For a main
    // program that name can be as it was typed, so realpath may fail and /proc/self/exe is read
    // instead.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&candidatePaths), &info) == 0 || info.dli_fname == nullptr)
        return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved) == nullptr) {
        // readlink adds no terminator, so one byte is kept back for it.
        ssize_t n = ::readlink("/proc/self/exe", resolved, sizeof resolved - 1);
        if (n <= 0)
            return {};
        resolved[n] = '\0';
    }
    std::string path = resolved;
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool executableFile(const std::string& path) {
    // Directories can carry execute permission too, hence the regular file test.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Also the mark isGroupAdvice() looks for, so groupAdvice() must keep it at the very start of its
// text.
constexpr const char* kGroupAdvice =
    "searching the LAN and changing device addresses is kept to the members of the group ";

bool regularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status broken(const std::string& why) {
    return Status::failure(WIRESCAN_ERR_HELPER, "the helper program " + why);
}

// Reads until the helper closes, at most one byte beyond the largest answer.
bool readAll(int fd, std::vector<uint8_t>& out, int waitMs) {
    // 272 + 4096 x 25 + 1 = 102673 bytes: reaching this already proves the answer too long, and
    // readAnswer() is left to refuse it.
    const size_t limit = kAnswerHeadSize + kMaxDevices * WIRESCAN_DEVICE_RECORD_SIZE + 1;
    // One deadline for the whole answer: a helper that sends it in small pieces gains no extra
    // time.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    uint8_t buf[8192];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // End of stream is the only sign that the answer is complete; its length is not checked
        // here.
        if (n == 0)
            return true;
        out.insert(out.end(), buf, buf + n);
        if (out.size() >= limit)
            return true;
    }
}

}  // namespace

bool isGroupAdvice(const std::string& text) { return text.compare(0, std::strlen(kGroupAdvice), kGroupAdvice) == 0; }

std::string outsideGroup(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & S_IXGRP) == 0 || (st.st_mode & S_IXOTH) != 0)
        return {};
    // Only a helper that the group may run and others may not is kept to a group.
    if (st.st_gid == ::getegid())
        return {};
    // The extra element keeps the size above zero, as getgroups with size 0 only counts and fills
    // nothing. If the call fails, n is -1 and the loop is skipped.
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
    const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
    for (int i = 0; i < n; ++i)
        if (groups[static_cast<size_t>(i)] == st.st_gid)
            return {};
    struct group entry {};
    struct group* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->gr_name)
        return found->gr_name;
    // A group without a readable entry is given by its number, so the result is still non-empty
    // and counts as "outside".
    return std::to_string(st.st_gid);
}

std::string groupAdvice(const std::string& path, const std::string& group) {
    std::string user;
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        user = found->pw_name;
    if (user.empty())
        user = "USER";
    return kGroupAdvice + group +
           " (the helper program " + path + " may be run by them only): join it with \"sudo usermod -aG " + group +
           " " + user + "\", then log in again";
}

std::vector<std::string> candidatePaths() {
    std::string folder = moduleFolder();
    if (folder.empty())
        return {};
    std::vector<std::string> paths;
#ifdef WIRESCAN_HELPER_FROM_LIBDIR
    // Where the installation rules put the helper, seen from where they put the library
    // (for a multiarch library folder "../../libexec/orvane").
    paths.push_back(folder + "/" WIRESCAN_HELPER_FROM_LIBDIR "/" + kHelperName);
#endif
    for (const char* relative : {"/../libexec/orvane/", "/../bin/", "/"}) {
        // Duplicates are found by text: with "../libexec/orvane" configured and the library in
        // /usr/lib, the first entry here equals the one already listed and is skipped.
        std::string path = folder + relative + kHelperName;
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    return paths;
}

// The runnable pass covers every candidate before the second pass starts, so a runnable helper in
// a later folder wins over one in an earlier folder that this user may not run.
std::string locate() {
    {
        // Held only while the test path is copied, not during the file lookups. That path is
        // returned unchecked.
        std::lock_guard<std::mutex> lock(g_pathMutex);
        if (!g_testPath.empty())
            return g_testPath;
    }
    // An installed helper that this user may not run (root:orvane 0750, for a user outside the
    // group) is found all the same, so that its start can say why it fails.
    for (bool mayRun : {true, false})
        for (const std::string& p : candidatePaths())
            if (mayRun ? executableFile(p) : regularFile(p)) {
                char resolved[PATH_MAX];
                return ::realpath(p.c_str(), resolved) ? std::string(resolved) : p;
            }
    return {};
}

// Success means only that a well-formed answer arrived; the outcome of the search or address
// change is in answer.status. On failure `answer` is left untouched.
Status run(const std::string& path, const Request& request, Answer& answer) {
    int pair[2];
    // Close-on-exec keeps both original descriptors out of the helper, which gets only the copies
    // on 0 and 1. If it held our end too, it would not see the end of the request.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return broken(std::string("cannot be connected: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The helper refuses any argument beyond its name, and the empty environment keeps the
    // caller's variables from it.
    char* argv[] = {const_cast<char*>(kHelperName), nullptr};
    char* envp[] = {nullptr};
    pid_t pid = 0;
    int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    // posix_spawn returns the error number itself, so errno is not used here.
    if (spawned != 0) {
        ::close(pair[0]);
        if (spawned == EACCES || spawned == EPERM || spawned == ENOENT) {
            const std::string group = (spawned == EACCES || spawned == EPERM) ? outsideGroup(path) : std::string();
            if (!group.empty())
                return Status::failure(WIRESCAN_ERR_PERMISSION, groupAdvice(path, group));
            return Status::failure(WIRESCAN_ERR_PERMISSION, "the helper program " + path + " cannot be run: " +
                                                                std::strerror(spawned));
        }
        return broken(path + " cannot be started: " + std::strerror(spawned));
    }

    std::vector<uint8_t> bytes;
    const std::vector<uint8_t> requestBytes = writeRequest(request);
    // The shutdown after sending matters: the helper reads on after 96 bytes until the stream
    // ends, and would otherwise wait out its own 10 seconds.
    bool sent = fileio_send_all(pair[0], requestBytes.data(), requestBytes.size()) == 0;
    ::shutdown(pair[0], SHUT_WR);
    // A request of 3000 ms is given 13000 ms; a probe with time 0 gets the grace alone.
    bool complete = sent && readAll(pair[0], bytes, static_cast<int>(request.timeMs) + kGraceMs);
    ::close(pair[0]);
    // Must come before waitpid, which would otherwise block for as long as a stuck helper runs.
    if (!complete)
        ::kill(pid, SIGKILL);
    // Reaps the child so no zombie stays behind. The exit code is not consulted, since the answer
    // carries the reason for a failure.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    if (!complete)
        return broken(path + " did not answer in time");
    auto parsed = readAnswer(bytes.data(), bytes.size());
    // A failure may carry another kind: a helper that refuses the request before parsing it
    // answers with kind 0.
    if (!parsed || (parsed->kind != request.kind && parsed->status.ok()))
        return broken(path + " gave an answer that is not of its protocol");
    answer = std::move(*parsed);
    return Status::success();
}

}  // namespace wirescan::helper

namespace wirescan::internal {

// Affects later locate() calls; an empty path brings back the normal search.
void setHelperPathForTesting(const std::string& path) {
    std::lock_guard<std::mutex> lock(helper::g_pathMutex);
    helper::g_testPath = path;
}

}  // namespace wirescan::internal
