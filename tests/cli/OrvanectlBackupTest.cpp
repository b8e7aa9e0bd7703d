// The backups every write saves first, and their restore, as a user meets them: orvanectl's
// book commands and colour upload against simulated devices, the Backups folder of the run's
// installation folder, `backup list` and `restore`.
#include "RunProgram.h"
#include "ScratchHome.h"
#include "SimBooks.h"
#include "mfpsim/Fleet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace simbooks;
namespace fs = std::filesystem;

namespace {

// Runs the real orvanectl program against simulated devices and checks that a write first saves
// what the device held, and that a restore brings it back. The fixture gives the runs an
// installation folder inside a scratch home, whose Backups folder the tests read directly or
// through the program's own list. The address book, phone book, profile and colour tests share one
// course, writeBackupAndRestore, and differ in the device, the write and the expected summary. The
// remaining tests cover refused writes, several devices at once, dry runs, unusable backup files
// and the pruning of old ones.
const std::string kCtl = ORVANECTL_PATH;

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

class Backups : public testsupport::ScratchHomeTest {
protected:
    void SetUp() override {
        ScratchHomeTest::SetUp();
        fs::create_directories(install());
    }
    std::string install() const { return m_home.file("install"); }
    std::string backups() const { return install() + "/Backups"; }
    std::string file(const std::string& name) const { return m_home.file(name); }
    // Puts the general options before the command: {"backup", "list"} runs as --pause-unit-ms 0
    // --install-path <install> backup list. An empty installPath means the fixture's own folder;
    // the test with the blocked folder passes another.
    testrun::Result ctl(std::vector<std::string> args, const std::string& installPath = {}) {
        args.insert(args.begin(), {"--pause-unit-ms", "0", "--install-path", installPath.empty() ? install() : installPath});
        return testrun::run(kCtl, args);
    }
    // The backup files of one device folder, by name.
    std::vector<std::string> filesOf(const std::string& folder) const {
        std::vector<std::string> names;
        // A device without a folder gives an empty list, which is how tests see that nothing was
        // saved for it.
        if (fs::is_directory(backups() + "/" + folder))
            for (const auto& e : fs::directory_iterator(backups() + "/" + folder))
                names.push_back(e.path().filename().string());
        // A directory is read in no particular order; sorting lets two listings be compared with
        // ==.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Without an address it lists the backups of all devices. The exit code is checked with EXPECT
    // because a gtest ASSERT cannot be used in a function that returns a value.
    nlohmann::json listJson(const std::string& ip = {}) {
        std::vector<std::string> args{"--json", "backup", "list"};
        if (!ip.empty())
            args.push_back(ip);
        auto r = ctl(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out);
    }
    // Export, the write, the backup checked against the export, the restore, the export again.
    void writeBackupAndRestore(mfpsim::Device& d, const std::string& book, const std::vector<std::string>& write,
                               const std::string& kind, const std::string& operation, const std::string& exportName) {
        // Three exports of the same device: before the write, after the write, and after the
        // restore. The backups are compared with the first two byte for byte, so a backup has to
        // match what an export produces.
        const std::string before = file("before-" + exportName), after = file("after-" + exportName),
                          changed = file("changed-" + exportName);
        // The colour profile has a download command where the books have export, so the caller's
        // book name picks the command line.
        auto exp = [&](const std::string& path) {
            return book == "colour" ? ctl({"colour", "download", d.address(), path})
                                    : ctl({"--yes", book, "export", d.address(), path});
        };
        ASSERT_EQ(exp(before).exitCode, 0);
        auto w = ctl(write);
        ASSERT_EQ(w.exitCode, 0) << w.err;
        ASSERT_EQ(exp(changed).exitCode, 0);
        // Without this check, a write that did nothing would let the comparison after the restore
        // pass without proving anything.
        ASSERT_NE(testrun::slurp(changed), testrun::slurp(before)) << "the write changed nothing";

        const nlohmann::json listed = listJson(d.address());
        // Expects exactly one backup, so the device must come to this helper with none from
        // earlier commands.
        ASSERT_EQ(listed.size(), 1u) << listed.dump();
        EXPECT_EQ(listed[0]["kind"], kind);
        EXPECT_EQ(listed[0]["operation"], operation);
        EXPECT_EQ(listed[0]["readable"], true);
        EXPECT_EQ(testrun::slurp(listed[0]["path"]), testrun::slurp(before)) << "the backup is what the device held";

        // The restore is given the bare file name from the list, not the path; the program finds
        // the folder from the device's address.
        auto r = ctl({"restore", d.address(), listed[0]["file"]});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(contains(r.out, "restored from")) << r.out;
        ASSERT_EQ(exp(after).exitCode, 0);
        EXPECT_EQ(testrun::slurp(after), testrun::slurp(before)) << "restored byte for byte";
        // The restore saved what the device held before it.
        const nlohmann::json again = listJson(d.address());
        ASSERT_EQ(again.size(), 2u);
        // The list runs from newest to oldest: index 0 is now the backup made by the restore, and
        // index 1 the one made by the write. A restore is a write too, so its backup holds the
        // changed state.
        EXPECT_EQ(again[0]["operation"], "restore");
        EXPECT_EQ(testrun::slurp(again[0]["path"]), testrun::slurp(changed));
    }
};

void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The ten columns of an address book file, ended by CR LF. The rows in these tests fill the same
// ten: Zed's row ends in two empty fields because ID Number and ID Set belong to groups.
const std::string kAddressHeader = "Name,EMail/Fax,Description,Password,Type,ID,Protocol,Local User,ID Number,ID Set\r\n";

// The group names members 1 and 2 whatever n is. With n of 1, as in the fleet test, the summary
// still counts one group.
mfpsim::DeviceState addressBook(int n) {
    mfpsim::DeviceState s;
    fillBook(s, n, {simGroup(1, "Team", {1, 2})});
    return s;
}

}  // namespace

TEST_F(Backups, AddressBookImportIsBackedUpUnderTheListedMacAndRestoredByteForByte) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s = addressBook(3);
    // The folder is named by this MAC address because the device is also put on the program's list
    // below; the phone book test shows the folder name without that step.
    s.mac = "0A1B2C3D4E5F";
    mfpsim::Device& d = fleet.add(s);
    ASSERT_EQ(ctl({"devices", "add", d.address()}).exitCode, 0);
    spit(file("new.csv"), kAddressHeader + "Zed,zed@example.com,,,E,9,e,0,,\r\n");
    writeBackupAndRestore(d, "addressbook", {"addressbook", "import", d.address(), file("new.csv")}, "addressbook",
                          "addressbook-import", "book.csv");
    const nlohmann::json listed = listJson();
    EXPECT_EQ(listed[0]["device"], "0A1B2C3D4E5F") << listed.dump();
    // Index 1 is the import's backup, taken before Zed arrived, so it counts the three entries the
    // device started with.
    EXPECT_EQ(listed[1]["summary"], "3 entries, 1 group");
    // Exactly 0700: the owner may do everything, and group and others nothing. The mask leaves out
    // special bits such as set-group-ID, which a parent folder may pass on.
    EXPECT_EQ(fs::status(backups() + "/0A1B2C3D4E5F").permissions() & fs::perms::all, fs::perms::owner_all);
    auto text = ctl({"backup", "list"});
    EXPECT_TRUE(contains(text.out, "addressbook-import")) << text.out;
    EXPECT_TRUE(contains(text.out, "3 entries, 1 group")) << text.out;
}

