// The device web window against simulated devices, on a display of its own (Xvfb): one window
// per device found again by its address, the page commands' addresses, the browser kept 1
// pixel inside the window, 61588 with the window closed when a page cannot load, and the page
// an import ends on.
#include "../gui/GuiFixture.h"

#include "core/app/BookResources.h"
#include "core/devicelist/DeviceListFile.h"
#include "core/devicelist/InstallPath.h"
#include "gui/app/HelpWnd.h"
#include "gui/app/TessaryApp.h"
#include "gui/devicelist/DeviceWebDlg.h"
#include "mfpsim/Fleet.h"
#include "ScratchDir.h"
#include "SimBooks.h"

#include <sys/stat.h>

#include <filesystem>

#include <QDialog>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace guitest;
using namespace orvane;

namespace {

// Runs the menu commands of the main window against simulated devices and looks at the web windows
// they open. The same port goes into the settings and into the simulated fleet, so the addresses
// the program builds lead to pages that are really served. Page loads finish only while events are
// processed: a test issues a command, checks the requested address at once, and then waits for the
// load before reading the page text. Windows are found through their own list, and error messages
// through the prompter.
constexpr uint16_t kWebPort = 8080;

class WebWindow : public DesktopTest {
protected:
    WebWindow() {
        // Qt WebEngine reads these variables when it starts, so they are set before any window
        // exists. Chromium's sandbox does not start in some environments, such as when running as
        // root, and going without a proxy keeps requests to loopback addresses direct.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-proxy-server");
        settings.writeDword(REG_KEY_PRICONFIG, REG_VALUE_WEB_PORT, kWebPort);
        mfpsim::FleetOptions options;
        options.webPort = kWebPort;
        fleet = std::make_unique<mfpsim::Fleet>(options);
    }
    ~WebWindow() override {
        // Windows a test left open are deleted here, while the fleet they load from still exists.
        // Members are destroyed only after this body has run.
        for (gui::CDeviceWebDlg* w : gui::CDeviceWebDlg::All())
            delete w;
    }
    mfpsim::Device& device(const std::string& name) {
        mfpsim::DeviceState s;
        s.name = name;
        // The device must join the fleet first, as the record needs its address. The tests rely on
        // the order of these calls: the first device is entry 0 of the document's list and row 1
        // of the view.
        mfpsim::Device& d = fleet->add(s);
        addRecord(d.address(), name);
        return d;
    }
    // Waits for the window's current navigation to end; whether it loaded.
    bool loaded(gui::CDeviceWebDlg* w) {
        bool done = false, ok = false;
        // The signal arrives only while waitFor processes events, so connecting after the command
        // is early enough. If events ran in between, the end of the navigation could be missed,
        // and this would wait the full 30 seconds and return false.
        auto c = QObject::connect(w, &gui::CDeviceWebDlg::navigationFinished, [&](bool result) {
            done = true;
            ok = result;
        });
        bool finished = waitFor([&] { return done; }, 30000);
        // The handler refers to local variables and must not outlive this call.
        QObject::disconnect(c);
        // A load that failed and one that never ended both give false.
        return finished && ok;
    }
    QString pageText(gui::CDeviceWebDlg* w) {
        QString text;
        bool done = false;
        // The text comes through a callback, so the wait below is needed. If it never comes, the
        // result is empty and the caller's check for a word fails.
        w->Browser()->page()->toPlainText([&](const QString& t) {
            text = t;
            done = true;
        });
        waitFor([&] { return done; }, 10000);
        return text;
    }
    std::unique_ptr<mfpsim::Fleet> fleet;
};

}  // namespace

