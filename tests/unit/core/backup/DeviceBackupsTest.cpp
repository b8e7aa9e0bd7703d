/*
 * Exercises saving, listing, finding and pruning of device backups on real files in a scratch
 * folder. A save turns the time, kind and operation into a file name and puts the file in a folder
 * named after the device's MAC, or after its address while the MAC is unknown; list and find read
 * those names and folders back. Tests that check exact names set a hand-moved clock before the
 * first save. The rest covers the backup step ahead of a device write and the phone book CSV that
 * has to restore what was saved.
 */
#include "core/backup/DeviceBackups.h"

#include "core/addressbook/AddressBookCsv.h"
#include "core/phonebook/PhoneBookCsv.h"

#include "FakeServices.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace orvane;
using testsupport::ScratchDir;

namespace {

// The group is put in front of its members, so the link between them rests on the IDs 1 and 2 and
// not on row positions. Summaries of this book read "2 entries, 1 group".
AddressBookTable smallBook() {
    AddressBookTable t;
    t.rows.push_back(NewEmailEntry("Ann", "ann@example.com", "desk", 1));
    t.rows.push_back(NewEmailEntry("Bob", "bob@example.com", "", 2));
    AddressBookRow g;
    g[COLUMN_NAME] = "Team";
    g[COLUMN_TYPE] = "G";
    g[COLUMN_ID] = "3";
    g[COLUMN_PROTOCOL] = "m";
    g.setMembers({"1", "2"});
    t.rows.insert(t.rows.begin(), g);
    return t;
}

// Binary mode keeps line ends untouched, so files can be compared byte for byte with the formatted
// text.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    // The mask drops the file type and keeps the permission bits together with the setuid, setgid
    // and sticky bits, so an unexpected special bit fails the comparison too.
    return st.st_mode & 07777;
}

// A fixed clock a test moves by hand.
struct Clock {
    int64_t ms = 1797608780123;  // 2026-12-18 15:46:20.123 UTC
    // The function reads ms through this, so a change to ms takes effect at the next call without
    // setting the clock again. The Clock has to outlive the DeviceBackups that uses it.
    std::function<int64_t()> fn() {
        return [this] { return ms; };
    }
};

// The lookup owns a copy of the map, so callers can pass a temporary. An empty string means that
// the MAC is unknown, and the device's folder is then named after its address.
DeviceBackups backupsAt(const std::string& root, unsigned keep = 20, std::map<std::string, std::string> macs = {}) {
    return DeviceBackups(root, keep, colour::DefaultProfileKey(), [macs](const std::string& ip) {
        auto it = macs.find(ip);
        return it == macs.end() ? std::string() : it->second;
    });
}

// Directory order is unspecified, hence the set. Hidden files are included, so a leftover
// temporary file would show up.
std::set<std::string> filesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

}  // namespace

// Colons become dashes and other unsuitable bytes one underscore each, which is why the newline
// and the byte E9 end as two. Replacing slashes keeps ../../etc a single name. The names "." and
// ".." get an underscore in front because they would mean the folder itself or its parent, and an
// empty name would mean the root folder.
TEST(BackupFolderName, KeepsSafeBytesAndNeverLeavesItsFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"00:11:22:aa:BB:cc", "00-11-22-aa-BB-cc"},
        {"127.1.0.5", "127.1.0.5"},
        {"", "_"},
        {".", "_."},
        {"..", "_.."},
        {"../../etc", ".._.._etc"},
        {"a/b\\c d\n\xe9", "a_b_c_d__"},
        {"under_score-dash", "under_score-dash"},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(BackupFolderName(given), expected) << given;
}

// Values from 1 to 100000 are taken as stored; 0, anything above and a missing value give 20.
TEST(BackupKeep, FallsBackTo20ForNothingZeroOrAbsurd) {
    fakes::MemorySettingsStore settings;
    EXPECT_EQ(ReadBackupKeep(settings), 20u);
    const std::pair<uint32_t, unsigned> cases[] = {{0, 20}, {1, 1}, {5, 5}, {100000, 100000}, {100001, 20},
                                                   {0xFFFFFFFF, 20}};
    for (const auto& [stored, expected] : cases) {
        settings.writeDword(REG_KEY_BACKUP, REG_VALUE_BACKUP_KEEP, stored);
        EXPECT_EQ(ReadBackupKeep(settings), expected) << stored;
    }
    // The constructor applies the same fallback, so a count of 0 can't make pruning delete every
    // backup.
    EXPECT_EQ(DeviceBackups("/x", 0, colour::DefaultProfileKey()).keep(), 20u);
    EXPECT_EQ(BackupRootFor("/opt/orvane/"), "/opt/orvane/Backups");
}