TEST_F(Backups, PhoneBookImportIsBackedUpAndRestoredByteForByte) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.phoneEntries = {simPhone("Desk", "100", 0), simPhone("Hall, east", "101", 1)};
    // Counts as a phone entry as well: the two in phoneEntries and this one make the 3 in the
    // summary.
    s.phoneExtra = {simPhone("Night", "900", 0)};
    mfpsim::Device& d = fleet.add(s);
    spit(file("phones.csv"), "Name,PhoneNo,NewID,NewCount,PhoneCount,ID,ID Set\r\nLab,555,0,0,,1,\r\n");
    writeBackupAndRestore(d, "phonebook", {"phonebook", "import", d.address(), file("phones.csv")}, "phonebook",
                          "phonebook-import", "phones.csv");
    EXPECT_EQ(listJson(d.address())[1]["summary"], "3 phone entries, 0 groups");
    // Two files, one from the import and one from the restore, both in a folder named by the
    // address.
    EXPECT_EQ(filesOf(d.address()).size(), 2u) << "no folder by MAC for a device the list does not hold";
}

TEST_F(Backups, ProfileImportIsBackedUpAndRestoredByteForByte) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState source, target;
    source.profiles = {simProfile("scan-a"), simProfile("scan-b", 1)};
    target.profiles = {simProfile("mine")};
    mfpsim::Device& a = fleet.add(source);
    mfpsim::Device& d = fleet.add(target);
    // The file has to come from another device; importing the target's own profiles would not
    // change it.
    ASSERT_EQ(ctl({"profiles", "export", a.address(), file("two.pr")}).exitCode, 0);
    writeBackupAndRestore(d, "profiles", {"profiles", "import", d.address(), file("two.pr")}, "profiles",
                          "profiles-import", "p.pr");
    // The import brought the target from one profile to three. One again shows that a restore
    // replaces the contents and does not merge into them.
    EXPECT_EQ(d.state().profiles.size(), 1u);
}

