#include "platform/Settings.h"

#include "core/devicelist/InstallPath.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::platform;

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Settings, KeyPathsBecomeNestedGroupsAndValuesSurviveAReopen) {
    testsupport::ScratchDir dir("settings");
    const std::string ini = dir.str() + "/Orvane.conf";
    {
        QtSettingsStore store(ini);
        EXPECT_TRUE(store.writeDword(REG_KEY_LISTVIEWSTATUS, "Column2", 80));
        EXPECT_TRUE(store.writeText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH, "/opt/orvane"));
        EXPECT_TRUE(store.sync());
    }
    const std::string text = slurp(ini);
    EXPECT_NE(text.find("[SOFTWARE]"), std::string::npos) << text;
    // The first part of the key path becomes the section, and the rest stays in the key, joined by
    // backslashes.
    EXPECT_NE(text.find("Karst\\KarstMFP\\PRICONFIG\\LISTVIEWSTATUS\\Column2=80"), std::string::npos) << text;

    QtSettingsStore again(ini);
    EXPECT_EQ(again.readDword(REG_KEY_LISTVIEWSTATUS, "Column2"), 80u);
    EXPECT_EQ(again.readText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH), "/opt/orvane");
    // A missing value is an empty optional and not 0, so callers can tell it from a stored 0.
    EXPECT_FALSE(again.readDword(REG_KEY_LISTVIEWSTATUS, "Style").has_value());
    EXPECT_FALSE(again.readText(REG_KEY_KARSTMFP, "Missing").has_value());
}

TEST(Settings, ADwordThatIsNotANumberReadsAsMissing) {
    testsupport::ScratchDir dir("settings");
    QtSettingsStore store(dir.str() + "/Orvane.conf");
    store.writeText(REG_KEY_LISTVIEWSTATUS, "Style", "large");
    EXPECT_FALSE(store.readDword(REG_KEY_LISTVIEWSTATUS, "Style").has_value());
}

TEST(InstallPath, FirstRunRegistersTheDataFolderAndLaterRunsKeepIt) {
    testsupport::ScratchDir dir("settings");
    const std::string ini = dir.str() + "/Orvane.conf";
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.str() + "/data"));
    InitApplicationIdentity();
    {
        QtSettingsStore store(ini);
        EXPECT_EQ(GetInstallPath(store), "");
        const InstallFolderChoice folder = PrepareInstallFolder(store);
        ASSERT_TRUE(folder.usable()) << folder.error;
        EXPECT_EQ(folder.folder, dir.str() + "/data/Karst/Orvane");
        struct stat st {};
        EXPECT_EQ(::stat(folder.folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
    QtSettingsStore again(ini);
    EXPECT_EQ(GetInstallPath(again), dir.str() + "/data/Karst/Orvane");
    // A registered folder that has gone is made again.
    again.writeText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH, dir.str() + "/srv/mfp");
    EXPECT_EQ(PrepareInstallFolder(again).folder, dir.str() + "/srv/mfp");
    struct stat st {};
    EXPECT_EQ(::stat((dir.str() + "/srv/mfp").c_str(), &st), 0);
}

TEST(InstallPath, AnOverrideHoldsForOneRunAndRegistersNothing) {
    testsupport::ScratchDir dir("settings");
    const std::string ini = dir.str() + "/Orvane.conf";
    {
        QtSettingsStore store(ini);
        const InstallFolderChoice folder = PrepareInstallFolder(store, dir.str() + "/elsewhere");
        EXPECT_TRUE(folder.usable()) << folder.error;
        EXPECT_EQ(folder.folder, dir.str() + "/elsewhere");
        EXPECT_EQ(GetInstallPath(store), dir.str() + "/elsewhere");
        EXPECT_EQ(InstallFile(InstallFolder(store), "CrvdDevLst.nx"), dir.str() + "/elsewhere/CrvdDevLst.nx");
        store.sync();
    }
    QtSettingsStore again(ini);
    EXPECT_FALSE(again.readText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH).has_value());
}

