// The directory windows, headless: the LDAP configuration window in both modes with the LDAP
// submenu it keeps, the LDAP search window (tabs, Operation list, layout, a search through a
// real slapd, Ctrl+A, OK writing into a simulated device, the entry count through the main
// window), and the mail-client import with its picker.
#include "gui/app/BookHeaders.h"

#include "GuiFixture.h"
#include "SimBooks.h"
#include "Slapd.h"
#include "TlsSlapd.h"
#include "core/devicelist/InstallPath.h"
#include "core/ldap/LdapSecurity.h"
#include "gui/ldap/DirectoryCommands.h"
#include "gui/ldap/LdapConfigDlg.h"
#include "gui/ldap/LdapQueryDlg.h"
#include "gui/mailimport/MailPickerDlg.h"
#include "mfpsim/Fleet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using namespace guitest;
using namespace orvane;
using testsupport::Slapd;

namespace {

// Seals by reversing behind a tag of its own; texts of another tag cannot be opened.
class TagSealer : public SecretSealer {
public:
    // The tag plays the part of a key: two sealers with different tags cannot open each other's
    // texts, which lets a test store a password that the window is unable to read.
    explicit TagSealer(std::string tag) : m_tag(std::move(tag)) {}
    // With the tag "t1:" the password "pw" becomes "t1:wp".
    std::optional<std::string> seal(const orvane::SecretText& clear, std::string*) override {
        return m_tag + std::string(clear.view().rbegin(), clear.view().rend());
    }
    std::optional<orvane::SecretText> open(const std::string& sealed) override {
        // compare() takes at most the tag's length from the text, so a text shorter than the tag
        // just counts as different. Past this check the substr() below has a valid start.
        if (sealed.compare(0, m_tag.size(), m_tag) != 0)
            return std::nullopt;
        const std::string body = sealed.substr(m_tag.size());
        return std::string(body.rbegin(), body.rend());
    }
    // Has to match the length of seal()'s result, tag included: "pw" under "t1:" takes 5.
    size_t sealedLength(size_t n) const override { return n + m_tag.size(); }

private:
    std::string m_tag;
};

// Once a modal window of that number is up, hands it to act.
void whenModalNamed(const QString& name, std::function<void(QWidget*)> act) {
    // A command that opens a modal window does not return until the window closes, so the reaction
    // has to be set up beforehand. The timer still fires inside the window's own event loop and
    // checks every 5 ms.
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    // Name and act are captured by value because the timer outlives this call. Whatever act itself
    // holds by reference must still exist when the window comes up.
    QObject::connect(poll, &QTimer::timeout, [poll, name, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w->objectName() == name) {
            // Stopped before act runs: act may start an event loop of its own, for instance by
            // clicking a search button, and a running timer would then call it a second time.
            // deleteLater() is used because the timer is still delivering its signal here.
            poll->stop();
            poll->deleteLater();
            act(w);
        }
    });
    poll->start();
}

std::string slurp(const std::string& path) {
    // Binary mode keeps the bytes as they are for comparisons. A file that cannot be opened gives
    // an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <class T>
T* child(QWidget* w, uint32_t id) {
    // Controls carry their number, written in decimal, as object name. The result is null if there
    // is no such child of type T, and the tests use that to show that a control is absent.
    return w->findChild<T*>(QString::number(id));
}

LdapServerConfig serverNamed(const std::string& name, const std::string& password = "") {
    LdapServerConfig c;
    c.m_strServerName = name;
    c.m_strPassword = password;
    return c;
}

class DirectoryWindows : public DesktopTest {
protected:
    // Connects the windows' context to objects of the fixture: passwords go through the tag
    // sealer, and pages to be opened are collected in pages as address plus path, where a test can
    // count them.
    DirectoryWindows() {
        ctx.sealer = &sealer;
        ctx.sleeper = &sleeper;
        ctx.openDevicePage = [this](const std::string& ip, const std::string& path) { pages.push_back(ip + path); };
    }
    std::string configFile() const { return dir.file("LDAPCfg.cfg"); }
    // Reads the file back with a sealer of the test's choice, so that a test can tell under which
    // tag a password was sealed.
    std::vector<LdapServerConfig> stored(SecretSealer& with) {
        LdapConfigRead r = ReadLdapConfigFile(configFile(), &with);
        EXPECT_TRUE(r.ok) << r.error;
        return r.servers;
    }
    // A device of the fleet in the list, selected.
    mfpsim::Device& selectedDevice(mfpsim::DeviceState s = {}) {
        // The order matters: the record has to be in the document before open(), and the item has
        // to exist before row 1 can be selected. Since open() is called here, a test that uses
        // this helper does not call it again. The reference gives access to what was written into
        // the device.
        mfpsim::Device& d = fleet.add(std::move(s));
        addRecord(d.address(), "Front");
        open();
        view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
        view().SelectRows({1});
        return d;
    }

    TagSealer sealer{"t1:"};
    fakes::RecordingSleeper sleeper;
    std::vector<std::string> pages;
    mfpsim::Fleet fleet;
};

}  // namespace

// ---- the configuration window ---------------------------------------------------------------

