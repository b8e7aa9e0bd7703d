// The file toolkit: whole writes, folders, write-then-rename, link without replacing, links
// followed.
#include "fileio.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ScratchDir;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets the umask for the test and back.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

std::vector<char> pattern(const std::string& text) {
    std::vector<char> p(text.begin(), text.end());
    p.push_back('\0');
    return p;
}

TEST(FileIo, WriteAllPutsEveryByteThroughAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string bytes(1 << 20, '\0');  // far more than a pipe holds at once
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            got.append(buf, static_cast<size_t>(n));
    });
    EXPECT_EQ(fileio_write_all(fds[1], bytes.data(), bytes.size()), 0);
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(got, bytes);
}

TEST(FileIo, SendAllToAPeerThatLeftIsEpipeNotASignal) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    const std::string bytes(1000, 'x');
    EXPECT_EQ(fileio_send_all(pair[0], bytes.data(), bytes.size()), EPIPE);
    ::close(pair[0]);
}

TEST(FileIo, WriteAllToABadDescriptorSaysWhy) {
    EXPECT_EQ(fileio_write_all(-1, "x", 1), EBADF);
    EXPECT_EQ(fileio_write_all(-1, "", 0), 0);  // nothing to write is done at once
}

TEST(FileIo, PwriteAllWritesAtTheOffsetAndRefusesOneBeyondTheFileSize) {
    ScratchDir dir;
    const std::string path = dir.file("f");
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileio_pwrite_all(fd, 0, "aaaa", 4), 0);
    EXPECT_EQ(fileio_pwrite_all(fd, 2, "bb", 2), 0);
    EXPECT_EQ(fileio_pwrite_all(fd, UINT64_MAX - 1, "cc", 2), EOVERFLOW);
    ::close(fd);
    EXPECT_EQ(slurp(path), "aabb");
}

TEST(FileIo, MakeFoldersMakesEveryMissingLevelWithTheMode) {
    ScratchDir dir;
    Umask mask(022);
    const std::string deep = dir.file("a/b/c");
    EXPECT_EQ(fileio_make_folders(deep.c_str(), 0700), 0);
    EXPECT_EQ(modeOf(dir.file("a")), 0700u);
    EXPECT_EQ(modeOf(deep), 0700u);
    EXPECT_EQ(fileio_make_folders(deep.c_str(), 0700), 0) << "a folder that is there is success";
    EXPECT_EQ(fileio_make_folders(dir.file("d").c_str(), 0777), 0);
    EXPECT_EQ(modeOf(dir.file("d")), 0755u) << "the umask applies";
}

TEST(FileIo, MakeFoldersRefusesAFileInTheWay) {
    ScratchDir dir;
    std::ofstream(dir.file("file")) << "x";
    EXPECT_EQ(fileio_make_folders(dir.file("file").c_str(), 0700), ENOTDIR);
    EXPECT_EQ(fileio_make_folders(dir.file("file/below").c_str(), 0700), ENOTDIR);
    EXPECT_EQ(fileio_make_folders("", 0700), ENOENT);
    EXPECT_EQ(slurp(dir.file("file")), "x");
}

TEST(FileIo, CreateUniqueGivesNewNamesUnderTheUmask) {
    ScratchDir dir;
    Umask mask(022);
    auto first = pattern(dir.file("t.tmpXXXXXX"));
    auto second = pattern(dir.file("t.tmpXXXXXX"));
    int a = -1, b = -1;
    ASSERT_EQ(fileio_create_unique(first.data(), 0666, &a), 0);
    ASSERT_EQ(fileio_create_unique(second.data(), 0600, &b), 0);
    ::close(a);
    ::close(b);
    EXPECT_NE(std::string(first.data()), std::string(second.data()));
    EXPECT_EQ(std::string(first.data()).find("XXXXXX"), std::string::npos);
    EXPECT_EQ(modeOf(first.data()), 0644u);
    EXPECT_EQ(modeOf(second.data()), 0600u);
}