TEST_F(WebWindow, OneWindowPerDeviceReusedForEveryPage) {
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");  // on the Xvfb of run-under-xvfb
    mfpsim::Device& front = device("Front");
    mfpsim::Device& back = device("Back");
    open();
    view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
    view().InsertDeviceItem(doc.List()[1], IMAGE_ONLINE);

    view().SelectRows({1});
    frame->ExecuteCommand(ID_TOOLS_MENU);
    ASSERT_EQ(gui::CDeviceWebDlg::All().size(), 1);
    gui::CDeviceWebDlg* w = gui::CDeviceWebDlg::All().first();
    EXPECT_EQ(w->objectName(), "317");
    EXPECT_EQ(w->windowTitle().toStdString(), front.address());
    EXPECT_EQ(w->RequestedUrl().toString().toStdString(), "http://" + front.address() + ":8080/WEB/menuIndex.htm");
    ASSERT_TRUE(loaded(w));
    EXPECT_TRUE(pageText(w).contains("Front"));

    frame->ExecuteCommand(ID_TOOLS_ADDRESS_BOOK);
    ASSERT_EQ(gui::CDeviceWebDlg::All().size(), 1);  // the same window, now the address book
    EXPECT_EQ(w->RequestedUrl().path(), "/WEB/abIndex.htm");
    ASSERT_TRUE(loaded(w));
    EXPECT_TRUE(pageText(w).contains("Address book"));

    const std::pair<uint32_t, const char*> pages[] = {{ID_TOOLS_FOLDER, "/WEB/pfIndex.htm"},
                                                      {ID_TOOLS_PHONE_BOOK, "/WEB/phoneIndex.htm"},
                                                      {ID_TOOLS_ADDITIONAL_SETTINGS, "/WEB/copyIndex.htm"},
                                                      {ID_TOOLS_PIN, "/pinIndex.htm"}};
    // The requested address is known as soon as the command returns, so the loop does not wait for
    // the pages. Each command replaces the navigation before it, and only the last page is
    // awaited.
    for (const auto& p : pages) {
        frame->ExecuteCommand(p.first);
        EXPECT_EQ(w->RequestedUrl().path(), p.second);
    }
    ASSERT_TRUE(loaded(w));

    view().SelectRows({2});
    frame->ExecuteCommand(ID_TOOLS_MENU);
    ASSERT_EQ(gui::CDeviceWebDlg::All().size(), 2);  // another device, another window
    EXPECT_EQ(gui::CDeviceWebDlg::Find(QString::fromStdString(back.address()))->windowTitle().toStdString(),
              back.address());
    // No message also means that the navigations cut short above were not reported as failed
    // connections.
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(WebWindow, ABrowserOnePixelInsideAndAForeignWindowOfTheSameTitleNotTaken) {
    mfpsim::Device& d = device("Front");
    // A plain window carries the device's address as its title. A search by title among all
    // windows would pick it up, and the list of web windows below would stay empty.
    QWidget foreign;
    foreign.setWindowTitle(QString::fromStdString(d.address()));
    foreign.show();
    open();
    view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
    view().SelectRows({1});
    frame->ExecuteCommand(ID_TOOLS_MENU);
    ASSERT_EQ(gui::CDeviceWebDlg::All().size(), 1);
    gui::CDeviceWebDlg* w = gui::CDeviceWebDlg::All().first();
    w->resize(640, 420);
    // The browser follows the new size only once events are processed, hence the wait. One pixel
    // off each side of 640 by 420 leaves 638 by 418, starting at 1, 1.
    ASSERT_TRUE(waitFor([&] { return w->Browser()->geometry() == w->rect().adjusted(1, 1, -1, -1); }, 5000));
    EXPECT_EQ(w->Browser()->geometry(), QRect(1, 1, 638, 418));
}

TEST_F(WebWindow, APageThatCannotLoadShows61588AndClosesTheWindow) {
    const std::string nobody = mfpsim::findFreeLoopbackAddress(7777);  // nothing serves pages there
    // Only the record is added, so the list knows an address at which the fleet has no device.
    addRecord(nobody, "gone");
    open();
    view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
    view().SelectRows({1});
    frame->ExecuteCommand(ID_TOOLS_MENU);
    // The window exists right after the command, because the failure is noticed only when events
    // run in the wait below.
    ASSERT_EQ(gui::CDeviceWebDlg::All().size(), 1);
    ASSERT_TRUE(waitFor([&] { return gui::CDeviceWebDlg::All().isEmpty(); }, 30000));
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_CANNOT_CONNECT}));
}