TEST_F(DirectoryWindows, NewModeHasTheDefaultsEchoesTheNameAndNeedsOneForOk) {
    open();
    // Without a file path the window is in new mode, for one server; the constructor with a path
    // gives the edit mode with its server list.
    gui::CLdapConfigDlg dlg(ctx, frame.get());
    dlg.show();
    // The object name is the window's number, which whenModalNamed() looks for in the tests
    // further down.
    EXPECT_EQ(dlg.objectName(), "168");
    EXPECT_EQ(dlg.windowTitle(), "LDAP New Configuration");
    EXPECT_EQ(child<QLineEdit>(&dlg, 1113)->text(), "cn");
    EXPECT_EQ(child<QLineEdit>(&dlg, 1114)->text(), "mail");
    EXPECT_FALSE(child<QLineEdit>(&dlg, 1113)->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(&dlg, 1114)->isEnabled());
    for (uint32_t id : {1118u, 1119u, 1120u, 1115u, 1116u, 1117u})
        EXPECT_TRUE(child<QLineEdit>(&dlg, id)->text().isEmpty()) << id;
    EXPECT_EQ(child<QLineEdit>(&dlg, 1120)->echoMode(), QLineEdit::Password);
    // The read-only field that repeats the server name belongs to new mode; the server list (1267)
    // and Delete (1279) belong to edit mode and must be absent here.
    QLineEdit* echo = child<QLineEdit>(&dlg, 1277);
    ASSERT_NE(echo, nullptr);
    EXPECT_TRUE(echo->isReadOnly());
    EXPECT_EQ(child<QComboBox>(&dlg, 1267), nullptr);
    EXPECT_EQ(child<QPushButton>(&dlg, 1279), nullptr);

    child<QPushButton>(&dlg, IDOK)->click();
    EXPECT_TRUE(dlg.isVisible()) << "no server name: the window stays";
    QTest::keyClicks(child<QLineEdit>(&dlg, 1118), "ldap1");
    EXPECT_EQ(echo->text(), "ldap1");
    QTest::keyClicks(child<QLineEdit>(&dlg, 1120), "pw12");
    child<QLineEdit>(&dlg, 1115)->setText("facsimileTelephoneNumber");
    // 300 characters are cut to 259 as they are set. The short name is put back afterwards so that
    // OK stores "ldap1".
    child<QLineEdit>(&dlg, 1118)->setText(QString(300, 'x'));
    EXPECT_EQ(child<QLineEdit>(&dlg, 1118)->text().size(), 259) << "texts hold 259 characters";
    child<QLineEdit>(&dlg, 1118)->setText("ldap1");
    child<QPushButton>(&dlg, IDOK)->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.Config().m_strServerName, "ldap1");
    EXPECT_EQ(dlg.Config().m_strPassword, "pw12");
    // Five attributes in a fixed order. The two that were not filled in stay in the list as empty
    // texts, so the places of the others do not shift.
    EXPECT_EQ(dlg.Config().attributeNames(),
              (std::vector<std::string>{"cn", "mail", "facsimileTelephoneNumber", "", ""}));
    EXPECT_FALSE(std::filesystem::exists(configFile())) << "the window itself writes nothing in new mode";
}

TEST_F(DirectoryWindows, EditModeShowsSelectsKeepsChangesDeletesAndWrites) {
    std::vector<LdapServerConfig> servers{serverNamed("ldap1", "secret1"), serverNamed("ldap2"),
                                          serverNamed("ldap3", "pw3")};
    servers[1].m_strAccount = "cn=two";
    ASSERT_TRUE(WriteLdapConfigFile(configFile(), servers, sealer).ok);
    open();
    {
        gui::CLdapConfigDlg dlg(ctx, configFile(), frame.get());
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), "LDAP Server Configuration");
        EXPECT_EQ(child<QLineEdit>(&dlg, 1277), nullptr);
        QComboBox* list = child<QComboBox>(&dlg, 1267);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->currentIndex(), 0);
        EXPECT_EQ(child<QLineEdit>(&dlg, 1118)->text(), "ldap1");
        EXPECT_EQ(child<QLineEdit>(&dlg, 1120)->text(), "secret1");
        // QComboBox emits activated() for a user's choice and not when code sets the index, so the
        // test emits it itself to select a server.
        list->activated(1);
        EXPECT_EQ(child<QLineEdit>(&dlg, 1119)->text(), "cn=two");
        child<QLineEdit>(&dlg, 1116)->setText("description");
        // Typing changes the window's own server list at once, before OK; the file is not touched
        // until then.
        EXPECT_EQ(dlg.Servers()[1].m_strDescriptionAttribute, "description");
        child<QLineEdit>(&dlg, 1118)->setText("ldap2.example.org");
        EXPECT_EQ(list->itemText(1), "ldap2.example.org");

        // Delete: the same position, or the new last one.
        list->activated(2);
        child<QPushButton>(&dlg, 1279)->click();
        EXPECT_EQ(dlg.Selected(), 1);
        EXPECT_EQ(child<QLineEdit>(&dlg, 1118)->text(), "ldap2.example.org");
        list->activated(0);
        child<QPushButton>(&dlg, 1279)->click();
        EXPECT_EQ(dlg.Selected(), 0);
        ASSERT_EQ(dlg.Servers().size(), 1u);
        child<QPushButton>(&dlg, IDOK)->click();
    }
    // The first window is already destroyed here, so what is read back comes from the file and not
    // from the window's list.
    std::vector<LdapServerConfig> back = stored(sealer);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].m_strServerName, "ldap2.example.org");
    EXPECT_EQ(back[0].m_strDescriptionAttribute, "description");

    {
        gui::CLdapConfigDlg dlg(ctx, configFile(), frame.get());
        dlg.show();
        child<QPushButton>(&dlg, 1279)->click();
        // Nothing left: the list, the fields and Delete are cleared and disabled.
        EXPECT_FALSE(child<QComboBox>(&dlg, 1267)->isEnabled());
        EXPECT_FALSE(child<QPushButton>(&dlg, 1279)->isEnabled());
        for (uint32_t id : {1118u, 1119u, 1120u, 1113u, 1114u, 1115u, 1116u, 1117u}) {
            EXPECT_TRUE(child<QLineEdit>(&dlg, id)->text().isEmpty()) << id;
            EXPECT_FALSE(child<QLineEdit>(&dlg, id)->isEnabled()) << id;
        }
        child<QPushButton>(&dlg, IDOK)->click();
    }
    EXPECT_FALSE(std::filesystem::exists(configFile())) << "an empty list deletes the file";

    // Cancel writes nothing; a missing file opens with no server and OK writes nothing.
    {
        // The file was deleted by the block above, so this window starts without a server.
        // accept() must neither create a file nor complain.
        gui::CLdapConfigDlg dlg(ctx, configFile(), frame.get());
        EXPECT_TRUE(dlg.Servers().empty());
        dlg.accept();
    }
    EXPECT_FALSE(std::filesystem::exists(configFile()));
    EXPECT_TRUE(prompter.messages().empty());
}

