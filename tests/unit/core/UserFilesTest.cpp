// The rule of the files a user names, and the writer of the program's own files under it: what
// each kind of path gets, what is left on disk, and that nothing waits on a FIFO.
#include "core/UserFiles.h"
#include "FakeServices.h"
#include "ScratchDir.h"
#include "core/AtomicFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace orvane;
using testsupport::ScratchDir;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected bytes also
// fails when the file is missing.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Uses lstat, which looks at the link itself: a symbolic link gives S_IFLNK, not the kind of its
// target. The tests rely on this to see that a link is still a link after a write. A path that
// does not exist gives 0.
mode_t kindOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Uses stat, which follows links, and keeps the permission bits together with setuid, setgid and
// sticky. A missing file gives 0, which differs from every mode expected below.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

}  // namespace

// Classifies paths without writing to them. The expected target is where the bytes would go: a
// link is resolved to the file it names, while a refused path comes back as it was given.
TEST(UserFiles, EachKindOfPathAndWhatWritingItDoes) {
    ScratchDir dir;
    spit(dir.file("regular"), "old");
    fs::create_symlink("regular", dir.file("link"));
    // The link text is relative to the folder of the link, so the target becomes sub/none inside
    // the scratch folder. No folder "sub" exists, and the path still counts as New: examining it
    // does not test whether the file can be created.
    fs::create_symlink("sub/none", dir.file("dangling"));
    // Two links that name each other, so following them never reaches a file.
    fs::create_symlink("loop-b", dir.file("loop-a"));
    fs::create_symlink("loop-a", dir.file("loop-b"));
    fs::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        OutputKind kind;
        std::string target;
    } cases[] = {
        {"-", OutputKind::StandardOutput, "-"},
        {dir.file("new"), OutputKind::New, dir.file("new")},
        {dir.file("regular"), OutputKind::Regular, dir.file("regular")},
        {dir.file("link"), OutputKind::Regular, dir.file("regular")},
        {dir.file("dangling"), OutputKind::New, dir.file("sub/none")},
        {dir.file("fifo"), OutputKind::Stream, dir.file("fifo")},
        {"/dev/null", OutputKind::Stream, "/dev/null"},
        {dir.file("folder"), OutputKind::Refused, dir.file("folder")},
        {dir.file("loop-a"), OutputKind::Refused, dir.file("loop-a")},
        {"", OutputKind::Refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const OutputPath p = ExamineOutputPath(c.path);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.target, c.target);
        // A reason is present exactly when the path is refused; callers can show it without
        // testing for an empty text.
        EXPECT_EQ(p.reason.empty(), c.kind != OutputKind::Refused);
    }
    EXPECT_EQ(ExamineOutputPath(dir.file("folder")).reason, "is a folder, not a file");
    EXPECT_EQ(ExamineOutputPath(dir.file("loop-a")).reason, "is a loop of symbolic links");
}

