/*
 * Checks that a program runs once per user and settings folder, and that a language pack is laid
 * over the built-in English. A SingleInstance first tries to acquire its lock; the one that gets
 * it listens, and a later one uses notifyRunning to ask it to raise its window. The request
 * arrives through the Qt event loop, so the tests need an application object and a runtime folder
 * before any instance is made. Language packs change the strings shared by the whole process,
 * which makes the order of the loads matter.
 */
#include "platform/LanguagePack.h"
#include "platform/SingleInstance.h"

#include "core/Services.h"

#include "ScratchDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace orvane::platform;

namespace {

// Made on the first call and kept until the process ends. argc and argv are static too, because
// QCoreApplication holds on to them and they must live as long as it does.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "unit_platform";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// A runtime folder of the test's own, as the user's session would have it (0700).
struct Runtime {
    testsupport::ScratchDir dir{"runtime"};
    Runtime() {
        ::chmod(dir.str().c_str(), 0700);
        // Set before any SingleInstance is built, as the lock path is derived from it. A new
        // folder per test keeps their locks apart.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.str()));
    }
};

}  // namespace

TEST(SingleInstance, ASecondStartFindsTheFirstAndAsksItToRaise) {
    app();
    Runtime runtime;
    testsupport::ScratchDir settings("settings");
    SingleInstance first(QStringLiteral("D90MFP"), QString::fromStdString(settings.str()));
    ASSERT_EQ(first.acquire(), SingleInstance::Outcome::First);
    EXPECT_TRUE(first.lockPath().startsWith(QString::fromStdString(runtime.dir.str())));
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });

    std::atomic<bool> notified{false};
    std::atomic<int> secondOutcome{-1};
    // The second start needs its own thread: while it waits for an answer, this thread must be
    // free to process the events that deliver the request.
    std::thread second([&] {
        SingleInstance other(QStringLiteral("D90MFP"), QString::fromStdString(settings.str()));
        secondOutcome = static_cast<int>(other.acquire());
        notified = other.notifyRunning(5000);
    });
    QElapsedTimer t;
    t.start();
    // The time limit keeps a lost request from hanging the test.
    while (raised == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Joined before the results are read; destroying a thread that is still joinable would end the
    // program.
    second.join();
    EXPECT_EQ(secondOutcome, static_cast<int>(SingleInstance::Outcome::AlreadyRuns));
    EXPECT_TRUE(notified);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, OtherSettingsAreAnotherInstanceAndAStaleLockIsTakenOver) {
    app();
    Runtime runtime;
    testsupport::ScratchDir a("settings"), b("settings");
    SingleInstance first(QStringLiteral("D90MFP"), QString::fromStdString(a.str()));
    SingleInstance other(QStringLiteral("D90MFP"), QString::fromStdString(b.str()));
    // Same program name, different settings folders, and so different locks: both can be first.
    EXPECT_NE(first.lockPath(), other.lockPath());
    // A lock left by a process that no longer runs.
    pid_t pid = ::fork();
    // The child leaves through _exit so that the destructor of QLockFile, which would remove the
    // lock, never runs. Its exit code tells whether it got the lock.
    if (pid == 0) {
        QLockFile lock(first.lockPath());
        ::_exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child has been waited for by now. Until then its process id would still exist, and the
    // lock could pass for one that is in use.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(first.lockPath()));
    EXPECT_EQ(first.acquire(), SingleInstance::Outcome::First);
    EXPECT_EQ(other.acquire(), SingleInstance::Outcome::First);
}

TEST(SingleInstance, NobodyListeningMeansNoRaise) {
    app();
    Runtime runtime;
    testsupport::ScratchDir settings("settings");
    SingleInstance lonely(QStringLiteral("D90MFP"), QString::fromStdString(settings.str()));
    // Nothing has acquired the lock, so nobody listens, and the call has to give up.
    EXPECT_FALSE(lonely.notifyRunning(200));
}

TEST(LanguagePack, ThePackOfTheLocaleIsLaidOverTheEnglishAndAMissingOneChangesNothing) {
    app();
    testsupport::ScratchDir dir("lang");
    {
        // The block closes the file, so its text is written out before the first load.
        QFile pack(QString::fromStdString(dir.file("german.lang")));
        ASSERT_TRUE(pack.open(QIODevice::WriteOnly));
        pack.write("61448=Neues Ger\xC3\xA4t\nmenu.32773=&Neues Ger\xC3\xA4t...\n");
    }
    LoadedLanguage swiss = LoadLanguagePack({dir.str()}, "de_CH.UTF-8");
    // Swiss German does not get the German pack, although german.lang is there: the country counts
    // as well as the language.
    EXPECT_EQ(swiss.pack, "english");
    EXPECT_TRUE(swiss.file.empty());
    EXPECT_EQ(orvane::strings().text(61448), "New Device");

    LoadedLanguage french = LoadLanguagePack({dir.str()}, "fr_FR");
    // The pack is named after the locale even if no file is found; the empty file field shows that
    // nothing was loaded.
    EXPECT_EQ(french.pack, "french");
    EXPECT_TRUE(french.file.empty());
    EXPECT_EQ(orvane::strings().text(61448), "New Device");

    // The folders are tried in order, and one that does not exist is passed over. This load comes
    // last because it replaces the shared English text the earlier checks rely on.
    LoadedLanguage german = LoadLanguagePack({dir.str() + "/none", dir.str()}, "de_DE");
    EXPECT_EQ(german.pack, "german");
    EXPECT_EQ(german.file, dir.file("german.lang"));
    EXPECT_EQ(orvane::strings().text(61448), "Neues Ger\xC3\xA4t");
    // Lines starting with "menu." go into the menu table under their command number, apart from
    // the strings.
    EXPECT_EQ(german.menus.commands.at(32773), "&Neues Ger\xC3\xA4t...");
}