TEST_F(DirectoryWindows, AServerThatLooksLikeAnAddressMustBeAStrictOne) {
    open();
    {
        gui::CLdapConfigDlg dlg(ctx, frame.get());
        dlg.show();
        // The port is left out before the check: "1.2.3:389" is judged as "1.2.3", which has three
        // numbers where four are needed.
        child<QLineEdit>(&dlg, 1118)->setText("1.2.3:389");
        child<QPushButton>(&dlg, IDOK)->click();
        EXPECT_TRUE(dlg.isVisible()) << "the resolver would read 1.2.3 as 1.2.0.3";
        ASSERT_EQ(prompter.messages().size(), 1u);
        EXPECT_EQ(prompter.messages()[0].text, "not an IPv4 address: 1.2.3");
        child<QLineEdit>(&dlg, 1118)->setText("10.1.2.3:389");
        child<QPushButton>(&dlg, IDOK)->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(dlg.Config().m_strServerName, "10.1.2.3:389");
    }
    // A file written elsewhere: OK stays on the server to mend and writes nothing until then.
    ASSERT_TRUE(
        WriteLdapConfigFile(configFile(), {serverNamed("ldap1"), serverNamed("ldap://127.060.0.1/")}, sealer).ok);
    // The file was written directly, past the window's check, so it can hold an address that the
    // window would refuse. These bytes are kept to show that the refused OK changed nothing.
    const std::string before = slurp(configFile());
    {
        gui::CLdapConfigDlg dlg(ctx, configFile(), frame.get());
        dlg.show();
        child<QPushButton>(&dlg, IDOK)->click();
        EXPECT_TRUE(dlg.isVisible());
        // The window opened on server 0; the refused OK moves the selection to the server at
        // fault, so that its name can be corrected in place.
        EXPECT_EQ(dlg.Selected(), 1);
        EXPECT_EQ(prompter.messages().back().text, "not an IPv4 address: 127.060.0.1");
        EXPECT_EQ(slurp(configFile()), before);
        child<QLineEdit>(&dlg, 1118)->setText("ldap://127.48.0.1/");
        child<QPushButton>(&dlg, IDOK)->click();
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_EQ(stored(sealer)[1].m_strServerName, "ldap://127.48.0.1/");
    EXPECT_EQ(prompter.messages().size(), 2u);
}

TEST_F(DirectoryWindows, APasswordSealedUnderAnotherKeyIsNeverShownAndKeptUntilTypedAgain) {
    // The window works with the fixture's "t1:" sealer and cannot open a text sealed under
    // "other:".
    TagSealer other("other:");
    ASSERT_TRUE(WriteLdapConfigFile(configFile(), {serverNamed("ldap1", "theirs")}, other).ok);
    open();
    {
        gui::CLdapConfigDlg dlg(ctx, configFile(), frame.get());
        QLineEdit* password = child<QLineEdit>(&dlg, 1120);
        EXPECT_TRUE(password->text().isEmpty());
        // The empty field has a placeholder text, so an unreadable password can be told from one
        // that was never set.
        EXPECT_FALSE(password->placeholderText().isEmpty());
        // A change in another field makes OK store the server with something new, while the
        // password field is left untouched.
        child<QLineEdit>(&dlg, 1119)->setText("cn=changed");
        dlg.accept();
    }
    // Read with the other sealer: this succeeds only if the window wrote the foreign sealed text
    // back as it was. Storing the empty field instead would have lost the password.
    std::vector<LdapServerConfig> back = stored(other);
    EXPECT_EQ(back[0].m_strPassword, "theirs") << "the sealed text went back unchanged";
    EXPECT_EQ(back[0].m_strAccount, "cn=changed");
    {
        gui::CLdapConfigDlg dlg(ctx, configFile(), frame.get());
        QTest::keyClicks(child<QLineEdit>(&dlg, 1120), "mine");
        dlg.accept();
    }
    // The typed password replaces the foreign one and is sealed under the window's own sealer, so
    // the fixture's sealer can read it.
    EXPECT_EQ(stored(sealer)[0].m_strPassword, "mine");
}

TEST_F(DirectoryWindows, AFileThatCannotBeCreatedShows61544AndADamagedOneIsLeftAlone) {
    open();
    {
        gui::CLdapConfigDlg dlg(ctx, dir.file("no-such-folder/LDAPCfg.cfg"), frame.get());
        dlg.accept();
    }
    EXPECT_TRUE(prompter.messages().empty()) << "nothing to write, nothing to fail";
    ASSERT_TRUE(WriteLdapConfigFile(configFile(), {serverNamed("ldap1")}, sealer).ok);
    std::filesystem::copy_file(configFile(), dir.file("copy.cfg"));
    {
        // The window has to read its server while the file is intact. The file is then replaced by
        // a directory of the same name, so that it is the writing at OK that fails.
        gui::CLdapConfigDlg dlg(ctx, dir.file("copy.cfg"), frame.get());
        std::filesystem::remove(dir.file("copy.cfg"));
        std::filesystem::create_directory(dir.file("copy.cfg"));  // where the file was: cannot be created
        dlg.accept();
    }
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{61544}));
    EXPECT_EQ(prompter.messages().back().icon, MessageIcon::Information);

    // The length 12 is given explicitly because the bytes contain zeros, at which a plain C string
    // would end.
    const std::string damaged = std::string("\x01\x00\x00\x00\x30\x00\x00\x00\xff\x01\x00\x00", 12);
    { std::ofstream(configFile(), std::ios::binary) << damaged; }
    {
        gui::CLdapConfigDlg dlg(ctx, configFile(), frame.get());
        // The warning comes from the constructor, before the window is shown or OK is pressed.
        EXPECT_EQ(prompter.messages().back().icon, MessageIcon::Warning);
        EXPECT_TRUE(dlg.Servers().empty());
        // An empty list on OK normally deletes the file, as the edit mode test shows. After a
        // failed read the empty list does not mean that there are no servers, so the file must
        // stay.
        dlg.accept();
    }
    EXPECT_EQ(slurp(configFile()), damaged) << "nothing written over it";
}