// Follows one save through: the address is looked up to its MAC, the colons turn into dashes for
// the folder, and the clock's time down to the millisecond starts the file name. The content is
// exactly the CSV export, so a backup can be read like any other export.
TEST(DeviceBackups, SavesTheBookAsItsExportUnderTheMacWithPrivateModes) {
    ScratchDir dir;
    Clock clock;
    DeviceBackups b = backupsAt(dir.file("Backups"), 20, {{"127.1.0.5", "00:11:22:33:44:55"}});
    b.setClockForTesting(clock.fn());
    const BackupSaveResult saved = b.saveAddressBook("127.1.0.5", backup_op::ADDRESS_BOOK_IMPORT, smallBook());
    ASSERT_TRUE(saved.ok) << saved.message;
    EXPECT_EQ(saved.path,
              dir.file("Backups/00-11-22-33-44-55/20261218-154620-123_addressbook_addressbook-import.csv"));
    EXPECT_EQ(slurp(saved.path), FormatAddressBookCsv(smallBook()));
    // The file is open to its owner alone, and so are both folders, the root included; the
    // contents are a device's names and addresses.
    EXPECT_EQ(modeOf(saved.path), 0600u);
    EXPECT_EQ(modeOf(dir.file("Backups/00-11-22-33-44-55")), 0700u);
    EXPECT_EQ(modeOf(dir.file("Backups")), 0700u);
    EXPECT_EQ(filesIn(dir.file("Backups/00-11-22-33-44-55")).size(), 1u) << "no temporary file is left";

    const std::vector<BackupInfo> listed = b.list("127.1.0.5");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].kind, BackupKind::AddressBook);
    EXPECT_EQ(listed[0].operation, "addressbook-import");
    EXPECT_EQ(listed[0].time, "2026-12-18 15:46:20.123");
    // The listed time matches the clock to the millisecond, which sorting by age relies on.
    EXPECT_EQ(listed[0].timeMs, clock.ms);
    EXPECT_EQ(listed[0].deviceFolder, "00-11-22-33-44-55");
    EXPECT_EQ(listed[0].summary, "2 entries, 1 group");
    EXPECT_TRUE(listed[0].readable);
}

// A device's MAC may become known after its first backups. Listing therefore looks in the MAC
// folder and in the address folder, so the older files are not lost from view.
TEST(DeviceBackups, ListsADeviceUnderItsMacAndItsAddressButNotOthers) {
    ScratchDir dir;
    Clock clock;
    DeviceBackups before = backupsAt(dir.str());  // the MAC not yet known
    before.setClockForTesting(clock.fn());
    ASSERT_TRUE(before.saveProfiles("127.1.0.5", backup_op::PROFILES_IMPORT, {}).ok);
    ASSERT_TRUE(before.saveProfiles("127.1.0.6", backup_op::PROFILES_IMPORT, {}).ok);
    EXPECT_EQ(before.deviceFolderName("127.1.0.5"), "127.1.0.5");

    DeviceBackups after = backupsAt(dir.str(), 20, {{"127.1.0.5", "AA:BB:CC:DD:EE:FF"}});
    // Five seconds later, so that the newest-first order below follows from the time.
    clock.ms += 5000;
    after.setClockForTesting(clock.fn());
    ASSERT_TRUE(after.savePhoneBook("127.1.0.5", backup_op::PHONE_BOOK_IMPORT, FreePhoneBook()).ok);
    const std::vector<BackupInfo> listed = after.list("127.1.0.5");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].deviceFolder, "AA-BB-CC-DD-EE-FF");  // newest first
    EXPECT_EQ(listed[0].summary, "0 phone entries, 0 groups");
    EXPECT_EQ(listed[1].deviceFolder, "127.1.0.5");
    EXPECT_EQ(listed[1].summary, "0 profiles");
    EXPECT_TRUE(after.belongsTo(listed[1], "127.1.0.5"));
    EXPECT_EQ(after.listAll().size(), 3u);
    // at(0) throws if the list is empty, which fails the test instead of reading past the end.
    const BackupInfo other = after.list("127.1.0.6").at(0);
    EXPECT_FALSE(after.belongsTo(other, "127.1.0.5"));
}