TEST(FileIo, CreateUniqueRefusesAPatternWithoutItsSixLetters) {
    ScratchDir dir;
    int fd = -1;
    for (const std::string bad : {"", "XXXXX", "name", "nameXXXXXX.tmp"}) {
        auto p = pattern(bad.empty() ? bad : dir.file(bad));
        EXPECT_EQ(fileio_create_unique(p.data(), 0600, &fd), EINVAL) << bad;
    }
    auto missing = pattern(dir.file("no/such/XXXXXX"));
    EXPECT_EQ(fileio_create_unique(missing.data(), 0600, &fd), ENOENT);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(FileIo, WriteTempMakesAWholeFileWithExactlyTheMode) {
    ScratchDir dir;
    Umask mask(0277);  // a mask that would take the owner's write bit: the mode still holds
    auto name = pattern(dir.file(".key-XXXXXX"));
    int stage = 0;
    ASSERT_EQ(fileio_write_temp(name.data(), 0600, "secret", 6, &stage), 0);
    EXPECT_EQ(slurp(name.data()), "secret");
    EXPECT_EQ(modeOf(name.data()), 0600u);
}

TEST(FileIo, WriteTempThatCannotCreateSaysSoAndLeavesNothing) {
    ScratchDir dir;
    auto name = pattern(dir.file("gone/XXXXXX"));
    int stage = 0;
    EXPECT_EQ(fileio_write_temp(name.data(), 0600, "x", 1, &stage), ENOENT);
    EXPECT_EQ(stage, FILEIO_AT_CREATE);
    EXPECT_TRUE(dir.entries().empty());
}

TEST(FileIo, CommitReplaceRenamesOverTheTarget) {
    ScratchDir dir;
    const std::string target = dir.file("book.csv");
    std::ofstream(target) << "old";
    auto temp = pattern(target + ".tmp-XXXXXX");
    int fd = -1;
    ASSERT_EQ(fileio_create_unique(temp.data(), 0600, &fd), 0);
    ASSERT_EQ(fileio_write_all(fd, "new", 3), 0);
    EXPECT_EQ(fileio_commit_replace(fd, temp.data(), target.c_str(), nullptr), 0);
    EXPECT_EQ(slurp(target), "new");
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"book.csv"}));
}

TEST(FileIo, CommitReplaceThatCannotRenameRemovesTheTemporaryFile) {
    ScratchDir dir;
    const std::string target = dir.file("folder");
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    std::ofstream(target + "/inside") << "x";  // a folder with something in it is never replaced
    auto temp = pattern(dir.file("t-XXXXXX"));
    int fd = -1;
    ASSERT_EQ(fileio_create_unique(temp.data(), 0600, &fd), 0);
    int stage = 0;
    EXPECT_NE(fileio_commit_replace(fd, temp.data(), target.c_str(), &stage), 0);
    EXPECT_EQ(stage, FILEIO_AT_PLACE);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"folder"}));
    EXPECT_EQ(slurp(target + "/inside"), "x");
}

TEST(FileIo, LinkNewNeverReplacesATakenName) {
    ScratchDir dir;
    std::ofstream(dir.file("taken")) << "first";
    std::ofstream(dir.file("temp")) << "second";
    EXPECT_EQ(fileio_link_new(dir.file("temp").c_str(), dir.file("taken").c_str()), EEXIST);
    EXPECT_EQ(slurp(dir.file("taken")), "first");
    EXPECT_EQ(fileio_link_new(dir.file("temp").c_str(), dir.file("free").c_str()), 0);
    EXPECT_EQ(slurp(dir.file("free")), "second");
}

TEST(FileIo, FollowSymlinksAsFarAsTheyLead) {
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0700), 0);
    std::ofstream(dir.file("sub/real")) << "x";
    ASSERT_EQ(::symlink("real", dir.file("sub/rel").c_str()), 0);
    ASSERT_EQ(::symlink("sub/rel", dir.file("top").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("nothing").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop2", dir.file("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", dir.file("loop2").c_str()), 0);
    struct Case {
        std::string path;
        int code;
        std::string target;
    };
    for (const Case& c : std::vector<Case>{{dir.file("top"), 0, dir.file("sub/real")},
                                           {dir.file("sub/real"), 0, dir.file("sub/real")},
                                           {dir.file("dangling"), 0, dir.file("nothing")},
                                           {dir.file("loop1"), ELOOP, ""}}) {
        char* target = nullptr;
        EXPECT_EQ(fileio_follow_symlinks(c.path.c_str(), &target), c.code) << c.path;
        EXPECT_EQ(target ? std::string(target) : std::string(), c.target) << c.path;
        std::free(target);
    }
}

}  // namespace