// ---- the LDAP submenu ---------------------------------------------------------------------------

TEST_F(DirectoryWindows, NewAppendsTheServerWithItsEntryAndTheConfigurationRebuildsTheSubmenu) {
    selectedDevice();
    EXPECT_EQ(shape(view().LdapMenu()), "32843");
    auto newServer = [&](const char* name) {
        // Two windows come up one after the other within a single command: the configuration
        // window (168), then the search window for the new server (169). Both reactions are set up
        // first, and each waits for its own number, so the second is not triggered by the first
        // window.
        whenModalNamed("168", [name](QWidget* w) {
            child<QLineEdit>(w, 1118)->setText(name);
            child<QLineEdit>(w, 1119)->setText("cn=admin");
            QTest::keyClicks(child<QLineEdit>(w, 1120), "pw");
            child<QPushButton>(w, IDOK)->click();
        });
        whenModalNamed("169", [](QWidget* w) { child<QPushButton>(w, IDCANCEL)->click(); });
        frame->ExecuteCommand(ID_LDAP_NEW);
    };
    newServer("ldap1");
    EXPECT_EQ(shape(view().LdapMenu()), "32843,32853,65281");
    EXPECT_EQ(actionOf(view().LdapMenu(), 65281)->text(), "ldap1");
    std::vector<LdapServerConfig> file = stored(sealer);
    ASSERT_EQ(file.size(), 1u);
    EXPECT_EQ(file[0].m_strPassword, "pw");
    newServer("ldap2");
    EXPECT_EQ(shape(view().LdapMenu()), "32843,32853,65281,65282");
    EXPECT_EQ(stored(sealer).size(), 2u);
    // The list held in memory has to grow along with the file, since the server entries of the
    // submenu refer to it by position.
    EXPECT_EQ(view().Directories().Servers().size(), 2u);

    // Cancel in the configuration window: nothing stored, the submenu as it was.
    whenModalNamed("168", [](QWidget* w) { child<QPushButton>(w, IDCANCEL)->click(); });
    frame->ExecuteCommand(ID_LDAP_NEW);
    EXPECT_EQ(stored(sealer).size(), 2u);

    // The configuration: delete the first, OK; the entries follow the file.
    whenModalNamed("168", [](QWidget* w) {
        child<QPushButton>(w, 1279)->click();
        child<QPushButton>(w, IDOK)->click();
    });
    actionOf(view().LdapMenu(), 32853)->trigger();
    EXPECT_EQ(shape(view().LdapMenu()), "32843,32853,65281");
    // ldap2 moves up from 65282 to 65281: the number follows the server's place in the file, and a
    // number kept from before the rebuild would mean another server.
    EXPECT_EQ(actionOf(view().LdapMenu(), 65281)->text(), "ldap2");
    whenModalNamed("168", [](QWidget* w) {
        child<QPushButton>(w, 1279)->click();
        child<QPushButton>(w, IDOK)->click();
    });
    frame->ExecuteCommand(ID_LDAP_CONFIGURATION);
    EXPECT_EQ(shape(view().LdapMenu()), "32843") << "no file: only New";
    EXPECT_FALSE(std::filesystem::exists(configFile()));

    // Without a selected device New does nothing.
    view().SelectRows({0});
    frame->ExecuteCommand(ID_LDAP_NEW);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ---- the search window ----------------------------------------------------------------------------

TEST_F(DirectoryWindows, SearchWindowTabsOperationListEmptyQueryAndLayout) {
    open();
    gui::CLdapQueryDlg dlg(ctx, "10.9.9.9", serverNamed("ldap1"), 1, frame.get());
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "LDAP Server Query");
    EXPECT_EQ(child<QLabel>(&dlg, 1126)->text(), "ldap1");
    QTabBar* tabs = child<QTabBar>(&dlg, 1629);
    EXPECT_EQ(tabs->tabText(0), "People");
    EXPECT_EQ(tabs->tabText(1), "Advanced");
    EXPECT_TRUE(child<QLineEdit>(&dlg, 1318)->isVisible());
    EXPECT_FALSE(child<QLineEdit>(&dlg, 1319)->isVisible());
    EXPECT_FALSE(child<QPushButton>(&dlg, IDOK)->isEnabled());

    // Called directly on a window that is shown but not run modally, so the call is back before
    // the checks that follow.
    dlg.OnSearch();  // People with Name and E-mail empty
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{61533}));
    EXPECT_EQ(prompter.messages().back().icon, MessageIcon::Warning);
    // The refused search must leave the Search button usable for another try.
    EXPECT_TRUE(child<QPushButton>(&dlg, 1122)->isEnabled());

    tabs->setCurrentIndex(1);
    EXPECT_FALSE(child<QLineEdit>(&dlg, 1318)->isVisible());
    EXPECT_FALSE(child<QLineEdit>(&dlg, 1631)->isVisible());
    EXPECT_TRUE(child<QLineEdit>(&dlg, 1319)->isVisible());
    QComboBox* operation = child<QComboBox>(&dlg, 1121);
    EXPECT_TRUE(operation->isVisible());
    child<QLineEdit>(&dlg, 1319)->setText("cn=a");
    // Each choice appends its sign to the query: entry 0 is "&", 1 is "|" and 2 is "!". The order
    // 0, 2, 1 therefore turns "cn=a" into "cn=a&!|".
    for (int i : {0, 2, 1})
        operation->activated(i);
    EXPECT_EQ(child<QLineEdit>(&dlg, 1319)->text(), "cn=a&!|");
    child<QLineEdit>(&dlg, 1319)->clear();
    dlg.OnSearch();
    EXPECT_EQ(prompter.messageIds().back(), 61533u);

    // The result list from 15 pixels under the E-mail edit to 35 above the bottom, 8 from the
    // left and 13 from the right; OK and Cancel, 75 wide, 5 pixels under its right end.
    for (QSize size : {QSize(700, 520), QSize(500, 300)}) {
        dlg.resize(size);
        // Lets pending resize and layout events take effect before the positions are read.
        QCoreApplication::processEvents();
        const QRect list = child<QTreeWidget>(&dlg, 1124)->geometry();
        const QRect email = child<QLineEdit>(&dlg, 1631)->geometry();
        EXPECT_EQ(list.left(), 8);
        // QRect::bottom() and right() name the last pixel inside, hence the + 1 to reach the edge.
        // For 700 x 520 the list ends at x = 700 - 13 = 687 and y = 520 - 35 = 485, and the
        // buttons start at 485 + 5 = 490.
        EXPECT_EQ(list.top(), email.bottom() + 1 + 15);
        EXPECT_EQ(dlg.width() - (list.right() + 1), 13);
        EXPECT_EQ(dlg.height() - (list.bottom() + 1), 35);
        const QRect ok = child<QPushButton>(&dlg, IDOK)->geometry();
        const QRect cancel = child<QPushButton>(&dlg, IDCANCEL)->geometry();
        EXPECT_EQ(ok.width(), 75);
        EXPECT_EQ(cancel.width(), 75);
        EXPECT_EQ(cancel.right(), list.right());
        EXPECT_EQ(cancel.top(), list.bottom() + 1 + 5);
        EXPECT_EQ(ok.top(), cancel.top());
        EXPECT_LT(ok.right(), cancel.left());
    }
}

