// Without CAP_NET_RAW the library goes through the helper; without a helper that holds it
// the calls fail with a reason that says how to grant it. Each case runs in a forked child
// that gives up its capabilities (or its root identity) before the first call; the devices
// are the mfpsim program in the devices' namespace.
#include "BackgroundProgram.h"
#include "ScratchDir.h"
#include "WirescanNet.h"

#include "internal.h"

#include <grp.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <linux/if_ether.h>

using namespace wstest;

namespace {

enum class Identity {
    RootWithoutCapabilities,  // uid 0 with empty capability sets: a program it runs gets them back
    RootWithoutNetRawAtAll,   // and CAP_NET_RAW out of the bounding set: nothing it runs can have it
    Nobody,                   // uid 65534: only a file capability helps
};

// Starts the two devices in the devices' namespace, as a separate program: the children
// forked below must not inherit threads of a fleet.
class SimInNamespace {
public:
    SimInNamespace(const NetnsPair& net, const testsupport::ScratchDir& dir) {
        std::string config = dir.file("fleet.json");
        std::ofstream(config) << R"({"devices": [
            {"address": "127.0.1.1", "mac": "020000000001"},
            {"address": "127.0.1.2", "mac": "020000000002", "discovery": {"mask": "255.255.0.0"}}]})";
        m_program = std::make_unique<testrun::BackgroundProgram>(
            "ip", std::vector<std::string>{"netns", "exec", net.devicesNamespace(), MFPSIM_PATH, "--config", config,
                                           "--l2", net.devicesInterface()});
        m_ready = m_program->firstLine().find("discovery on") != std::string::npos;
    }
    bool ready() const { return m_ready; }
    std::string err() const { return m_program->err(); }

private:
    std::unique_ptr<testrun::BackgroundProgram> m_program;
    bool m_ready = false;
};

bool dropAll() {
    cap_t none = cap_init();
    bool ok = none && cap_set_proc(none) == 0;
    cap_free(none);
    return ok;
}

[[noreturn]] void reportAndExit(int fd, const std::string& line) {
    ssize_t ignored = ::write(fd, line.data(), line.size());
    (void)ignored;
    ::_exit(0);
}

// In the child: become `who`, then search through the library as any program would.
// Writes "opened count error|text" to fd.
[[noreturn]] void searchAs(Identity who, const NetnsPair& net, const std::string& helper, int fd) {
    auto report = [fd](const std::string& line) { reportAndExit(fd, line); };
    try {
        NetnsPair::enter(net.searcherNamespace());
    } catch (...) {
        report("enter failed");
    }
    if (who == Identity::RootWithoutNetRawAtAll && ::prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0)
        report("cannot drop from the bounding set");
    if (who == Identity::Nobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
        report("cannot become nobody");
    if (!dropAll())
        report("cannot drop capabilities");
    int probe = ::socket(AF_PACKET, SOCK_DGRAM, 0);
    if (probe >= 0)
        report("the child still opens packet sockets");
    wirescan::internal::setHelperPathForTesting(helper);
    int opened = WirescanOpen(net.searcherInterface().c_str(), kCode, 6, "KT450F");
    uint32_t count = 0;
    if (opened)
        WirescanSearch(kSearchMs, &count, 0, nullptr);
    int error = WirescanGetLastError();
    reportAndExit(fd, std::to_string(opened) + " " + std::to_string(count) + " " + std::to_string(error) + "|" +
           WirescanErrorText());
}

std::string runChild(Identity who, const NetnsPair& net, const std::string& helper) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return "no pipe";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        searchAs(who, net, helper, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buf[1024];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    ::waitpid(child, nullptr, 0);
    return out;
}

}  // namespace

TEST(Privileges, WithoutTheCapabilityTheHelperDoesTheWork) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    testsupport::ScratchDir dir;
    SimInNamespace sim(net, dir);
    ASSERT_TRUE(sim.ready()) << sim.err();
    // As root without capabilities, the helper run from this process gets them back, as a
    // helper with the file capability does for anyone.
    EXPECT_EQ(runChild(Identity::RootWithoutCapabilities, net, WIRESCAN_HELPER_PATH), "1 2 6|2 devices answered; call again with a buffer for them");
}

TEST(Privileges, AFileCapabilityOnTheHelperServesAnyUser) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    testsupport::ScratchDir dir;
    ::chmod(dir.str().c_str(), 0755);
    std::string helper = dir.file("orvane-wirescan-helper");
    std::filesystem::copy_file(WIRESCAN_HELPER_PATH, helper);
    ::chmod(helper.c_str(), 0755);
    if (std::system(("setcap cap_net_raw+ep " + helper + " >/dev/null 2>&1").c_str()) != 0)
        GTEST_SKIP() << "setcap cannot give a file capability here (libcap2-bin missing, or a file system "
                        "without extended attributes)";
    SimInNamespace sim(net, dir);
    ASSERT_TRUE(sim.ready()) << sim.err();
    std::string result = runChild(Identity::Nobody, net, helper);
    EXPECT_EQ(result.substr(0, 6), "1 2 6|") << result;

    // The same user with a helper that lacks the capability is told how to grant it.
    std::string plain = dir.file("plain-helper");
    std::filesystem::copy_file(WIRESCAN_HELPER_PATH, plain);
    ::chmod(plain.c_str(), 0755);
    result = runChild(Identity::Nobody, net, plain);
    EXPECT_EQ(result.substr(0, 6), "0 0 4|") << result;
    EXPECT_NE(result.find("sudo setcap cap_net_raw+ep " + plain), std::string::npos) << result;
}

TEST(Privileges, WithoutEitherTheReasonSaysHowToGrantIt) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    std::string result = runChild(Identity::RootWithoutNetRawAtAll, net, WIRESCAN_HELPER_PATH);
    EXPECT_EQ(result.substr(0, 6), "0 0 4|") << result;
    EXPECT_NE(result.find("CAP_NET_RAW"), std::string::npos) << result;
    EXPECT_NE(result.find("setcap cap_net_raw+ep"), std::string::npos) << result;

    // And with no helper at all, where to put it.
    result = runChild(Identity::RootWithoutNetRawAtAll, net, "/nonexistent/orvane-wirescan-helper");
    EXPECT_EQ(result.substr(0, 6), "0 0 4|") << result;
}
