// The application: the command line, the single instance (a second start raises the first and
// ends with 0), the start-up window and its dismissal, the device list that cannot be read.
#include "GuiFixture.h"

#include "core/devicelist/DeviceListFile.h"
#include "core/devicelist/OfflineChoices.h"
#include "core/devicelist/ViewRules.h"
#include "gui/app/TessaryApp.h"

#include "RunProgram.h"
#include "mfpsim/Fleet.h"

#include <QAbstractItemView>
#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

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

// Over ssh, in a package build or for a man page writer there is no display: --help and
// --version answer all the same, and the benchmarks' own option stays out of the help.
TEST(AppCommandLine, HelpAndVersionNeedNoDisplay) {
    app();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string shown;
    };
    for (const Case& c : {Case{{"--help"}, 0, "--install-path"}, Case{{"-h"}, 0, "--no-startup-window"},
                          Case{{"--version"}, 0, "orvane " ORVANE_VERSION "\n"}, Case{{"--bogus"}, 2, ""}}) {
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(ORVANE_PATH, c.arguments);
        ASSERT_TRUE(run.waitForFinished(20000)) << c.arguments.join(' ').toStdString();
        const std::string out = run.readAllStandardOutput().toStdString();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.exitCode(), c.exitCode) << run.readAllStandardError().toStdString();
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
        EXPECT_EQ(out.find("report-first-paint"), std::string::npos) << out;
    }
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

// A list that cannot be read: the failed-open message with the reason, an empty list, and the
// file never written over at exit (an empty list there would lose every device it holds);
// the devices added in the run are lost with it, and the exit says so.
TEST(App, ADamagedDeviceListShowsTheFailedOpenMessageAndIsNeverWrittenOver) {
    app();
    const std::string cut("\x62\x00\x63\x00\x05\x00", 6);
    const std::string foreign = "PK\x03\x04 an archive";
    for (const std::string& bytes : {cut, foreign}) {
        for (bool addOne : {false, true}) {
            UserFolders folders;
            const std::string path = folders.root.file(DEVICE_LIST_FILE_NAME);
            std::ofstream(path, std::ios::binary) << bytes;
            fakes::ScriptedPrompter prompter;
            gui::CTessaryApp tessary(options(folders.root.str()), &prompter);
            ASSERT_TRUE(tessary.InitInstance());
            ASSERT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_LIST_OPEN_FAILED}));
            const std::string text = prompter.messages()[0].text;
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find(bytes == cut ? "The file ends inside an entry."
                                             : "It is not a device list (it begins with 50 4B 03 04"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("The file is left as it is"), std::string::npos) << text;
            EXPECT_EQ(tessary.Document().Count(), 0u);
            if (addOne)
                tessary.Document().Append(std::make_shared<CCorvid>("Box", "10.0.0.5", ""));
            tessary.MainFrame()->close();
            tessary.ExitInstance();
            EXPECT_EQ(testrun::slurp(path), bytes);
            std::vector<uint32_t> expected{IDS_LIST_OPEN_FAILED};
            if (addOne)
                expected.push_back(IDS_LIST_SAVE_FAILED);
            EXPECT_EQ(prompter.messageIds(), expected);
            if (addOne) {
                EXPECT_NE(prompter.messages()[1].text.find("the devices of this run are not kept"), std::string::npos)
                    << prompter.messages()[1].text;
            }
        }
    }
}

// No fall-back to the current folder: an installation folder that cannot be made or used ends
// the start with a message naming it and the reason, unless --install-path names one that works.
TEST(App, AnInstallationFolderThatCannotBeUsedEndsTheStartWithAMessage) {
    app();
    UserFolders folders;
    const std::string plain = folders.root.file("plain-file");
    std::ofstream(plain) << "x";
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(plain));
    struct Case {
        const char* what;
        std::string installPath;
        std::string folder;
        const char* reason;
    };
    const Case cases[] = {
        {"--install-path is a file", plain, plain, "It is a file, not a folder."},
        {"the data folder under a file", "", plain + "/Karst/Orvane", "Not a directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::ScriptedPrompter prompter;
        gui::CTessaryApp tessary(options(c.installPath), &prompter);
        EXPECT_FALSE(tessary.InitInstance());
        EXPECT_EQ(tessary.ExitCode(), 1);
        EXPECT_EQ(tessary.MainFrame(), nullptr);
        ASSERT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_INSTALL_FOLDER_UNUSABLE}));
        const fakes::ShownMessage m = prompter.messages()[0];
        EXPECT_EQ(m.icon, MessageIcon::Error);
        EXPECT_NE(m.text.find("The installation folder " + c.folder + " cannot be used"), std::string::npos) << m.text;
        EXPECT_NE(m.text.find(c.reason), std::string::npos) << m.text;
        EXPECT_NE(m.text.find("--install-path"), std::string::npos) << m.text;
    }
    EXPECT_FALSE(std::filesystem::exists(DEVICE_LIST_FILE_NAME));

    const std::string good = folders.root.file("good");
    fakes::ScriptedPrompter prompter;
    gui::CTessaryApp tessary(options(good), &prompter);
    ASSERT_TRUE(tessary.InitInstance());
    EXPECT_TRUE(prompter.messageIds().empty());
    tessary.MainFrame()->close();
    tessary.ExitInstance();
    EXPECT_TRUE(std::filesystem::exists(good + "/" + DEVICE_LIST_FILE_NAME));
}

