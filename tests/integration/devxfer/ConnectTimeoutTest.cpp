// The connect time-out against an address that swallows every packet: a switched-off
// device behind a switch must cost the caller the configured time, not the system's
// two minutes. The dropping address lives in a network namespace of the test's own.
#include "devxfer.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSkip = 77;

// Runs in a forked child: a private network namespace with loopback up and a rule that
// drops everything sent to 127.0.0.2:7777. Returns the exit code for the parent.
int runInDroppingNamespace() {
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "cannot create a network namespace (needs root or user namespaces)\n");
        return kSkip;
    }
    if (std::system("ip link set lo up >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "cannot bring up loopback in the namespace (ip from iproute2 missing?)\n");
        return kSkip;
    }
    if (std::system("nft -f - >/dev/null 2>&1 <<'RULES'\n"
                    "table inet orvane_drop {\n"
                    "  chain out { type filter hook output priority 0; ip daddr 127.0.0.2 tcp dport 7777 drop; }\n"
                    "}\n"
                    "RULES") != 0) {
        std::fprintf(stderr, "cannot add a dropping rule (nft from nftables missing?)\n");
        return kSkip;
    }
    SetConnectTimeout(400);
    auto start = std::chrono::steady_clock::now();
    int result = ConnectionTest("127.0.0.2");
    auto elapsed = std::chrono::steady_clock::now() - start;
    int error = devxfer::lastError();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    std::fprintf(stderr, "connect gave %d after %lld ms, error %d\n", result, static_cast<long long>(ms), error);
    if (result != 0 || error != XFER_ERR_SOCKET)
        return 1;
    if (ms < 350 || ms > 3000)
        return 2;

    // A query behaves the same way: it fails within the connect time-out.
    start = std::chrono::steady_clock::now();
    int id = 0;
    if (GetProductID("127.0.0.2", &id) != 0)
        return 3;
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3))
        return 4;
    return 0;
}

}  // namespace

TEST(ConnectTimeout, DroppedConnectFailsAfterTheConfiguredTime) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(runInDroppingNamespace());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkip)
        GTEST_SKIP() << "this machine cannot make a dropping network namespace; see the message above";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's message above";
}

TEST(ConnectTimeout, SettingBelowOneRestoresTheDefault) {
    SetConnectTimeout(250);
    EXPECT_EQ(devxfer::connectTimeoutMs(), 250);
    EXPECT_EQ(GetConnectTimeout(), 250);
    SetConnectTimeout(0);
    EXPECT_EQ(devxfer::connectTimeoutMs(), 5000);
    EXPECT_EQ(GetConnectTimeout(), 5000);
}
