/*
 * Checks the settings store, which keeps registry-style keys in an INI file, and the install path
 * built on top of it. A store is usually closed at the end of a block and a second one opened on
 * the same file, to tell what was really saved from what lived only in the first.
 * PrepareInstallFolder chooses the folder at start, from an override, the registered value or a
 * default; GetInstallPath and InstallFolder read the choice back later.
 */
#include "platform/Settings.h"

#include "core/devicelist/InstallPath.h"

#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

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
    // The default folder lies below the data home, so this has to be set before
    // PrepareInstallFolder is called or the test would work in the user's real folder.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dir.str() + "/data"));
    InitApplicationIdentity();
    {
        QtSettingsStore store(ini);
        EXPECT_EQ(GetInstallPath(store), "");
        // Creates the folder as well as registering it; both are checked, here and after the
        // reopen.
        const std::string folder = PrepareInstallFolder(store);
        EXPECT_EQ(folder, dir.str() + "/data/Karst/Orvane");
        struct stat st {};
        EXPECT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
    QtSettingsStore again(ini);
    EXPECT_EQ(GetInstallPath(again), dir.str() + "/data/Karst/Orvane");
    again.writeText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH, "/srv/mfp");
    // A registered value wins over the default and is returned unchanged.
    EXPECT_EQ(PrepareInstallFolder(again), "/srv/mfp");
}

TEST(InstallPath, AnOverrideHoldsForOneRunAndRegistersNothing) {
    testsupport::ScratchDir dir("settings");
    const std::string ini = dir.str() + "/Orvane.conf";
    {
        QtSettingsStore store(ini);
        EXPECT_EQ(PrepareInstallFolder(store, dir.str() + "/elsewhere"), dir.str() + "/elsewhere");
        // Within the run the override is visible to all who ask this store.
        EXPECT_EQ(GetInstallPath(store), dir.str() + "/elsewhere");
        EXPECT_EQ(InstallFile(InstallFolder(store), "CrvdDevLst.nx"), dir.str() + "/elsewhere/CrvdDevLst.nx");
        // Forces pending writes out, so a value registered by mistake would be in the file for the
        // next store to find.
        store.sync();
    }
    QtSettingsStore again(ini);
    // Reads the raw value, because GetInstallPath could not tell a missing one from an empty one.
    EXPECT_FALSE(again.readText(REG_KEY_KARSTMFP, REG_VALUE_INSTALL_PATH).has_value());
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