TEST_F(WebWindow, APathTheDeviceDoesNotServeIsAFailedNavigation) {
    mfpsim::Device& d = device("Front");
    open();
    // Opened directly, without a row or a command, to ask for a path that no menu entry uses. Here
    // a server does answer, but the outcome must equal that of an unreachable device. The pointer
    // is not used after the load has failed, since the window then closes by itself.
    gui::CDeviceWebDlg* w = gui::OpenDeviceWebPage(ctx, d.address(), "/WEB/none.htm");
    EXPECT_FALSE(loaded(w));
    ASSERT_TRUE(waitFor([&] { return gui::CDeviceWebDlg::All().isEmpty(); }, 10000));
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_CANNOT_CONNECT}));
}

// After an import the device's own window shows its page with what was written.
TEST_F(WebWindow, APhoneBookImportEndsOnTheDevicesPhoneBookPage) {
    fakes::RecordingSleeper sleeper;
    ctx.sleeper = &sleeper;
    mfpsim::Device& from = device("Front");
    from.update([](mfpsim::DeviceState& s) { s.phoneEntries = {simbooks::simPhone("Jones", "456", 0)}; });
    mfpsim::Device& to = device("Back");
    testsupport::ScratchDir files{"webwindow"};
    open();
    view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
    view().InsertDeviceItem(doc.List()[1], IMAGE_ONLINE);
    view().SelectRows({1});
    prompter.queueFile(files.file("front"));
    frame->ExecuteCommand(ID_PHONE_EXPORT);
    EXPECT_TRUE(gui::CDeviceWebDlg::All().isEmpty());  // an export opens no page
    view().SelectRows({2});
    prompter.queueFile(files.file("front.csv"));
    // OK in the import window (206), once the device's book has been read.
    whenModal(QString::number(IDD_PHONE_FILE), [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    frame->ExecuteCommand(ID_PHONE_IMPORT_FILE);
    ASSERT_EQ(gui::CDeviceWebDlg::All().size(), 1);
    gui::CDeviceWebDlg* w = gui::CDeviceWebDlg::Find(QString::fromStdString(to.address()));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->RequestedUrl().toString().toStdString(), "http://" + to.address() + ":8080/WEB/phoneIndex.htm");
    ASSERT_TRUE(loaded(w));
    EXPECT_TRUE(pageText(w).contains("Jones"));
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(WebWindow, EscClosesTheWindowAsTheCloseBoxDoes) {
    mfpsim::Device& d = device("Front");
    open();
    gui::CDeviceWebDlg* w = gui::OpenDeviceWebPage(ctx, d.address(), "/WEB/menuIndex.htm");
    ASSERT_TRUE(loaded(w));
    // The page has the keyboard, as after a click into it.
    w->activateWindow();
    w->Browser()->setFocus();
    ASSERT_TRUE(waitFor([&] { return w->Browser()->focusProxy() && w->Browser()->focusProxy()->hasFocus(); }, 5000));
    QTest::keyClick(w->Browser()->focusProxy(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return gui::CDeviceWebDlg::All().isEmpty(); }, 5000));  // closed and gone

    // The next page opens a window of its own again; Esc on the window itself closes it too.
    w = gui::OpenDeviceWebPage(ctx, d.address(), "/WEB/abIndex.htm");
    ASSERT_TRUE(loaded(w));
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return gui::CDeviceWebDlg::All().isEmpty(); }, 5000));
    EXPECT_TRUE(prompter.messages().empty());
}