// The second file gets -2 after the milliseconds instead of replacing the first. Listing has to
// compare that number: in a plain descending sort of the names the first save would come out on
// top, because a dash sorts before an underscore.
TEST(DeviceBackups, TwoSavesInTheSameMillisecondAreBothKept) {
    ScratchDir dir;
    Clock clock;
    DeviceBackups b = backupsAt(dir.str());
    b.setClockForTesting(clock.fn());
    // The second book is left empty so that the summaries tell the two saves apart.
    AddressBookTable first = smallBook(), second;
    const BackupSaveResult a = b.saveAddressBook("127.1.0.5", backup_op::ADDRESS_BOOK_IMPORT, first);
    const BackupSaveResult c = b.saveAddressBook("127.1.0.5", backup_op::ADDRESS_BOOK_IMPORT, second);
    ASSERT_TRUE(a.ok && c.ok);
    EXPECT_NE(a.path, c.path);
    EXPECT_EQ(std::filesystem::path(c.path).filename(), "20261218-154620-123-2_addressbook_addressbook-import.csv");
    EXPECT_EQ(slurp(a.path), FormatAddressBookCsv(first));
    const std::vector<BackupInfo> listed = b.list("127.1.0.5");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].path, c.path) << "the later save lists first";
    EXPECT_EQ(listed[0].summary, "0 entries, 0 groups");
}

// Pruning counts per kind and touches only files whose names parse as backups. The foreign names
// come close on purpose: one has a valid start but the wrong extension, another an unknown kind.
TEST(DeviceBackups, PrunesToTheNewestOfEachKindAndLeavesOtherFilesAlone) {
    ScratchDir dir;
    Clock clock;
    DeviceBackups b = backupsAt(dir.str(), 3);
    b.setClockForTesting(clock.fn());
    // This save also creates the folder that the foreign files are written into, and it is the
    // oldest backup there, so it would be the first to go if kinds were counted together.
    ASSERT_TRUE(b.saveProfiles("127.1.0.5", backup_op::PROFILES_IMPORT, {}).ok);
    const std::string folder = dir.file("127.1.0.5");
    const std::set<std::string> foreign = {"notes.txt", "20261218-154620-123_addressbook_x.txt",
                                           "20261218-154620-123_unknown_import.csv", "keep-me.csv"};
    for (const std::string& name : foreign)
        std::ofstream(folder + "/" + name) << "mine";
    std::vector<std::string> saved;
    for (int i = 0; i < 5; ++i) {  // N + 2 saves
        clock.ms += 1000;
        const BackupSaveResult r = b.saveAddressBook("127.1.0.5", backup_op::ADDRESS_BOOK_IMPORT, smallBook());
        ASSERT_TRUE(r.ok) << r.message;
        saved.push_back(std::filesystem::path(r.path).filename().string());
    }
    std::set<std::string> expected(foreign);
    // With 3 to keep, five saves lose the first two, so the expected names start at index 2.
    expected.insert(saved.begin() + 2, saved.end());
    // The list runs from newest to oldest, so its last item is the profiles' backup saved at the
    // start.
    expected.insert(b.list("127.1.0.5").back().fileName);  // the profiles' backup: another kind
    // Comparing whole sets catches a file deleted too many as well as one left over.
    EXPECT_EQ(filesIn(folder), expected);
    for (const std::string& name : foreign)
        EXPECT_EQ(slurp(folder + "/" + name), "mine");
}