TEST_F(DirectoryWindows, ASearchThroughSlapdThenCtrlAAndOkWriteIntoTheDeviceAndTheEntryCountComesBack) {
    Slapd* slapd = Slapd::shared(ORVANE_FIXTURES "/ldap");
    // slapd may not be available on the machine; the test is then skipped with the reason instead
    // of failing.
    if (!slapd)
        GTEST_SKIP() << Slapd::unavailableReason();
    mfpsim::DeviceState s;
    simbooks::fillBook(s, 1);
    mfpsim::Device& d = selectedDevice(s);
    LdapServerConfig server = serverNamed(slapd->uri(), Slapd::kReaderPassword);
    server.m_strAccount = Slapd::kReaderDn;
    server.m_strDescriptionAttribute = "description";
    ASSERT_TRUE(WriteLdapConfigFile(configFile(), {server}, sealer).ok);
    // selectedDevice() has already called open(), before the file was written. The submenu is
    // built again here so that the first server entry exists for the command below.
    view().Directories().BuildLdapMenu(view().LdapMenu());
    // Preset so that the two imported entries bring the counter to 299 + 2 = 301, which the checks
    // at the end expect together with the main window's warning.
    frame->ImportCounters().m_nEntryCount = 299;

    std::vector<std::string> listed;
    bool waitWindowSeen = false;
    whenModalNamed("169", [&](QWidget* w) {
        auto* dlg = static_cast<gui::CLdapQueryDlg*>(w);
        // The wait window exists only while the search runs, so a timer with interval 0 looks for
        // it whenever the event loop turns. As a child of the search window the timer is destroyed
        // with it.
        auto* watch = new QTimer(dlg);
        QObject::connect(watch, &QTimer::timeout, [&waitWindowSeen, dlg] {
            if (dlg->findChild<QDialog*>(QString::number(gui::IDD_LDAP_WAIT)))
                waitWindowSeen = true;
        });
        watch->start(0);
        child<QLineEdit>(w, 1318)->setText("smith");
        // The click comes back after the search is finished, so the results can be read on the
        // next line.
        child<QPushButton>(w, 1122)->click();
        QTreeWidget* results = child<QTreeWidget>(w, 1124);
        for (int i = 0; i < results->topLevelItemCount(); ++i) {
            listed.push_back(results->topLevelItem(i)->text(0).toStdString());
            EXPECT_EQ(results->topLevelItem(i)->text(COLUMN_TYPE), "E");
            EXPECT_EQ(results->topLevelItem(i)->text(COLUMN_PROTOCOL), "e");
            EXPECT_EQ(results->topLevelItem(i)->text(COLUMN_LOCALUSER), "0");
        }
        // The shortcut is handled by the widget with the focus, so the list gets it first.
        results->setFocus();
        QTest::keySequence(results, QKeySequence::SelectAll);
        EXPECT_EQ(results->selectedItems().size(), 2);
        EXPECT_TRUE(child<QPushButton>(w, IDOK)->isEnabled());
        child<QPushButton>(w, IDOK)->click();
    });
    frame->ExecuteCommand(ID_LDAP_SERVER_BASE);

    ASSERT_EQ(listed.size(), 2u);
    // Compared as a set, because the order in which the directory server returns its matches is
    // not fixed.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()),
              (std::set<std::string>{"Ann Smithers", "Jo Smith"}));
    EXPECT_TRUE(waitWindowSeen);
    // The two imported entries join User1, which was in the device's book before: the import adds
    // to the book and does not replace it.
    EXPECT_EQ(simbooks::entryNames(d.state().addressEntries), (std::vector<std::string>{"Ann Smithers", "Jo Smith", "User1"}));
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/abIndex.htm"}));
    EXPECT_EQ(frame->ImportCounters().m_nEntryCount, 301);
    // The main window's warning from its counters: 301 entries counted.
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{61492}));
    EXPECT_EQ(sleeper.requests(), (std::vector<unsigned>{1, 3}));

    // An entry number past the servers does nothing.
    frame->ExecuteCommand(ID_LDAP_SERVER_BASE + 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DirectoryWindows, ABookThatCannotBeReadClosesTheSearchWindowUnseen) {
    // A device that does not answer: the session window says so, the search window never shows.
    const std::string nobody = mfpsim::findFreeLoopbackAddress(7777);
    addRecord(nobody, "Gone");
    open();
    view().InsertDeviceItem(doc.List()[0], IMAGE_ONLINE);
    view().SelectRows({1});
    ASSERT_TRUE(WriteLdapConfigFile(configFile(), {serverNamed("ldap1")}, sealer).ok);
    view().Directories().BuildLdapMenu(view().LdapMenu());
    bool shown = false;
    // This reaction exists to notice the window if it should appear after all; shown must stay
    // false.
    whenModalNamed("169", [&](QWidget* w) {
        shown = true;
        w->close();
    });
    frame->ExecuteCommand(ID_LDAP_SERVER_BASE);
    EXPECT_FALSE(shown);
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{IDS_CANNOT_CONNECT})) << "the session window's only";
    EXPECT_TRUE(pages.empty());
}