// File > Exit with a device's window open ends the run: the window closes with the main
// window, the list is written and the event loop of the program returns (main() ends).
TEST(WebWindowRun, ExitWithADeviceWindowOpenEndsTheRun) {
    app();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-proxy-server");
    testsupport::ScratchDir root{"webwindow-run"};
    ::mkdir((root.str() + "/runtime").c_str(), 0700);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root.str() + "/config"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root.str() + "/data"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(root.str() + "/runtime"));
    mfpsim::FleetOptions options;
    options.webPort = kWebPort;
    mfpsim::Fleet fleet(options);
    mfpsim::Device& d = fleet.add();
    {
        CTessaryDoc doc;
        doc.Append(std::make_shared<CCorvid>("Front", d.address(), ""));
        ASSERT_TRUE(doc.Save(root.str()).ok);
    }
    fakes::ScriptedPrompter prompter;
    gui::AppOptions o;
    o.installPath = root.str();
    o.startupWindow = false;
    gui::CTessaryApp tessary(o, &prompter);
    ASSERT_TRUE(tessary.InitInstance());
    tessary.Settings().writeDword(REG_KEY_PRICONFIG, REG_VALUE_WEB_PORT, kWebPort);
    gui::CDeviceWebDlg* w = gui::OpenDeviceWebPage(tessary.Context(), d.address(), "/WEB/menuIndex.htm");
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitFor([&] { return w->isVisible(); }, 5000));
    tessary.MainFrame()->ExecuteCommand(ID_HELP_CONTENTS);  // the guide's window, beside them
    ASSERT_NE(gui::CHelpWnd::Instance(), nullptr);
    EXPECT_TRUE(gui::CHelpWnd::Instance()->isVisible());
    const auto listFile = std::filesystem::path(root.str()) / DEVICE_LIST_FILE_NAME;
    std::filesystem::remove(listFile);

    QTimer exit;
    exit.setSingleShot(true);
    QObject::connect(&exit, &QTimer::timeout, [&] { tessary.MainFrame()->ExecuteCommand(ID_APP_EXIT); });
    exit.start(0);
    bool stuck = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        stuck = true;
        QCoreApplication::exit(3);
    });
    guard.start(30000);
    const int code = QApplication::exec();
    guard.stop();
    EXPECT_FALSE(stuck) << "the run went on behind the device window";
    EXPECT_EQ(code, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gui::CDeviceWebDlg::All().isEmpty());
    EXPECT_EQ(gui::CHelpWnd::Instance(), nullptr);
    EXPECT_FALSE(tessary.MainFrame()->isVisible());
    EXPECT_TRUE(std::filesystem::exists(listFile));  // the list was written on the way out
    EXPECT_EQ(tessary.ExitInstance(), 0);
}

// Help > Contents shows the guide in the program's own window, whatever browser the desktop
// has: not modal, found again by the next Help, closed by Esc.
TEST_F(WebWindow, TheGuideOpensInAWindowOfItsOwnBesideTheMainWindow) {
    open();
    ctx.openUrl = [](const QUrl& url) { return gui::CHelpWnd::Show(url) != nullptr; };
    frame->ExecuteCommand(ID_HELP_CONTENTS);
    gui::CHelpWnd* help = gui::CHelpWnd::Instance();
    ASSERT_NE(help, nullptr);
    bool ok = false, done = false;
    QObject::connect(help, &gui::CHelpWnd::navigationFinished, [&](bool result) {
        ok = result;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }, 30000));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    EXPECT_TRUE(waitFor([&] { return help->windowTitle() == "Orvane user guide - Orvane"; }, 5000))
        << help->windowTitle().toStdString();
    QString text;
    bool read = false;
    help->Browser()->page()->toPlainText([&](const QString& t) {
        text = t;
        read = true;
    });
    ASSERT_TRUE(waitFor([&] { return read; }, 10000));
    EXPECT_TRUE(text.contains("Orvane")) << text.left(200).toStdString();
    frame->ExecuteCommand(ID_HELP_CONTENTS);
    EXPECT_EQ(gui::CHelpWnd::Instance(), help);  // the same window again
    EXPECT_TRUE(frame->isEnabled());
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([] { return gui::CHelpWnd::Instance() == nullptr; }, 5000));
}

namespace {

// Runs a script in the window's page, as the device's own page would, and waits for it; its value.
QVariant runScript(gui::CDeviceWebDlg* w, const QString& script) {
    bool done = false;
    QVariant value;
    w->Browser()->page()->runJavaScript(script, [&](const QVariant& v) {
        value = v;
        done = true;
    });
    waitFor([&] { return done; }, 10000);
    return value;
}

}  // namespace