TEST(DeviceBackups, AFailedSaveSaysWhichFolderAndWhyAndStopsTheWrite) {
    ScratchDir dir;
    // A folder can't be created beneath a regular file, which makes the save fail whatever rights
    // the test runs with.
    std::ofstream(dir.file("plain")) << "a file, not a folder";
    DeviceBackups b = backupsAt(dir.file("plain/Backups"));
    const BackupSaveResult r = b.saveAddressBook("127.1.0.5", backup_op::ADDRESS_BOOK_IMPORT, smallBook());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(dir.file("plain")), std::string::npos) << r.message;
    EXPECT_NE(r.message.find("Not a directory"), std::string::npos) << r.message;

    fakes::ScriptedPrompter prompter;
    BookServices services;
    services.prompter = &prompter;
    // With no backups set in the services there is nothing to save, and true lets the write
    // continue.
    EXPECT_TRUE(BackUpBeforeWrite(services, "127.1.0.5", backup_op::ADDRESS_BOOK_IMPORT, smallBook()))
        << "no backups set up: the write goes on";
    services.backups = &b;
    // False means that the caller must not write to the device. The user sees one error that
    // carries the reason from the failed save.
    EXPECT_FALSE(BackUpBeforeWrite(services, "127.1.0.5", backup_op::ADDRESS_BOOK_IMPORT, smallBook()));
    // A single message also shows that the earlier call without backups stayed silent.
    ASSERT_EQ(prompter.messages().size(), 1u);
    EXPECT_EQ(prompter.messages()[0].stringId, MSG_BACKUP_FAILED);
    EXPECT_EQ(prompter.messages()[0].icon, MessageIcon::Error);
    EXPECT_EQ(prompter.messages()[0].text, "No backup of 127.1.0.5 could be saved, so nothing was written to the "
                                           "device: " + r.message);
}

TEST(DeviceBackups, SummariesOfEveryKindAndOfDamagedFiles) {
    ScratchDir dir;
    Clock clock;
    DeviceBackups b = backupsAt(dir.str());
    b.setClockForTesting(clock.fn());
    PhoneBook phone = FreePhoneBook();
    // The further entries count together with the main ones, 1 + 1 = 2, and free slots are left
    // out, wherever the used ones sit.
    phone.entries.slots[0].name = "Reception";
    phone.entries.slots[0].phoneNo = "100";
    phone.extra.slots[2].name = "Night";
    phone.extra.slots[2].phoneNo = "200";
    phone.groups.slots[4].name = "Desk";
    std::vector<Profile> profiles(2);
    profiles[0].name = "scan";
    profiles[1].name = "fax";
    ASSERT_TRUE(b.savePhoneBook("127.1.0.5", backup_op::PHONE_BOOK_COPY, phone).ok);
    clock.ms += 1;
    ASSERT_TRUE(b.saveProfiles("127.1.0.5", backup_op::PROFILES_COPY, profiles).ok);
    clock.ms += 1;
    ASSERT_TRUE(b.saveColourProfile("127.1.0.5", backup_op::COLOUR_UPLOAD, colour::CopierProfileImage()).ok);
    clock.ms += 1;
    const BackupSaveResult book = b.saveAddressBook("127.1.0.5", backup_op::LDAP_IMPORT, smallBook());
    ASSERT_TRUE(book.ok);

    std::map<BackupKind, std::string> summaries;
    // There is one backup of each kind, so the map overwrites nothing.
    for (const BackupInfo& i : b.list("127.1.0.5"))
        summaries[i.kind] = i.summary;
    EXPECT_EQ(summaries[BackupKind::PhoneBook], "2 phone entries, 1 group");
    EXPECT_EQ(summaries[BackupKind::Profiles], "2 profiles");
    EXPECT_EQ(summaries[BackupKind::ColourProfile], "copier profile");
    EXPECT_EQ(summaries[BackupKind::AddressBook], "2 entries, 1 group");

    // Damaged: a profile file cut short, a colour profile that is not one.
    for (const BackupInfo& i : b.list("127.1.0.5")) {
        // Cutting the file shortens the last record, so the content no longer parses although the
        // name still does.
        if (i.kind == BackupKind::Profiles)
            std::filesystem::resize_file(i.path, 441);
        if (i.kind == BackupKind::ColourProfile)
            std::ofstream(i.path, std::ios::trunc) << "nonsense";
    }
    // Damaged files stay in the list, marked unreadable and with the reason in the summary, so one
    // bad file does not hide the others.
    for (const BackupInfo& i : b.list("127.1.0.5")) {
        const bool damaged = i.kind == BackupKind::Profiles || i.kind == BackupKind::ColourProfile;
        EXPECT_EQ(i.readable, !damaged) << i.fileName;
        if (damaged) {
            // rfind with position 0 tests for a prefix.
            EXPECT_EQ(i.summary.rfind("unreadable: ", 0), 0u) << i.summary;
        }
    }
}