// ---- the mail-client import -------------------------------------------------------------------------

TEST_F(DirectoryWindows, MailImportThroughThePickerWithItsSearchBox) {
    mfpsim::Device& d = selectedDevice();
    settings.writeText(REG_KEY_MAIL_CLIENT, REG_VALUE_ADDRESS_BOOK, ORVANE_FIXTURES "/mail/contacts.vcf");
    whenModalNamed("mailPicker", [](QWidget* w) {
        auto* picker = static_cast<gui::CMailPickerDlg*>(w);
        EXPECT_EQ(picker->List()->topLevelItemCount(), 17);
        EXPECT_FALSE(w->findChild<QPushButton*>(QString::number(IDOK))->isEnabled());
        QTest::keyClicks(picker->SearchBox(), "same");
        int shown = 0;
        // The filter hides rows and does not remove them, so topLevelItemCount() stays at 17 and
        // the visible rows have to be counted one by one.
        for (int i = 0; i < picker->List()->topLevelItemCount(); ++i)
            shown += !picker->List()->topLevelItem(i)->isHidden();
        EXPECT_EQ(shown, 2);
        picker->List()->setFocus();
        QTest::keySequence(picker->List(), QKeySequence::SelectAll);
        EXPECT_EQ(picker->Picked().size(), 2u) << "only the shown ones";
        // A new filter text keeps the earlier selection, even of rows that it hides. Rows 4 and 5
        // stay picked from "same", and row 0 joins them, which gives {0, 4, 5}.
        picker->SearchBox()->setText("ada@");
        picker->List()->topLevelItem(0)->setSelected(true);
        EXPECT_EQ(picker->Picked(), (std::vector<int>{0, 4, 5}));
        w->findChild<QPushButton*>(QString::number(IDOK))->click();
    });
    frame->ExecuteCommand(ID_ADDRESS_IMPORT_OUTLOOK);
    // Three contacts were picked but two entries arrive: rows 4 and 5 end up as the single entry
    // "Same Name".
    EXPECT_EQ(simbooks::entryNames(d.state().addressEntries), (std::vector<std::string>{"Ada Lovelace", "Same Name"}));
    EXPECT_EQ(pages, (std::vector<std::string>{d.address() + "/WEB/abIndex.htm"}));
    EXPECT_TRUE(prompter.messages().empty());

    // Cancelling the picker: no message, nothing written, no page.
    whenModalNamed("mailPicker", [](QWidget* w) { w->findChild<QPushButton*>(QString::number(IDCANCEL))->click(); });
    frame->ExecuteCommand(ID_ADDRESS_IMPORT_OUTLOOK);
    EXPECT_TRUE(prompter.messages().empty());
    // The one page is from the first import; the cancelled one has added nothing.
    EXPECT_EQ(pages.size(), 1u);
    EXPECT_EQ(d.state().addressEntries.size(), 2u);
}