TEST_F(Backups, ColourUploadDownloadsAndBacksUpTheDeviceProfileFirst) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add();
    ASSERT_EQ(ctl({"colour", "download", d.address(), file("p.bin")}).exitCode, 0);
    // The red adjustment makes the file differ from what the device holds, which the helper
    // demands of a write.
    auto adj = ctl({"colour", "adjust", file("p.bin"), "--space", "rgb", "--red", "200", "--out", file("red.bin")});
    ASSERT_EQ(adj.exitCode, 0) << adj.err;
    writeBackupAndRestore(d, "colour", {"colour", "upload", d.address(), file("red.bin")}, "colour", "colour-upload",
                          "colour.bin");
    // The restore uploads as well, so entry 5 exists afterwards and holds the default profile, the
    // one a fresh device hands out.
    EXPECT_EQ(d.state().kept.at(5), mfpsim::defaultColourProfile());
}

TEST_F(Backups, AWriteWhoseBackupCannotBeSavedIsNotMade) {
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(addressBook(2));
    mfpsim::DeviceState prof;
    prof.profiles = {simProfile("mine")};
    mfpsim::Device& p = fleet.add(prof);
    // Backups is a regular file in an installation folder that works: no mode bits involved, so
    // this holds for root too.
    const std::string blocked = file("blocked");
    std::filesystem::create_directories(blocked);
    spit(blocked + "/Backups", "not a folder");
    spit(file("new.csv"), kAddressHeader + "Zed,zed@example.com,,,E,9,e,0,,\r\n");
    auto r = ctl({"addressbook", "import", d.address(), file("new.csv")}, blocked);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(contains(r.err, "No backup of " + d.address() + " could be saved, so nothing was written")) << r.err;
    // The message has to name the path that blocked the backup, so that a user can find the cause.
    EXPECT_TRUE(contains(r.err, blocked + "/Backups")) << r.err;
    // The exit code alone could hide a write made before the failure, so the device's own state is
    // checked: Zed must not be there.
    EXPECT_EQ(entryNames(d.state().addressEntries), (std::vector<std::string>{"User1", "User2"}));

    // An installation folder that cannot be made stops the write before the device is asked.
    spit(file("plain"), "not a folder");
    // "plain" is a regular file, so no folder can be created below it. This fails earlier than the
    // case above, at the installation folder itself.
    auto folder = ctl({"addressbook", "import", d.address(), file("new.csv")}, file("plain/install"));
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(contains(folder.err, "the installation folder " + file("plain/install") + " cannot be used"))
        << folder.err;
    EXPECT_EQ(entryNames(d.state().addressEntries), (std::vector<std::string>{"User1", "User2"}));

    mfpsim::DeviceState other;
    other.profiles = {simProfile("other")};
    mfpsim::Device& o = fleet.add(other);
    // Exporting uses the ordinary installation folder; the blocked one is given to the import
    // alone, so that the failure can come from nowhere else.
    ASSERT_EQ(ctl({"profiles", "export", o.address(), file("other.pr")}).exitCode, 0);
    auto pr = ctl({"profiles", "import", p.address(), file("other.pr")}, blocked);
    EXPECT_EQ(pr.exitCode, 1);
    // Still "mine" alone; an import that went through would have made it two.
    EXPECT_EQ(p.state().profiles.size(), 1u);

    // Download and adjust run with the usable folder, so the upload is the one colour step that
    // meets the blocked one.
    ASSERT_EQ(ctl({"colour", "download", d.address(), file("c.bin")}).exitCode, 0);
    auto adj = ctl({"colour", "adjust", file("c.bin"), "--space", "rgb", "--red", "100", "--out", file("c2.bin")});
    ASSERT_EQ(adj.exitCode, 0);
    auto up = ctl({"colour", "upload", d.address(), file("c2.bin")}, blocked);
    EXPECT_EQ(up.exitCode, 1);
    EXPECT_TRUE(contains(up.err, "No backup of")) << up.err;
    EXPECT_EQ(d.state().kept.count(5), 0u) << "nothing was uploaded";
}

