// Secrets in clear in memory: no core dumps while one is held, memory of their own that is
// locked and wiped, and no copy left behind by the LDAP configuration's reader.
#include "core/SecretText.h"
#include "core/ldap/LdapServerConfig.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

using namespace orvane;

namespace {

// VmLck of /proc/self/status in kB, or -1.
long lockedKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmLck:") == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Runs f in a child process (whose dumpable state is its own) and returns its exit code.
template <class F> int inChild(F f) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(f());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(SecretText, HoldingOneEndsCoreDumps) {
    EXPECT_EQ(inChild([] {
                  if (::prctl(PR_GET_DUMPABLE) != 1)
                      return 1;  // (a child of a dumpable process starts dumpable)
                  SecretText empty;
                  if (::prctl(PR_GET_DUMPABLE) != 1)
                      return 2;  // nothing held yet
                  SecretText held("s3cret");
                  if (::prctl(PR_GET_DUMPABLE) != 0)
                      return 3;
                  return 0;
              }),
              0);
}

TEST(SecretText, BehavesAsTheTextAndCopiesAreTheirOwn) {
    const size_t before = SecretText::LiveBuffers();
    {
        SecretText a("pw12");
        EXPECT_EQ(a, "pw12");
        EXPECT_EQ(a.size(), 4u);
        EXPECT_STREQ(a.c_str(), "pw12");
        SecretText b = a;
        EXPECT_NE(static_cast<const void*>(a.c_str()), static_cast<const void*>(b.c_str()));
        EXPECT_EQ(SecretText::LiveBuffers(), before + 2);
        b.push_back('!');
        EXPECT_EQ(b, std::string("pw12!"));
        EXPECT_EQ(a.first(2), "pw");
        SecretText moved = std::move(b);
        EXPECT_EQ(moved, "pw12!");
        EXPECT_EQ(SecretText::LiveBuffers(), before + 2) << "a move takes the memory along";
        SecretText none;
        EXPECT_TRUE(none.empty());
        EXPECT_STREQ(none.c_str(), "");
        EXPECT_EQ(SecretText(std::string("a\0b", 3)).size(), 3u);
        a.assign(a.c_str() + 1, 2);  // a part of itself
        EXPECT_EQ(a, "w1");
    }
    EXPECT_EQ(SecretText::LiveBuffers(), before) << "every copy gave its memory back";
}

TEST(SecretText, TheMemoryIsWipedWhenTheTextChangesAndLockedWhereTheLimitAllows) {
    SecretText s("a rather long password");
    const char* p = s.c_str();
    s.assign("ab", 2);
    ASSERT_EQ(static_cast<const void*>(s.c_str()), static_cast<const void*>(p)) << "the same memory";
    for (size_t i = 2; i < 22; ++i)
        EXPECT_EQ(p[i], '\0') << i;
    s.clear();
    EXPECT_EQ(p[0], '\0');
    EXPECT_EQ(p[1], '\0');

    std::string plain = "typed password";
    WipeString(plain);
    EXPECT_TRUE(plain.empty());

    rlimit limit{};
    if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0 || limit.rlim_cur < 1024 * 1024 || lockedKb() < 0)
        GTEST_SKIP() << "locking is limited here (RLIMIT_MEMLOCK)";
    const long locked = lockedKb();
    const SecretText more[8] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    EXPECT_GT(lockedKb(), locked) << "the texts' memory is locked";
}

TEST(SecretText, TheConfigurationReaderLeavesNoCopyOfAPassword) {
    // A file written elsewhere: the password nibble-exchanged ("abcd" as 0x16 0x26 0x36 0x46).
    LdapServerConfig c;
    c.m_strServerName = "ldap1";
    std::string bytes;
    auto word = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::string texts[8] = {"ldap1", "", "\x16\x26\x36\x46", "cn", "mail", "", "", ""};
    word(1);
    word(44 + 5 + 4 + 2 + 4);
    for (const std::string& t : texts) {
        word(static_cast<uint32_t>(t.size() + 1));
        bytes += t;
        bytes.push_back('\0');
    }
    const size_t before = SecretText::LiveBuffers();
    {
        const LdapConfigRead r = DecodeLdapConfig(bytes, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(r.servers[0].m_strPassword, "abcd");
        EXPECT_EQ(SecretText::LiveBuffers(), before + 1);
    }
    EXPECT_EQ(SecretText::LiveBuffers(), before);
}