TEST_F(DirectoryWindows, WithoutAnAddressBookTheImportOffersToChooseOneAndKeepsIt) {
    ::setenv("HOME", dir.file("home").c_str(), 1);  // no Thunderbird here
    selectedDevice();
    frame->ExecuteCommand(ID_ADDRESS_IMPORT_OUTLOOK);  // no file chosen
    EXPECT_EQ(prompter.messageIds(), (std::vector<uint32_t>{61663}));
    // The device's page is opened even though no entry was imported.
    EXPECT_EQ(pages.size(), 1u) << "the page after an Init failure";

    prompter.queueFile(std::string(ORVANE_FIXTURES "/mail/contacts.vcf"));
    bool picked = false;
    whenModalNamed("mailPicker", [&](QWidget* w) {
        picked = true;
        w->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
    });
    frame->ExecuteCommand(ID_ADDRESS_IMPORT_OUTLOOK);
    EXPECT_TRUE(picked);
    // The chosen file is stored before the picker is answered, so it is kept although the picker
    // was cancelled, and the next import need not ask for it.
    EXPECT_EQ(settings.readText(REG_KEY_MAIL_CLIENT, REG_VALUE_ADDRESS_BOOK).value_or(""),
              ORVANE_FIXTURES "/mail/contacts.vcf");
}

// ---- the servers' transport ---------------------------------------------------------------

