// The application: the command line, the single instance (a second start raises the first and
// ends with 0), the start-up window and its dismissal, the device list that cannot be read.
#include "GuiFixture.h"

#include "core/devicelist/DeviceListFile.h"
#include "gui/app/TessaryApp.h"

#include <QAbstractItemView>
#include <QAction>
#include <QKeySequence>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

#include <fstream>

using namespace guitest;
using namespace orvane;

namespace {

// The user's folders of a run of the program, all scratch.
struct UserFolders {
    testsupport::ScratchDir root{"gui-app"};
    // Builds the scratch tree and points the XDG variables at it. The runtime folder gets mode
    // 0700 because the XDG rules want it open to its owner alone. The variables belong to the
    // whole process and a child process inherits them, so a test makes this object before it
    // builds an application or starts the program.
    UserFolders() {
        ::mkdir((root.str() + "/runtime").c_str(), 0700);
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root.str() + "/config"));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root.str() + "/data"));
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(root.str() + "/runtime"));
    }
};

// The start-up window is off unless a test asks for it, and fields not set here keep the defaults
// of AppOptions.
gui::AppOptions options(const std::string& installPath, bool startupWindow = false) {
    gui::AppOptions o;
    o.installPath = installPath;
    o.startupWindow = startupWindow;
    return o;
}

}  // namespace

TEST(AppCommandLine, OptionsAndUsageErrors) {
    app();
    std::string out;
    // Starts at a value that no case expects, so a parser that leaves the code unwritten shows up.
    int code = -1;
    auto o = gui::ParseCommandLine({"orvane", "--install-path", "/srv/x", "--embedding"}, &out, &code);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->installPath, "/srv/x");
    EXPECT_FALSE(o->startupWindow);
    // With no arguments the window is on; --embedding above and the two options below each turn it
    // off.
    EXPECT_TRUE(gui::ParseCommandLine({"orvane"}, &out, &code)->startupWindow);
    EXPECT_FALSE(gui::ParseCommandLine({"orvane", "-Automation"}, &out, &code)->startupWindow);
    EXPECT_FALSE(gui::ParseCommandLine({"orvane", "--no-startup-window"}, &out, &code)->startupWindow);
    EXPECT_FALSE(gui::ParseCommandLine({"orvane", "--bogus"}, &out, &code));
    EXPECT_EQ(code, 2);
    // Gives no options either, just like the unknown option above. A caller tells the two apart by
    // the code: 0 here, 2 for the usage error.
    EXPECT_FALSE(gui::ParseCommandLine({"orvane", "--version"}, &out, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, "orvane " ORVANE_VERSION "\n");
}

TEST(App, ASecondStartRaisesTheFirstAndEndsWithZero) {
    app();
    UserFolders folders;
    fakes::ScriptedPrompter prompter;
    // Declared after the folders and the prompter, so it is destroyed before both of them.
    gui::CTessaryApp first(options(folders.root.str()), &prompter);
    ASSERT_TRUE(first.InitInstance());
    // Minimised first so that being raised has an effect to look for; a window already open would
    // pass the last check by itself.
    first.MainFrame()->showMinimized();
    ASSERT_TRUE(waitFor([&] { return first.MainFrame()->isMinimized(); }, 2000));

    QProcess second;
    second.setProgram(ORVANE_PATH);
    second.setArguments({"--install-path", QString::fromStdString(folders.root.str())});
    second.start();
    // NotRunning also holds for a program that never started, so it is the restored window below
    // that proves the second start reached this one.
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return !first.MainFrame()->isMinimized(); }, 5000));
    first.MainFrame()->close();
    first.ExitInstance();
}

TEST(App, WithoutTheStartupWindowNoPollComes) {
    app();
    UserFolders folders;
    fakes::ScriptedPrompter prompter;
    {
        // The list is written to the folder that the application then gets as its install path,
        // and this document is gone before the application starts.
        CTessaryDoc doc;
        doc.Append(std::make_shared<CCorvid>("Box", "10.0.0.5", ""));
        ASSERT_TRUE(doc.Save(folders.root.str()).ok);
    }
    gui::CTessaryApp tessary(options(folders.root.str(), false), &prompter);
    ASSERT_TRUE(tessary.InitInstance());
    EXPECT_EQ(gui::CStartupWnd::Instance(), nullptr);
    // That something does not happen can only be seen by giving it time: a poll started by mistake
    // would show in the checks below.
    QTest::qWait(300);
    gui::CTessaryView* view = tessary.MainFrame()->View();
    // The one row is not the device: devices begin at row 1, after the row the list has of its
    // own. The document has its device, but the list shows no item for it without a poll.
    EXPECT_EQ(view->Model().count(), 1);
    EXPECT_FALSE(view->RefreshTimer().isActive());
    EXPECT_FALSE(view->StartupPollDone());
    EXPECT_EQ(tessary.Document().Count(), 1u);
    EXPECT_EQ(tessary.MainFrame()->windowTitle(), "Orvane");
    tessary.MainFrame()->close();
    tessary.ExitInstance();
}

