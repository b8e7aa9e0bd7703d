// Backups of what a device held before each write of its address book, phone book, scan-to
// profiles or copier colour profile, and their restore.
//
// Every command that replaces a book on a device saves the book it read anyway (no extra
// session) just before it sends anything; a write whose backup cannot be saved is not made.
// The files are the system's own formats, the very files an export writes, so a backup also
// opens with the ordinary import:
//
//   <root>/<device>/<stamp>_<kind>_<operation>.<ext>
//   root       the installation folder + "/Backups" (BackupRootFor), created on the first save
//   device     the device's MAC text where known ("00-11-22-33-44-55"), else its address, made
//              safe as one file name (BackupFolderName); folders mode 0700, files mode 0600
//              (the address-book file holds the entries' passwords, only scrambled)
//   stamp      the time of the save in UTC, "20261218-154620-123" (milliseconds); a second
//              save within the same millisecond gets "-2", "-3" ... after it: names are
//              created with link(), which never replaces a file, so no backup overwrites another
//   kind       "addressbook", "phonebook", "profiles" or "colour"
//   operation  what wrote the device: "addressbook-import", "ldap-import", "restore" ...
//   ext        ".csv" (address book, phone book), ".pr" (profiles), ".bin" (copier profile)
//
// e.g. Backups/00-11-22-33-44-55/20261218-154620-123_addressbook_addressbook-import.csv
//
// After each save the device folder keeps the newest `keep` backups of that kind (the setting
// Software\Karst\Orvane\Backup, Keep, 20 by default); older ones are deleted. Only files whose
// names are ours are ever counted or deleted.
//
// The front ends make one DeviceBackups per run and hand it to the core as its BackupHook
// (core/session/BackupHook.h) through BookServices::backups (the book commands) and
// CopierProfileTool::setBackups (the colour profile); a null pointer means no backups, as in
// the tests that do not ask for them. The
// object may be used from several threads at once (a fleet run): it holds no state that a save
// changes, and the MAC lookup it is given must be safe to call from any thread.
#pragma once

#include "core/addressbook/AddressBookTable.h"
#include "core/colour/CopierProfile.h"
#include "core/phonebook/PhoneBook.h"
#include "core/profiles/Profiles.h"
#include "core/session/BookServices.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

enum class BackupKind { AddressBook, PhoneBook, Profiles, ColourProfile };

// "addressbook", "phonebook", "profiles", "colour": the kind's word in file names and in
// orvanectl's output.
const char* BackupKindName(BackupKind kind);
// The word read back; nothing for another text.
std::optional<BackupKind> BackupKindFromName(const std::string& name);
// ".csv", ".csv", ".pr", ".bin" (the extension the kind's export and file dialog use).
const char* BackupKindExtension(BackupKind kind);

// The setting of how many backups a device keeps of each kind.
constexpr const char* REG_KEY_BACKUP = "Software\\Karst\\Orvane\\Backup";
constexpr const char* REG_VALUE_BACKUP_KEEP = "Keep";
constexpr unsigned DEFAULT_BACKUP_KEEP = 20;
constexpr unsigned MAX_BACKUP_KEEP = 100000;
// Keep from the settings; missing, 0 or above MAX_BACKUP_KEEP: DEFAULT_BACKUP_KEEP.
unsigned ReadBackupKeep(const SettingsStore& settings);

// The folder under the installation folder that holds the backups ("Backups").
constexpr const char* BACKUP_FOLDER_NAME = "Backups";
// installFolder + "/Backups".
std::string BackupRootFor(const std::string& installFolder);

// A device's folder name from its MAC text or address: ':' becomes '-', every byte that is not
// [0-9A-Za-z._-] becomes '_'; never empty, "." or ".." (those become "_", "_." and "_..").
std::string BackupFolderName(const std::string& macOrAddress);

// One backup file as a list shows it.
struct BackupInfo {
    BackupKind kind = BackupKind::AddressBook;
    int64_t timeMs = 0;         // the save's time, milliseconds since 1970 (UTC)
    std::string time;           // the same as "2026-12-18 15:46:20.123" (UTC)
    std::string operation;      // "addressbook-import" ...
    std::string path;           // the file
    std::string fileName;       // its name alone, as orvanectl's list prints it
    std::string deviceFolder;   // the name of its device folder (the MAC or address form)
    std::string summary;        // "12 entries, 3 groups", "5 profiles", "240 phone entries, 2 groups",
                                // "copier profile"; "unreadable: <why>" for a file that does not read
    bool readable = false;      // the summary came from a file that read without error
};

// The name's parts when fileName is a backup name of ours; nothing otherwise.
std::optional<BackupInfo> ParseBackupFileName(const std::string& fileName);