#ifdef ORVANECTL_PATH
// The file holds every device as off-line; each device's real choice is kept in the settings
// the command line shares, written with the list and applied when it is loaded: what the
// command line sets off-line the desktop finds off-line, and back.
TEST(App, TheOffLineChoicesTravelBetweenTheDesktopAndTheCommandLine) {
    app();
    UserFolders folders;
    mfpsim::Fleet fleet;
    mfpsim::DeviceState sa, sb;
    sa.name = "Floor 1";
    sb.name = "Floor 2";
    mfpsim::Device& a = fleet.add(sa);
    mfpsim::Device& b = fleet.add(sb);
    const std::string folder = folders.root.str();
    // The command line reads the settings file the application object opens (Qt keeps the
    // first place it found for the whole process).
    std::string configHome;
    {
        platform::QtSettingsStore store;
        configHome = QFileInfo(QString::fromStdString(store.folder())).path().toStdString();
    }
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(configHome));
    auto ctl = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--install-path", folder});
        return testrun::run(ORVANECTL_PATH, args);
    };
    ASSERT_EQ(ctl({"devices", "add", a.address(), b.address()}).exitCode, 0);
    ASSERT_EQ(ctl({"devices", "offline", b.address()}).exitCode, 0);

    const size_t askedB = b.state().requests.size();
    {
        fakes::ScriptedPrompter prompter;
        gui::CTessaryApp tessary(options(folder), &prompter);
        ASSERT_TRUE(tessary.InitInstance());
        ASSERT_EQ(tessary.Document().Count(), 2u);
        EXPECT_EQ(tessary.Document().List()[0]->GetOffline(), 0);
        EXPECT_EQ(tessary.Document().List()[1]->GetOffline(), 1);
        gui::CTessaryView* view = tessary.MainFrame()->View();
        gui::PostWindowMessage(view, WM_STARTUP_POLL);
        ASSERT_TRUE(waitFor([&] { return view->StartupPollDone(); }));
        const int rowA = view->Model().rowOf(tessary.Document().List()[0].get());
        const int rowB = view->Model().rowOf(tessary.Document().List()[1].get());
        EXPECT_EQ(view->Model().item(rowA).image, IMAGE_ONLINE);  // asked at the start
        EXPECT_EQ(view->Model().item(rowB).image, IMAGE_OFFLINE);
        EXPECT_EQ(b.state().requests.size(), askedB);  // off-line: not asked

        view->SelectRows({rowA});
        view->OnCommand(ID_FILE_OFFLINE);
        view->SelectRows({rowB});
        view->OnCommand(ID_FILE_ONLINE);
        tessary.MainFrame()->close();
        tessary.ExitInstance();
        EXPECT_TRUE(prompter.messageIds().empty());
    }
    // The file keeps 1 for both; the command line sees the desktop's choices.
    const std::string bytes = testrun::slurp(folders.root.file(DEVICE_LIST_FILE_NAME));
    const DeviceListReadResult file = ReadDeviceListFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    ASSERT_EQ(file.status, DeviceListReadResult::Read);
    ASSERT_EQ(file.records.size(), 2u);
    for (const CorvidPtr& r : file.records)
        EXPECT_EQ(r->GetOffline(), 1) << r->GetIPAddress();
    auto listed = ctl({"--json", "devices", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const nlohmann::json doc = nlohmann::json::parse(listed.out);
    EXPECT_EQ(doc[0]["offline"], true);
    EXPECT_EQ(doc[1]["offline"], false);

    // A device the command line adds is on-line in the desktop's next start, and asked.
    mfpsim::Device& c = fleet.add();
    ASSERT_EQ(ctl({"devices", "add", c.address()}).exitCode, 0);
    fakes::ScriptedPrompter prompter;
    gui::CTessaryApp tessary(options(folder), &prompter);
    ASSERT_TRUE(tessary.InitInstance());
    ASSERT_EQ(tessary.Document().Count(), 3u);
    EXPECT_EQ(tessary.Document().List()[0]->GetOffline(), 1);
    EXPECT_EQ(tessary.Document().List()[1]->GetOffline(), 0);
    EXPECT_EQ(tessary.Document().List()[2]->GetOffline(), 0);
    tessary.MainFrame()->close();
    tessary.ExitInstance();
}
#endif

// A list for which no choice was ever written (one of another installation) starts as the
// file says: every device off-line, none asked.
TEST(App, AListFromAnotherInstallationStartsWithEveryDeviceOffLine) {
    app();
    UserFolders folders;
    {
        CTessaryDoc doc;
        doc.Append(std::make_shared<CCorvid>("A", "127.255.0.1", ""));
        doc.Append(std::make_shared<CCorvid>("B", "127.255.0.2", ""));
        ASSERT_TRUE(doc.Save(folders.root.str()).ok);
        // Another test of this process may have written choices (Qt keeps one settings file).
        platform::QtSettingsStore store;
        store.remove(REG_KEY_FLEET, REG_VALUE_OFFLINE_DEVICES);
        store.sync();
    }
    fakes::ScriptedPrompter prompter;
    gui::CTessaryApp tessary(options(folders.root.str()), &prompter);
    ASSERT_TRUE(tessary.InitInstance());
    ASSERT_FALSE(ReadOfflineChoices(tessary.Settings()).has_value());
    for (const CorvidPtr& r : tessary.Document().List())
        EXPECT_EQ(r->GetOffline(), 1) << r->GetIPAddress();
    tessary.MainFrame()->close();
    tessary.ExitInstance();
    // From now on the choices are kept: both stay off-line until set on-line.
    platform::QtSettingsStore store;
    EXPECT_EQ(ReadOfflineChoices(store), (std::set<std::string>{"127.255.0.1", "127.255.0.2"}));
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