TEST_F(Backups, AFleetRunBacksUpEachDeviceInItsOwnFolder) {
    mfpsim::Fleet fleet;
    mfpsim::Device& a = fleet.add(addressBook(1));
    mfpsim::Device& b = fleet.add(addressBook(2));
    spit(file("new.csv"), kAddressHeader + "Zed,zed@example.com,,,E,9,e,0,,\r\n");
    // One command for both devices, their addresses joined by a comma after --to.
    auto r = ctl({"addressbook", "import", file("new.csv"), "--to", a.address() + "," + b.address()});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(filesOf(a.address()).size(), 1u);
    EXPECT_EQ(filesOf(b.address()).size(), 1u);
    // The books start with different sizes, so the summaries 1 and 2 prove that each folder holds
    // the state of its own device.
    EXPECT_EQ(listJson(a.address())[0]["summary"], "1 entry, 1 group");
    EXPECT_EQ(listJson(b.address())[0]["summary"], "2 entries, 1 group");
}

TEST_F(Backups, DryRunsAndDamagedOrForeignBackupsWriteNothing) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.profiles = {simProfile("one"), simProfile("two")};
    mfpsim::Device& d = fleet.add(s);
    mfpsim::DeviceState o;
    o.profiles = {simProfile("three")};
    mfpsim::Device& other = fleet.add(o);
    ASSERT_EQ(ctl({"profiles", "export", other.address(), file("three.pr")}).exitCode, 0);
    // Leaves the device with three profiles and one backup that holds the first two. The rest of
    // the test works with that backup.
    ASSERT_EQ(ctl({"profiles", "import", d.address(), file("three.pr")}).exitCode, 0);
    std::vector<std::string> names = filesOf(d.address());
    ASSERT_EQ(names.size(), 1u);

    auto dry = ctl({"--json", "restore", d.address(), names[0], "--dry-run"});
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    const auto doc = nlohmann::json::parse(dry.out);
    EXPECT_EQ(doc["written"], false);
    // Both numbers come from the steps above: the backup holds "one" and "two", and the import
    // added "three".
    EXPECT_TRUE(contains(doc["lines"][0], "Would write 2 profiles from the backup (the device holds 3 profiles now)"))
        << doc.dump();
    EXPECT_EQ(d.state().profiles.size(), 3u);
    EXPECT_EQ(filesOf(d.address()), names) << "a dry run saves nothing";

    // Another device's backup: refused unless forced.
    auto foreign = ctl({"restore", other.address(), names[0]});
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_TRUE(contains(foreign.err, "another device's backup")) << foreign.err;
    // The refusal comes before any backup of the other device is saved, so it still has no folder
    // or an empty one.
    EXPECT_TRUE(filesOf(other.address()).empty());
    EXPECT_EQ(other.state().profiles.size(), 1u);

    // Damaged: the file no longer a whole number of records.
    const std::string path = backups() + "/" + d.address() + "/" + names[0];
    // A profile record takes 440 bytes, so the two in this backup make 880. Cutting the file to
    // 441 leaves one whole record and one stray byte.
    fs::resize_file(path, 441);
    auto damaged = ctl({"restore", d.address(), names[0]});
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_TRUE(contains(damaged.err, "File format incorrect")) << damaged.err;
    EXPECT_EQ(d.state().profiles.size(), 3u);
    EXPECT_EQ(filesOf(d.address()), names) << "nothing read from the device, nothing saved";
    // A damaged file stays in the list, marked, and does not disappear from it or make the listing
    // fail.
    EXPECT_TRUE(contains(ctl({"backup", "list", d.address()}).out, "unreadable"));

    auto missing = ctl({"restore", d.address(), "20200101-000000-000_profiles_restore.pr"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(contains(missing.err, "no backup named")) << missing.err;
}

TEST_F(Backups, KeepFromTheSettingsPrunesOldBackups) {
    // Written before the first command, since each ctl call starts the program anew with the
    // settings it finds.
    addSettings("[Software]\nKarst\\Orvane\\Backup\\Keep=2\n");
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(addressBook(1));
    spit(file("new.csv"), kAddressHeader + "Zed,zed@example.com,,,E,9,e,0,,\r\n");
    // Four imports against a limit of two, so old backups have to be removed for the count below
    // to hold.
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(ctl({"addressbook", "import", d.address(), file("new.csv")}).exitCode, 0);
    const nlohmann::json listed = listJson(d.address());
    ASSERT_EQ(listed.size(), 2u);
    // The first backup was taken with User1 alone and would read "1 entry". Zed came with the
    // first import and later imports add no second Zed, so 2 entries shows that the oldest backup
    // went.
    EXPECT_EQ(listed[0]["summary"], "2 entries, 1 group");  // the newest two: after the first import
}