// No fall-back to the current folder: a folder that cannot be made or used is an error that
// names the reason, and nothing is registered.
TEST(InstallPath, AFolderThatCannotBeMadeOrUsedIsAnError) {
    testsupport::ScratchDir dir("settings");
    const std::string file = dir.str() + "/plain-file";
    std::ofstream(file) << "x";
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(file));
    InitApplicationIdentity();
    struct Case {
        const char* what;
        std::string overrideFolder;
        std::string folder;
        const char* reason;
    };
    const Case cases[] = {
        {"override is a file", file, file, "it is a file, not a folder"},
        {"override under a file", file + "/sub", file + "/sub", "Not a directory"},
        {"data folder under a file", "", file + "/Karst/Orvane", "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QtSettingsStore store(dir.str() + "/Orvane.conf");
        const InstallFolderChoice choice = PrepareInstallFolder(store, c.overrideFolder);
        EXPECT_FALSE(choice.usable());
        EXPECT_EQ(choice.folder, c.folder);
        EXPECT_NE(choice.error.find(c.reason), std::string::npos) << choice.error;
        store.sync();
        QtSettingsStore reopened(dir.str() + "/Orvane.conf");
        EXPECT_FALSE(reopened.readText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH).has_value());
    }
    if (::geteuid() != 0) {
        const std::string locked = dir.str() + "/locked";
        ::mkdir(locked.c_str(), 0500);
        QtSettingsStore store(dir.str() + "/Orvane.conf");
        const InstallFolderChoice choice = PrepareInstallFolder(store, locked + "/inside");
        EXPECT_NE(choice.error.find("Permission denied"), std::string::npos) << choice.error;
        ::chmod(locked.c_str(), 0700);
    }
}

// The off-line choices of the device list: a value written empty is told from one never written.
TEST(Settings, AnEmptyTextIsToldFromAMissingOneAcrossAReopen) {
    testsupport::ScratchDir dir("settings");
    const std::string ini = dir.str() + "/Orvane.conf";
    {
        QtSettingsStore store(ini);
        EXPECT_FALSE(store.readText("Software\\Karst\\Orvane\\Fleet", "OfflineDevices").has_value());
        store.writeText("Software\\Karst\\Orvane\\Fleet", "OfflineDevices", "");
        store.sync();
    }
    QtSettingsStore again(ini);
    EXPECT_EQ(again.readText("Software\\Karst\\Orvane\\Fleet", "OfflineDevices"), "");
}

// Another program's write is seen after a sync (the exporter reads the choices every pass).
TEST(Settings, ASyncTakesInWhatAnotherStoreWrote) {
    testsupport::ScratchDir dir("settings");
    const std::string ini = dir.str() + "/Orvane.conf";
    QtSettingsStore reader(ini);
    EXPECT_FALSE(reader.readText("A", "B").has_value());
    {
        QtSettingsStore writer(ini);
        writer.writeText("A", "B", "1.2.3.4");
        writer.sync();
    }
    EXPECT_TRUE(reader.sync());
    EXPECT_EQ(reader.readText("A", "B"), "1.2.3.4");
}

TEST(InstallPath, AnEmptyOrMissingValueMeansTheCurrentFolderAndLongValuesAreCut) {
    testsupport::ScratchDir dir("settings");
    QtSettingsStore store(dir.str() + "/Orvane.conf");
    EXPECT_EQ(InstallFolder(store), ".");
    EXPECT_EQ(InstallFile("", "LDAPCfg.cfg"), "./LDAPCfg.cfg");
    store.writeText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH, "");
    EXPECT_EQ(InstallFolder(store), ".");
    store.writeText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH, std::string(300, 'a'));
    // 300 characters go in and 256 come back: the cut is made on reading the path.
    EXPECT_EQ(GetInstallPath(store).size(), 256u);
}
