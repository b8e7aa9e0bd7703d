// The helper kept to a group (root:orvane 0750, as the package installs it): a user outside the
// group is told how to join it, not how to grant a capability. Runs as root, which can take
// another user's identity in a child process; skips otherwise.
#include "helperclient.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

TEST(HelperGroup, AUserOutsideTheGroupIsToldHowToJoinIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run a child as another user";
    testsupport::ScratchDir dir("helper-group");
    ::chmod(dir.str().c_str(), 0755);
    const std::string helper = dir.file("orvane-wirescan-helper");
    std::ofstream(helper) << "#!/bin/sh\nexit 0\n";
    ASSERT_EQ(::chown(helper.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(helper.c_str(), 0750), 0);

    // root itself is in the group: nothing to say.
    EXPECT_EQ(wirescan::helper::outsideGroup(helper), "");

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(out[0]);
        const gid_t nogroup = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        wirescan::helper::Request request;
        wirescan::helper::Answer answer;
        const wirescan::Status s = wirescan::helper::run(helper, request, answer);
        const std::string text = std::to_string(s.code) + "\n" + wirescan::helper::outsideGroup(helper) + "\n" +
                                 s.text;
        if (::write(out[1], text.data(), text.size()) < 0)
            ::_exit(4);
        ::_exit(0);
    }
    ::close(out[1]);
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string group = ::getgrgid(0) ? ::getgrgid(0)->gr_name : "0";
    EXPECT_EQ(got.substr(0, got.find('\n')), std::to_string(WIRESCAN_ERR_PERMISSION)) << got;
    EXPECT_NE(got.find("\n" + group + "\n"), std::string::npos) << got;
    EXPECT_NE(got.find("sudo usermod -aG " + group + " nobody\", then log in again"), std::string::npos) << got;
    EXPECT_TRUE(wirescan::helper::isGroupAdvice(got.substr(got.find('\n', got.find('\n') + 1) + 1))) << got;
}
