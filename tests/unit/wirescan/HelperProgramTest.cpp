// orvane-wirescan-helper as the library runs it, fed bytes directly: it takes nothing but
// its three requests, and refuses before it touches any network.
#include "helperproto.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace wirescan;

namespace {

// The exit code stays -1 when the helper could not be started, which no real exit can give.
struct HelperRun {
    int exitCode = -1;
    std::vector<uint8_t> out;
};

// Runs the helper with `args`, sends `input` on its standard input, closes it and reads
// what comes back.
HelperRun runHelper(const std::vector<uint8_t>& input, const std::vector<std::string>& args = {}) {
    int pair[2];
    // Both ends close on exec. The copies made by dup2 below do not carry that flag, so the helper
    // holds the socket only as descriptors 0 and 1.
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(WIRESCAN_HELPER_PATH)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The helper starts with an empty environment, so its answers here cannot depend on the
    // variables of the test run.
    char* envp[] = {nullptr};
    pid_t pid = 0;
    HelperRun r;
    // posix_spawn returns the error number itself rather than -1, hence the test against 0 below.
    int spawned = ::posix_spawn(&pid, WIRESCAN_HELPER_PATH, &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        ADD_FAILURE() << "cannot start " << WIRESCAN_HELPER_PATH;
        return r;
    }
    // Empty input sends nothing and the helper sees only the end of the stream. MSG_NOSIGNAL
    // matters when the helper has already exited without reading: the send then fails instead of
    // killing the test with SIGPIPE.
    if (!input.empty())
        ::send(pair[0], input.data(), input.size(), MSG_NOSIGNAL);
    ::shutdown(pair[0], SHUT_WR);
    uint8_t buf[4096];
    ssize_t n;
    // The loop ends when the last descriptor of the other end is closed. The parent has to close
    // its own pair[1] first, or recv would wait forever after the helper exits.
    while ((n = ::recv(pair[0], buf, sizeof buf, 0)) > 0)
        r.out.insert(r.out.end(), buf, buf + n);
    ::close(pair[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A helper killed by a signal is reported the way a shell does it, so signal 11 gives 139 and
    // cannot pass for exit code 1 or 2.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

helper::Request request(uint8_t kind, const std::string& adapter) {
    helper::Request r;
    r.kind = kind;
    r.adapterId = adapter;
    r.selection.code = {0x20, 0x23};
    r.selection.model = "KT450F";
    // The protocol refuses a probe that carries a time and a search that carries a record, so each
    // is filled in only for the kinds that may have it.
    r.timeMs = kind == helper::kProbe ? 0 : 500;
    if (kind == helper::kSetAddress)
        r.record[1] = 0x02;
    return r;
}

}  // namespace

// The request itself is well formed, so only the extra arguments can cause the refusal.
TEST(HelperProgram, RefusesArguments) {
    HelperRun r = runHelper(helper::writeRequest(request(helper::kProbe, "lo")), {"--search", "eth0"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.empty()) << "no answer to a caller that is not the library";
}

TEST(HelperProgram, RefusesAnythingButItsRequests) {
    std::vector<uint8_t> valid = helper::writeRequest(request(helper::kSearch, "nosuchif0"));
    std::vector<uint8_t> otherKind = valid;
    otherKind[5] = 9;
    std::vector<uint8_t> shellish = valid;
    // The adapter name starts at byte 8. Four characters are copied without the closing zero and
    // byte 12 becomes a blank, which turns "nosuchif0" into "a;sh hif0".
    const char injected[] = "a;sh";
    std::copy(injected, injected + 4, shellish.begin() + 8);
    shellish[12] = ' ';
    std::vector<uint8_t> text(std::begin("probe eth0\n"), std::end("probe eth0\n"));
    const std::vector<std::vector<uint8_t>> inputs = {{}, text, otherKind, shellish, std::vector<uint8_t>(96, 0),
                                                      std::vector<uint8_t>(valid.begin(), valid.end() - 1)};
    for (size_t i = 0; i < inputs.size(); ++i) {
        HelperRun r = runHelper(inputs[i]);
        EXPECT_EQ(r.exitCode, 2) << "input " << i;
        // Exit code 2 is shared with the refusal of arguments, but here a whole answer is still
        // written.
        auto answer = helper::readAnswer(r.out.data(), r.out.size());
        ASSERT_TRUE(answer) << "input " << i << ": the refusal is an answer of the protocol";
        EXPECT_EQ(answer->status.code, WIRESCAN_ERR_HELPER) << "input " << i;
        EXPECT_NE(answer->status.text.find("refused"), std::string::npos) << answer->status.text;
        EXPECT_TRUE(answer->records.empty());
    }
}

TEST(HelperProgram, UnusableAdaptersAreNamedBeforeAnySocket) {
    for (uint8_t kind : {helper::kProbe, helper::kSearch, helper::kSetAddress}) {
        // These requests are well formed, so they get past the parser: exit code 1, and the answer
        // repeats the kind asked for.
        HelperRun r = runHelper(helper::writeRequest(request(kind, "nosuchif0")));
        EXPECT_EQ(r.exitCode, 1);
        auto answer = helper::readAnswer(r.out.data(), r.out.size());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, kind);
        EXPECT_EQ(answer->status.code, WIRESCAN_ERR_ADAPTER);
        EXPECT_NE(answer->status.text.find("nosuchif0"), std::string::npos) << answer->status.text;
    }
    // Loopback is no Ethernet adapter.
    HelperRun r = runHelper(helper::writeRequest(request(helper::kProbe, "lo")));
    auto answer = helper::readAnswer(r.out.data(), r.out.size());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status.code, WIRESCAN_ERR_ADAPTER);
}