// A device page that leads to another origin does not take the window there: the user is asked
// whether to open it in the browser; file:, data: and qrc: go nowhere; the device's own pages load.
TEST_F(WebWindow, ThePagesStayOnTheDevicesOrigin) {
    mfpsim::Device& front = device("Front");
    mfpsim::Device& back = device("Back");
    open();
    gui::CDeviceWebDlg* w = gui::OpenDeviceWebPage(ctx, front.address(), "/WEB/menuIndex.htm");
    ASSERT_TRUE(loaded(w));
    const QString elsewhere = QString::fromStdString("http://" + back.address() + ":8080/WEB/menuIndex.htm");

    // Refused, and the user says No: nothing opens, the device's page stays.
    prompter.queueAnswer(MessageAnswer::No);
    runScript(w, "location.href = '" + elsewhere + "';");
    ASSERT_TRUE(waitFor([&] { return prompter.messageIds().size() == 1; }, 10000));
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{61820}));
    EXPECT_NE(prompter.messages()[0].text.find(back.address()), std::string::npos) << prompter.messages()[0].text;
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(pageText(w).contains("Front"));
    EXPECT_FALSE(pageText(w).contains("Back"));

    // Yes: the address goes to the user's browser, not into this window.
    prompter.queueAnswer(MessageAnswer::Yes);
    runScript(w, "location.href = '" + elsewhere + "';");
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }, 10000));
    EXPECT_EQ(opened[0].toString(), elsewhere);
    EXPECT_TRUE(pageText(w).contains("Front"));

    // The same address on another port is another origin; file:, data: and qrc: are not offered.
    const std::string port = "http://" + front.address() + ":8081/";
    for (const std::string& url : {port, std::string("file:///etc/passwd"), std::string("data:text/html,<p>Back</p>"),
                                   std::string("qrc:/icons/orvane.svg")}) {
        SCOPED_TRACE(url);
        prompter.queueAnswer(MessageAnswer::No);
        runScript(w, QString::fromStdString("location.href = '" + url + "';"));
        QTest::qWait(300);
        EXPECT_FALSE(pageText(w).contains("Back"));
        EXPECT_TRUE(pageText(w).contains("Front"));
    }
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{61820, 61820, 61820}));  // the other port only
    ASSERT_EQ(gui::CDeviceWebDlg::All().size(), 1);  // no 61588, the window open

    // A frame of another origin does not load (its document stays the empty one, which the page
    // can read); one of the device's own does.
    int frames = 0;
    const auto frameText = [&](const std::string& src) {
        const std::string id = "probe" + std::to_string(++frames);
        runScript(w, QString::fromStdString("var f = document.createElement('iframe'); f.id = '" + id + "'; f.src = '" +
                                            src + "'; document.body.appendChild(f);"));
        const QString read = QString::fromStdString("(function() { var d = document.getElementById('" + id +
                                                    "').contentDocument; return d ? d.body ? d.body.innerText : "
                                                    "'' : 'other origin'; })()");
        QString text;
        waitFor([&] { return (text = runScript(w, read).toString()).contains("Front"); }, 2000);
        return text;
    };
    EXPECT_EQ(frameText(elsewhere.toStdString()), "");
    const QString own = frameText("http://" + front.address() + ":8080/WEB/menuIndex.htm");
    EXPECT_TRUE(own.contains("Front")) << own.toStdString();
    EXPECT_EQ(prompter.messageIds().size(), 3u);  // a frame asks nothing

    // A link of the device's own: followed.
    runScript(w, QString::fromStdString("location.href = 'http://" + front.address() + ":8080/WEB/abIndex.htm';"));
    ASSERT_TRUE(waitFor([&] { return pageText(w).contains("Address book"); }, 10000));
    EXPECT_EQ(opened.size(), 1u);
}

// Running as root turns the web engine's sandbox off; the first window of the run says so, once.
TEST_F(WebWindow, TheSandboxTurnedOffAsRootIsToldOnce) {
    mfpsim::Device& front = device("Front");
    mfpsim::Device& back = device("Back");
    open();
    gui::SetWebSandboxOffAsRoot(true);
    gui::OpenDeviceWebPage(ctx, front.address(), "/WEB/menuIndex.htm");
    gui::OpenDeviceWebPage(ctx, back.address(), "/WEB/menuIndex.htm");
    gui::OpenDeviceWebPage(ctx, front.address(), "/WEB/abIndex.htm");
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{61821}));
    EXPECT_NE(prompter.messages()[0].text.find("sandbox is off"), std::string::npos);
}