TEST_F(DirectoryWindows, TheTransportChoicesFollowTheSelectedServerIntoTheSettingsNotTheFile) {
    std::vector<LdapServerConfig> servers{serverNamed("ldap1"), serverNamed("ldaps://ldap2")};
    ASSERT_TRUE(WriteLdapConfigFile(configFile(), servers, sealer).ok);
    const std::string before = slurp(configFile());
    // Set after the file was written, so the StartTLS choice reaches the window through the
    // settings alone.
    servers[0].m_bStartTls = true;
    ASSERT_TRUE(WriteLdapServerSecurity(settings, servers));
    open();
    {
        gui::CLdapConfigDlg dlg(ctx, configFile(), frame.get());
        dlg.show();
        QCheckBox* startTls = child<QCheckBox>(&dlg, gui::IDC_LDAP_USE_STARTTLS);
        QCheckBox* plain = child<QCheckBox>(&dlg, gui::IDC_LDAP_ALLOW_PLAIN_BIND);
        ASSERT_NE(startTls, nullptr);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(startTls->text(), "Use StartTLS");
        EXPECT_TRUE(startTls->isChecked());
        EXPECT_FALSE(plain->isChecked());
        child<QComboBox>(&dlg, 1267)->activated(1);
        EXPECT_FALSE(startTls->isChecked()) << "the second server's own choices";
        plain->click();
        // Going back to the first server shows that the click above changed the second server's
        // choice and did not spill over.
        child<QComboBox>(&dlg, 1267)->activated(0);
        EXPECT_TRUE(startTls->isChecked());
        EXPECT_FALSE(plain->isChecked());
        startTls->click();
        child<QPushButton>(&dlg, IDOK)->click();
    }
    EXPECT_EQ(slurp(configFile()), before) << "the file keeps its bytes";
    // Built from the names alone, with both choices at their defaults, so whatever is set after
    // the read comes from the settings.
    std::vector<LdapServerConfig> back{serverNamed("ldap1"), serverNamed("ldaps://ldap2")};
    ReadLdapServerSecurity(settings, back);
    EXPECT_FALSE(back[0].m_bStartTls);
    EXPECT_TRUE(back[1].m_bAllowPlainBind);

    // Deleted: its choices go with it.
    {
        gui::CLdapConfigDlg dlg(ctx, configFile(), frame.get());
        dlg.show();
        child<QComboBox>(&dlg, 1267)->activated(1);
        child<QPushButton>(&dlg, 1279)->click();
        child<QPushButton>(&dlg, IDOK)->click();
    }
    // back[1] still has the choice set from the earlier read; it is cleared now, so a read also
    // resets choices for which nothing is stored any more.
    ReadLdapServerSecurity(settings, back);
    EXPECT_FALSE(back[1].m_bAllowPlainBind);

    // New mode: the window hands the choices on with the server.
    gui::CLdapConfigDlg dlg(ctx, frame.get());
    dlg.show();
    child<QLineEdit>(&dlg, 1118)->setText("ldap9");
    child<QCheckBox>(&dlg, gui::IDC_LDAP_USE_STARTTLS)->click();
    child<QPushButton>(&dlg, IDOK)->click();
    EXPECT_TRUE(dlg.Config().m_bStartTls);
    EXPECT_FALSE(dlg.Config().m_bAllowPlainBind);
}

TEST_F(DirectoryWindows, ALogonGoesOverStartTlsWithTheCaOfTheSettingsAndIsRefusedInClear) {
    testsupport::TlsWorld* world = testsupport::TlsWorld::shared();
    if (!world)
        GTEST_SKIP() << testsupport::TlsWorld::unavailableReason();
    mfpsim::DeviceState s;
    simbooks::fillBook(s, 1);
    selectedDevice(s);
    // Two addresses of the same test server with the same account. The configurations differ in
    // StartTLS, which the second one asks for and the first does not.
    LdapServerConfig plain = serverNamed(world->slapd->otherUri(), Slapd::kReaderPassword);
    LdapServerConfig tls = serverNamed(world->slapd->uri(), Slapd::kReaderPassword);
    plain.m_strAccount = tls.m_strAccount = Slapd::kReaderDn;
    tls.m_bStartTls = true;
    ASSERT_TRUE(WriteLdapConfigFile(configFile(), {plain, tls}, sealer).ok);
    ASSERT_TRUE(WriteLdapServerSecurity(settings, {plain, tls}));
    settings.writeText(REG_KEY_LDAP, REG_VALUE_LDAP_CA_CERT_FILE, world->ca.caFile());
    // The submenu was built when selectedDevice() opened the window; it is rebuilt to pick up the
    // file and settings written since.
    view().Directories().BuildLdapMenu(view().LdapMenu());

    // Searches with "using Auth" ticked for dave, whom only the logged-on see; the rows listed.
    auto search = [&](uint32_t command) {
        std::vector<std::string> listed;
        whenModalNamed("169", [&](QWidget* w) {
            child<QCheckBox>(w, gui::IDC_LDAP_USING_AUTH)->setChecked(true);
            child<QLineEdit>(w, 1318)->setText("dave");
            child<QPushButton>(w, 1122)->click();
            QTreeWidget* results = child<QTreeWidget>(w, 1124);
            for (int i = 0; i < results->topLevelItemCount(); ++i)
                listed.push_back(results->topLevelItem(i)->text(0).toStdString());
            // The rows are copied out before Cancel closes the window, and nothing is written into
            // the device.
            child<QPushButton>(w, IDCANCEL)->click();
        });
        frame->ExecuteCommand(command);
        return listed;
    };
    // base + 1 is the second server of the file, the one with StartTLS. It is searched first so
    // that the next check can show that a logon over TLS brings no message at all.
    EXPECT_EQ(search(ID_LDAP_SERVER_BASE + 1), std::vector<std::string>{"Dave Inside"});
    EXPECT_TRUE(prompter.messageIds().empty());
    // Without StartTLS and without permission for a plain bind, the logon is refused: no rows come
    // back, and the refusal is the single message of the whole test.
    EXPECT_TRUE(search(ID_LDAP_SERVER_BASE).empty());
    EXPECT_EQ(prompter.messageIds(), std::vector<uint32_t>{MSG_LDAP_PLAIN_BIND_REFUSED});
}