TEST(App, AKeyDuringTheStartupWindowDismissesItReachesNoWindowAndStartsThePoll) {
    app();
    UserFolders folders;
    fakes::ScriptedPrompter prompter;
    gui::CTessaryApp tessary(options(folders.root.str(), true), &prompter);
    ASSERT_TRUE(tessary.InitInstance());
    gui::CStartupWnd* startup = gui::CStartupWnd::Instance();
    ASSERT_NE(startup, nullptr);
    QTimer* timer = startup->findChild<QTimer*>(QString::number(ID_TIMER_STARTUP));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    // In milliseconds. The key below has to come before this time is up; later it would find no
    // start-up window and trigger the probe.
    EXPECT_EQ(timer->interval(), 3000);
    gui::CTessaryView* view = tessary.MainFrame()->View();
    bool polled = false;
    // Connected before the key, since dismissing the window is what starts the poll.
    QObject::connect(view, &gui::CTessaryView::startupPollFinished, [&] { polled = true; });
    // A key of a shortcut of the window (F9 here) would fire the shortcut before any key press.
    int fired = 0;
    QAction probe(tessary.MainFrame());
    probe.setShortcut(QKeySequence(Qt::Key_F9));
    QObject::connect(&probe, &QAction::triggered, [&] { ++fired; });
    tessary.MainFrame()->addAction(&probe);
    tessary.MainFrame()->activateWindow();
    // A window shortcut needs its window active. Without this wait, a count of 0 could just mean
    // that the shortcut was unable to fire.
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == tessary.MainFrame(); }, 2000));
    view->CurrentItemView()->setFocus();
    QTest::keyClick(view->CurrentItemView(), Qt::Key_F9);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(gui::CStartupWnd::Instance(), nullptr);
    ASSERT_TRUE(waitFor([&] { return polled; }, 5000));
    QTest::keyClick(view->CurrentItemView(), Qt::Key_F9);  // the window has gone: the key works again
    EXPECT_EQ(fired, 1);
    // The refresh timer runs after this poll, whereas it stays idle in the test without the
    // start-up window.
    EXPECT_TRUE(view->RefreshTimer().isActive());
    tessary.MainFrame()->close();
    tessary.ExitInstance();
}

TEST(App, AClickDismissesTheStartupWindowToo) {
    app();
    UserFolders folders;
    fakes::ScriptedPrompter prompter;
    gui::CTessaryApp tessary(options(folders.root.str(), true), &prompter);
    ASSERT_TRUE(tessary.InitInstance());
    ASSERT_NE(gui::CStartupWnd::Instance(), nullptr);
    gui::CTessaryView* view = tessary.MainFrame()->View();
    // The right button is used because it would bring up a menu if it got through. It goes to the
    // viewport, the part of an item view that receives mouse events.
    QTest::mouseClick(view->CurrentItemView()->viewport(), Qt::RightButton, {}, QPoint(300, 300));
    EXPECT_EQ(gui::CStartupWnd::Instance(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);  // the click opened no context menu
    tessary.MainFrame()->close();
    tessary.ExitInstance();
}

TEST(App, ADamagedDeviceListShowsTheFailedOpenMessageAndStartsEmpty) {
    app();
    UserFolders folders;
    {
        // The length is given because the bytes contain zeros: built from the pointer alone, the
        // string would end after the first byte. The temporary stream closes at the end of the
        // statement, so the file is complete before the application reads it.
        std::ofstream(folders.root.file(DEVICE_LIST_FILE_NAME), std::ios::binary) << std::string("\x62\x00\x63\x00\x05\x00", 6);
    }
    fakes::ScriptedPrompter prompter;
    gui::CTessaryApp tessary(options(folders.root.str()), &prompter);
    // An unreadable list is reported but does not stop the start.
    ASSERT_TRUE(tessary.InitInstance());
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_LIST_OPEN_FAILED}));
    EXPECT_EQ(tessary.Document().Count(), 0u);
    tessary.MainFrame()->close();
    tessary.ExitInstance();
}

TEST(App, TheFirstRunRegistersTheDataFolderAsTheInstallationFolder) {
    app();
    UserFolders folders;
    fakes::ScriptedPrompter prompter;
    gui::CTessaryApp tessary(options(""), &prompter);
    ASSERT_TRUE(tessary.InitInstance());
    EXPECT_EQ(tessary.Context().installFolder, folders.root.str() + "/data/Karst/Orvane");
    tessary.MainFrame()->close();
    tessary.ExitInstance();
    struct stat st {};
    // Looked for after ExitInstance, so this shows that the run leaves a list file behind, not
    // when it is written.
    EXPECT_EQ(::stat((folders.root.str() + "/data/Karst/Orvane/CrvdDevLst.nx").c_str(), &st), 0);
}