using MacLookup = std::function<std::string(const std::string& ip)>;

class DeviceBackups : public BackupHook {
public:
    // root: where the device folders go (BackupRootFor(installFolder)); keep: as ReadBackupKeep
    // gives it (0 or too large: 20); key: the copier profile files' key (ReadProfileKey);
    // macOf: the device's MAC text for an address, empty when unknown (may be empty itself).
    DeviceBackups(std::string root, unsigned keep, colour::ProfileKey key, MacLookup macOf = {});
    // The same with keep and the profile key read from the settings.
    static DeviceBackups FromSettings(std::string root, const SettingsStore& settings, MacLookup macOf = {});

    const std::string& root() const { return m_root; }
    unsigned keep() const { return m_keep; }
    const colour::ProfileKey& profileKey() const { return m_key; }

    // The folder name the device's backups are saved under: its MAC's where known, else its
    // address's.
    std::string deviceFolderName(const std::string& ip) const;
    // The names of the folders that belong to the device: the MAC's (where known) and the
    // address's.
    std::vector<std::string> deviceFolderNames(const std::string& ip) const;

    // One save of each kind: what the device held as read, in the kind's file format. Then the
    // prune of that device folder and kind.
    BackupSaveResult saveAddressBook(const std::string& ip, const std::string& operation,
                                     const AddressBookTable& book) const override;
    BackupSaveResult savePhoneBook(const std::string& ip, const std::string& operation, const PhoneBook& book) const override;
    BackupSaveResult saveProfiles(const std::string& ip, const std::string& operation,
                                  const std::vector<Profile>& profiles) const override;
    // The image is saved sealed (its checksum written) and encoded, as the tool saves a file.
    BackupSaveResult saveColourProfile(const std::string& ip, const std::string& operation,
                                       const colour::CopierProfileImage& image) const override;

    // The device's backups (both its folders), newest first.
    std::vector<BackupInfo> list(const std::string& ip) const;
    // Every device's backups, newest first.
    std::vector<BackupInfo> listAll() const;
    // The backup a user names: a file name as list() gives it, looked up in the device's
    // folders, or a path to a file (any name; the kind then comes from a name of ours, else
    // from the extension and the content). Nothing, with why in *error, when there is none.
    std::optional<BackupInfo> find(const std::string& ip, const std::string& nameOrPath,
                                   std::string* error = nullptr) const;
    // The backup's information for a file of ours at path (summary included).
    std::optional<BackupInfo> describe(const std::string& path, std::string* error = nullptr) const;
    // True when the backup lies in one of the device's folders.
    bool belongsTo(const BackupInfo& backup, const std::string& ip) const;

    // Tests: the clock the names are made from (milliseconds since 1970).
    void setClockForTesting(std::function<int64_t()> clock) { m_clock = std::move(clock); }

private:
    BackupSaveResult save(const std::string& ip, BackupKind kind, const std::string& operation,
                          const std::string& bytes) const;
    void prune(const std::string& folder, BackupKind kind) const;
    std::vector<BackupInfo> listFolder(const std::string& folderName) const;
    void summarise(BackupInfo& info) const;

    std::string m_root;
    unsigned m_keep;
    colour::ProfileKey m_key;
    MacLookup m_macOf;
    std::function<int64_t()> m_clock;
};

// ---- restore ----

struct RestoreOptions {
    bool dryRun = false;  // read and say what would be written; write nothing, save nothing
    // Restore a backup that lies in another device's folder, or of another kind than expected.
    bool force = false;
    std::optional<BackupKind> expectedKind;  // the kind the caller asked for, if any
};

struct RestoreResult {
    bool ok = false;       // restored (dry run: could be restored)
    bool written = false;  // something was sent to the device
    bool refused = false;  // another device's or another kind's backup, not forced
    std::string message;   // why not, when not ok
    std::vector<std::string> lines;  // what was (or would be) written: counts now and in the backup
    std::string backupOfCurrent;     // the backup saved of what the device held before the restore
};

// Writes the backup back to the device as it was, not merged: reads the file with its ordinary
// reader (a damaged file: message, nothing written), reads what the device holds now, saves
// that as a backup (operation "restore"; when that fails nothing is written), then writes the
// saved book: the address book through PutAddressBook in the saved order, the phone book with
// PutPhoneBook (every slot as saved, the device's own unnamed bytes kept), the profiles with
// PutProfiles, the copier profile with the tool's upload. services.backups must be set. The
// core's messages (a failed read or write) go through services' Prompter as the commands
// show them; the result's message repeats the reason.
RestoreResult RestoreBackup(const std::string& ip, const BackupInfo& backup, const BookServices& services,
                            const RestoreOptions& options = {});

}  // namespace orvane