TEST(DeviceBackups, FindsByNameInTheDeviceFoldersOrByPath) {
    ScratchDir dir;
    // The real clock runs here, so the file name is taken from the save's result instead of being
    // written out.
    DeviceBackups b = backupsAt(dir.file("Backups"));
    const BackupSaveResult r = b.saveAddressBook("127.1.0.5", backup_op::ADDRESS_BOOK_IMPORT, smallBook());
    ASSERT_TRUE(r.ok);
    const std::string name = std::filesystem::path(r.path).filename().string();
    std::string error;
    std::optional<BackupInfo> byName = b.find("127.1.0.5", name, &error);
    ASSERT_TRUE(byName) << error;
    EXPECT_EQ(byName->path, r.path);
    std::optional<BackupInfo> byPath = b.find("127.1.0.5", r.path);
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->deviceFolder, "127.1.0.5");
    // Another device's backup is found but does not belong to this device.
    std::optional<BackupInfo> other = b.find("127.1.0.9", name);
    ASSERT_TRUE(other);
    // find() searches the folders of other devices too, so a caller that wants this device's own
    // backup has to ask belongsTo() afterwards.
    EXPECT_FALSE(b.belongsTo(*other, "127.1.0.9"));
    EXPECT_FALSE(b.find("127.1.0.5", "20261218-154620-123_addressbook_none.csv", &error));
    EXPECT_NE(error.find("no backup named"), std::string::npos);
    // An export of the user's (a name not ours): the kind from its extension and content.
    WritePhoneBookCsv(FreePhoneBook(), dir.file("phones.csv"));
    // The path lies outside the backup folder, which find() accepts.
    std::optional<BackupInfo> exported = b.find("127.1.0.5", dir.file("phones.csv"));
    ASSERT_TRUE(exported);
    EXPECT_EQ(exported->kind, BackupKind::PhoneBook);
}

// The number after the milliseconds starts at 2, so -12 is accepted and -1 is not. The other names
// fail for one reason each: .csv on a colour backup, an empty operation, month 13, missing
// milliseconds, an operation with capitals and a space, and a name without the form at all.
TEST(DeviceBackups, FileNamesParseOnlyInOurForm) {
    std::optional<BackupInfo> ok = ParseBackupFileName("20261218-154620-123-12_colour_colour-upload.bin");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->kind, BackupKind::ColourProfile);
    EXPECT_EQ(ok->operation, "colour-upload");
    for (const char* bad : {"20261218-154620-123_colour_colour-upload.csv", "20261218-154620-123_colour_.bin",
                            "20261318-154620-123_profiles_x.pr", "20261218-154620-123-1_profiles_x.pr",
                            "20261218-154620_profiles_x.pr", "20261218-154620-123_profiles_X Y.pr", ".backup-abc"})
        EXPECT_FALSE(ParseBackupFileName(bad)) << bad;
}

// A restore needs each slot back in its place, numbers of free slots included, while an import
// wants just the usable entries. The parser has a mode for each, and the test reads the same bytes
// with both.
TEST(PhoneBookCsv, AsWrittenReadsEverySlotBackAsTheWriterWroteIt) {
    PhoneBook b = FreePhoneBook();
    b.entries.slots[0].name = "Reception, main";
    b.entries.slots[0].phoneNo = "100";
    b.entries.slots[0].newId = 7;
    b.entries.slots[5].newId = 3;  // a free slot's numbers
    b.entries.slots[5].newCount = 2;
    b.extra.slots[1].name = "Night";
    b.extra.slots[1].phoneNo = "555";
    b.groups.slots[2].name = "Desk";
    b.groups.slots[2].phoneCount = 1;
    // Unused member places hold PHONE_ID_NONE; the one member, 7, is the newId of the Reception
    // entry and not its slot number.
    b.groups.slots[2].members.fill(uint16_t(PHONE_ID_NONE));
    b.groups.slots[2].members[0] = 7;
    b.groups.slots[3].phoneCount = 4;  // a free group's count
    const std::string bytes = FormatPhoneBookCsv(b);
    PhoneBook again;
    ASSERT_TRUE(ParsePhoneBookCsv(bytes, "p.csv", again, PhoneCsvRead::AsWritten).ok());
    // Formatting the parsed book again and comparing the bytes covers whatever the CSV carries,
    // free slots included, without comparing field by field.
    EXPECT_EQ(FormatPhoneBookCsv(again), bytes);
    PhoneBook incoming;
    // Without the mode argument the parser reads as an import does, and the further entry Night,
    // present in the file, leaves its slot free.
    ASSERT_TRUE(ParsePhoneBookCsv(bytes, "p.csv", incoming).ok());
    EXPECT_TRUE(IsFreePhoneEntry(incoming.extra.slots[1])) << "an import still reads past the further entries";
}