// A question is due only where bytes would be lost. New files, pipes, devices and standard output
// have nothing to overwrite, so they pass without one.
TEST(UserFiles, OnlyAnExistingRegularFileIsAskedAbout) {
    ScratchDir dir;
    spit(dir.file("regular"), "old");
    fs::create_symlink("regular", dir.file("link"));
    fs::create_symlink("none", dir.file("dangling"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        bool asked;
    } cases[] = {
        {dir.file("regular"), true},
        {dir.file("link"), true},
        {dir.file("new"), false},
        {dir.file("dangling"), false},
        {dir.file("fifo"), false},
        {"/dev/null", false},
        {"-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both answers are tried on each path. For the paths that need no question, a queued No
        // must make no difference: the result stays true and the prompter records no message.
        for (MessageAnswer answer : {MessageAnswer::Yes, MessageAnswer::No}) {
            fakes::ScriptedPrompter prompter;
            prompter.queueAnswer(answer);
            const bool may = ConfirmOutputFile(c.path, prompter);
            if (!c.asked) {
                EXPECT_TRUE(may);
                EXPECT_TRUE(prompter.messages().empty());
                continue;
            }
            // The answer decides the result directly, and one message must have been shown, also
            // for a link to a regular file.
            EXPECT_EQ(may, answer == MessageAnswer::Yes);
            ASSERT_EQ(prompter.messages().size(), 1u);
            EXPECT_EQ(prompter.messages()[0].stringId, 61563u);
            EXPECT_EQ(prompter.messages()[0].text, "File already exists, overwrite?");
            EXPECT_EQ(prompter.messages()[0].icon, MessageIcon::Question);
        }
    }
}

TEST(UserFiles, RegularFilesAndLinksAreReplacedWholeWithTheirMode) {
    ScratchDir dir;
    spit(dir.file("regular"), "old");
    ::chmod(dir.file("regular").c_str(), 0600);
    ASSERT_TRUE(WriteOutputFile(dir.file("regular"), "new bytes"));
    EXPECT_EQ(slurp(dir.file("regular")), "new bytes");
    EXPECT_EQ(modeOf(dir.file("regular")), 0600u);

    // The link stays a link; the file it names is replaced, with the temporary file beside it.
    fs::create_directory(dir.file("elsewhere"));
    spit(dir.file("elsewhere/target"), "old");
    ::chmod(dir.file("elsewhere/target").c_str(), 0640);
    fs::create_symlink("elsewhere/target", dir.file("link"));
    // The chain is link-to-link, then link, then elsewhere/target. The write must go to the end of
    // it, because replacing either link by a file would leave the real target with its old bytes.
    fs::create_symlink("link", dir.file("link-to-link"));
    ASSERT_TRUE(WriteOutputFile(dir.file("link-to-link"), "through two links"));
    EXPECT_EQ(kindOf(dir.file("link")), S_IFLNK);
    EXPECT_EQ(kindOf(dir.file("link-to-link")), S_IFLNK);
    EXPECT_EQ(slurp(dir.file("elsewhere/target")), "through two links");
    EXPECT_EQ(modeOf(dir.file("elsewhere/target")), 0640u);
    EXPECT_EQ(fs::directory_iterator(dir.file("elsewhere"))->path().filename(), "target");

    // A link that names nothing yet makes its target.
    fs::create_symlink("made", dir.file("dangling"));
    // Private access decides the mode here because the target is new. The earlier targets existed
    // already and kept their own 0600 and 0640.
    ASSERT_TRUE(WriteOutputFile(dir.file("dangling"), "made through the link", nullptr, FileAccess::Private));
    EXPECT_EQ(kindOf(dir.file("dangling")), S_IFLNK);
    EXPECT_EQ(slurp(dir.file("made")), "made through the link");
    EXPECT_EQ(modeOf(dir.file("made")), 0600u);

    // A target whose folder is missing: nothing made, the link as it was.
    fs::create_symlink("no/such/folder/file", dir.file("nowhere"));
    std::string error;
    EXPECT_FALSE(WriteOutputFile(dir.file("nowhere"), "x", &error));
    EXPECT_NE(error.find("cannot create a file beside " + dir.file("no/such/folder/file")), std::string::npos) << error;
    EXPECT_EQ(kindOf(dir.file("nowhere")), S_IFLNK);

    // The full list of names in the scratch folder: a temporary file left behind by one of the
    // writes, or a folder "no" created on the way, would make the sets differ.
    EXPECT_EQ(dir.entries(),
              (std::set<std::string>{"regular", "elsewhere", "link", "link-to-link", "dangling", "made", "nowhere"}));
}

TEST(UserFiles, StreamsAreWrittenToAndNeverReplaced) {
    ScratchDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody reads: an error at once, not a wait.
    std::string error;
    EXPECT_FALSE(WriteOutputFile(fifo, "bytes", &error));
    EXPECT_EQ(error, "cannot write to " + fifo + ": it is a FIFO that no program reads from");
    EXPECT_EQ(kindOf(fifo), S_IFIFO);

    // A reader gets every byte, more than the pipe holds at once.
    const std::string big(1 << 20, 'b');
    // Filled by the reader thread and read by the test only after join(), so it needs no lock.
    std::string got;
    // Opening a FIFO for reading blocks until a writer opens it, so this has to run in its own
    // thread. The loop ends when read returns 0, which happens once the writer has closed its end.
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            got.append(buffer, size_t(n));
        ::close(fd);
    });
    // The reader is in its open (or past it) before the writer opens without waiting.
    for (int i = 0; i < 2000 && !WriteOutputFile(fifo, big, &error); ++i)
        ::usleep(1000);
    // Returns only after the reader has seen the end of the data; comparing earlier could see part
    // of the bytes.
    reader.join();
    EXPECT_EQ(got, big);
    EXPECT_EQ(kindOf(fifo), S_IFIFO);

    // A reader that goes away early: an error, and the process lives on (no SIGPIPE).
    std::thread quitter([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buffer[16];
        (void)!::read(fd, buffer, sizeof buffer);
        ::close(fd);
    });
    bool written = true;
    // Up to 2000 tries with a pause of a millisecond. Only the error about a missing reader leads
    // to another try, as the thread may not have reached its open yet; any other outcome ends the
    // loop and is judged below.
    for (int i = 0; i < 2000; ++i) {
        written = WriteOutputFile(fifo, big, &error);
        if (error.find("no program reads") == std::string::npos)
            break;
        ::usleep(1000);
    }
    quitter.join();
    EXPECT_FALSE(written);
    EXPECT_NE(error.find("Broken pipe"), std::string::npos) << error;

    EXPECT_TRUE(WriteOutputFile("/dev/null", "into nothing"));
    EXPECT_EQ(kindOf("/dev/null"), S_IFCHR);
    // /dev/full accepts being opened but fails writes with ENOSPC. The error therefore has to come
    // from the write itself, not from the open.
    EXPECT_FALSE(WriteOutputFile("/dev/full", "no room", &error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(kindOf("/dev/full"), S_IFCHR);
}

TEST(UserFiles, ASocketIsWrittenTo) {
    ScratchDir dir;
    const std::string path = dir.file("sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the thread and the writer do. A connection can then wait in the
    // queue of the socket, so it does not matter whether accept or the writer comes first.
    ASSERT_EQ(::listen(listener, 1), 0);
    std::string got;
    std::thread server([&] {
        const int fd = ::accept(listener, nullptr, nullptr);
        char buffer[4096];
        ssize_t n;
        // Reads until the writer closes its connection, so a writer that kept it open would leave
        // join() below waiting.
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
            got.append(buffer, size_t(n));
        ::close(fd);
    });
    EXPECT_TRUE(WriteOutputFile(path, "to the socket"));
    server.join();
    ::close(listener);
    EXPECT_EQ(got, "to the socket");
    EXPECT_EQ(kindOf(path), S_IFSOCK);
}

TEST(UserFiles, RefusedPathsAreLeftAlone) {
    ScratchDir dir;
    fs::create_directory(dir.file("folder"));
    // A link that names itself, the shortest possible loop.
    fs::create_symlink("loop", dir.file("loop"));
    std::string error;
    EXPECT_FALSE(WriteOutputFile(dir.file("folder"), "x", &error));
    EXPECT_EQ(error, dir.file("folder") + " is a folder, not a file: nothing is written");
    EXPECT_TRUE(fs::is_empty(dir.file("folder")));
    EXPECT_FALSE(WriteOutputFile(dir.file("loop"), "x", &error));
    EXPECT_EQ(kindOf(dir.file("loop")), S_IFLNK);
    // Neither path was replaced, and no temporary file stayed beside them.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"folder", "loop"}));
}

// The program's own files (device list, LDAP configuration, adapter choice) go through
// WriteFileAtomically: a link is followed and stays, and what is not a regular file at the
// target is never replaced by one.
TEST(UserFiles, OwnFilesFollowLinksAndNeverReplaceWhatIsNoFile) {
    ScratchDir dir;
    spit(dir.file("real.nx"), "old");
    fs::create_symlink("real.nx", dir.file("CrvdDevLst.nx"));
    ASSERT_TRUE(WriteFileAtomically(dir.file("CrvdDevLst.nx"), "list"));
    EXPECT_EQ(kindOf(dir.file("CrvdDevLst.nx")), S_IFLNK);
    EXPECT_EQ(slurp(dir.file("real.nx")), "list");

    ASSERT_EQ(::mkfifo(dir.file("fifo.cfg").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder.cfg"));
    // WriteOutputFile writes into a FIFO, but WriteFileAtomically replaces whole files and so
    // refuses a FIFO as well as a folder.
    for (const char* name : {"fifo.cfg", "folder.cfg"}) {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(dir.file(name), "x", &error)) << name;
        EXPECT_NE(error.find("not a regular file: nothing is written"), std::string::npos) << error;
    }
    EXPECT_EQ(kindOf(dir.file("fifo.cfg")), S_IFIFO);
    EXPECT_EQ(kindOf(dir.file("folder.cfg")), S_IFDIR);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"real.nx", "CrvdDevLst.nx", "fifo.cfg", "folder.cfg"}));
}

TEST(UserFiles, InputsThatAreNoFileAreRefusedWithoutWaiting) {
    ScratchDir dir;
    spit(dir.file("regular"), "bytes");
    fs::create_symlink("regular", dir.file("link"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder"));
    // problem is the answer for a plain input file, asSource the one with the second argument
    // true, where a folder is accepted too. No value means that nothing speaks against the path.
    struct Case {
        std::string path;
        std::optional<std::string> problem, asSource;
    } cases[] = {
        {dir.file("regular"), std::nullopt, std::nullopt},
        {dir.file("link"), std::nullopt, std::nullopt},
        {dir.file("missing"), std::nullopt, std::nullopt},  // the reader says why it cannot open it
        {dir.file("fifo"), "is a FIFO, not a file", "is a FIFO, not a file or a folder"},
        {dir.file("folder"), "is a folder, not a file", std::nullopt},
        {"/dev/null", "is a character device, not a file", "is a character device, not a file or a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(InputFileProblem(c.path), c.problem);
        EXPECT_EQ(InputFileProblem(c.path, true), c.asSource);
    }

    // The whole-file reader of the program's own files: a FIFO or a folder fails at once.
    std::string bytes, error;
    // The FIFO has no writer, so a plain blocking open would hang the test here instead of
    // failing.
    EXPECT_FALSE(ReadWholeFile(dir.file("fifo"), bytes, nullptr, &error));
    EXPECT_EQ(error, "cannot read " + dir.file("fifo") + ": it is a FIFO, not a regular file");
    EXPECT_FALSE(ReadWholeFile(dir.file("folder"), bytes, nullptr, &error));
    EXPECT_EQ(error, "cannot read " + dir.file("folder") + ": it is a folder, not a regular file");
    // The flag tells a file that is not there from one that exists but cannot be read.
    bool missing = false;
    EXPECT_FALSE(ReadWholeFile(dir.file("missing"), bytes, &missing));
    EXPECT_TRUE(missing);
    ASSERT_TRUE(ReadWholeFile(dir.file("link"), bytes));
    EXPECT_EQ(bytes, "bytes");
}

namespace {

// Sets the process's umask for a scope.
class Umask {
public:
    // umask() sets the new mask and returns the previous one, so one call both applies and saves
    // it. The destructor puts the saved mask back, also when an ASSERT leaves the test early; the
    // mask belongs to the whole process and would otherwise affect later tests.
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

}  // namespace

// New files take what the umask allows; files that hold passwords are 0600 whatever it is; an
// existing file keeps its bits.
TEST(UserFiles, WrittenFilesTakeTheUmaskAndPrivateOnesAre0600) {
    // A new file by umask gets 0666 without the bits of the mask: 022 gives 0644, 002 gives 0664
    // and 077 gives 0600. Private files get 0600 even with a mask of 0, which takes nothing away.
    struct Case {
        mode_t umask;
        FileAccess access;
        unsigned expected;
    } cases[] = {
        {022, FileAccess::ByUmask, 0644}, {077, FileAccess::ByUmask, 0600}, {002, FileAccess::ByUmask, 0664},
        {0, FileAccess::ByUmask, 0666},   {022, FileAccess::Private, 0600}, {0, FileAccess::Private, 0600},
        {002, FileAccess::Private, 0600},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.umask) + (c.access == FileAccess::Private ? " private" : " by umask"));
        // Lives for one pass of the loop, so each case starts from the original mask.
        Umask mask(c.umask);
        EXPECT_EQ(CurrentUmask(), unsigned(c.umask));
        // The mask appears in decimal (022 becomes 18) and the access as its number. The pair
        // differs in every case, so each path is new and the first write really creates the file.
        const std::string path = dir.file("new-" + std::to_string(c.umask) + "-" + std::to_string(int(c.access)));
        ASSERT_TRUE(WriteOutputFile(path, "bytes", nullptr, c.access));
        EXPECT_EQ(modeOf(path), c.expected);
        // Written again, the file keeps the bits the user gave it.
        ::chmod(path.c_str(), 0640);
        // Existing bits win over the access asked for: even a Private write leaves 0640 as it is.
        ASSERT_TRUE(WriteFileAtomically(path, "again", nullptr, c.access));
        EXPECT_EQ(modeOf(path), 0640u);
    }
    // The same rule without a disk. The existing 0604 is kept although the access is Private and
    // the mask is 077; with no existing file, 0666 without 027 gives 0640.
    const unsigned existing = 0604;
    EXPECT_EQ(WrittenFileMode(FileAccess::Private, &existing, 077), 0604u);
    EXPECT_EQ(WrittenFileMode(FileAccess::ByUmask, nullptr, 027), 0640u);
}
