// The restore of a backup: the saved book written back as it was, after a backup of what the
// device holds now.
#include "core/addressbook/AddressBookCsv.h"
#include "core/addressbook/AddressBookDevice.h"
#include "core/backup/DeviceBackups.h"
#include "core/colour/CopierProfileTool.h"
#include "core/phonebook/PhoneBookCommands.h"
#include "core/profiles/ProfileCommands.h"

#include <filesystem>

namespace orvane {

namespace {

std::string addressCounts(const AddressBookTable& t) {
    return CountText(static_cast<long long>(t.entryCount()), "entry", "entries") + " and " +
           CountText(static_cast<long long>(t.groupCount()), "group", "groups");
}

// The counts are of slots in use, not of the slots the tables have, so the same book can count
// fewer entries than overlayPhoneBook copies.
std::string phoneCounts(const PhoneBook& book) {
    return CountText(static_cast<long long>(PhoneEntriesInUse(book)), "phone entry", "phone entries") + " and " +
           CountText(static_cast<long long>(PhoneGroupsInUse(book)), "group", "groups");
}

std::string profileCounts(size_t n) { return CountText(static_cast<long long>(n), "profile", "profiles"); }

// What the restore is about to write, in the words of the dry run or of the write.
std::string writeLine(bool dryRun, const std::string& saved, const std::string& now) {
    // With saved "12 entries and 3 groups" and now "10 entries and 2 groups", a dry run gives
    // "Would write 12 entries and 3 groups from the backup (the device holds 10 entries and 2
    // groups now)."
    return std::string(dryRun ? "Would write " : "Writing ") + saved + " from the backup (the device holds " + now +
           " now).";
}

// The same once the write has completed: what the device held before it and holds now.
std::string writtenLine(const std::string& saved, const std::string& before) {
    return "Wrote " + saved + " from the backup: the device held " + before + " before and holds " + saved + " now.";
}

// The saved slots over the device's current book: every field the file names comes from the
// backup; the bytes no field names, and the tables' prefixes, stay the device's.
PhoneBook overlayPhoneBook(const PhoneBook& now, const PhoneBook& saved) {
    // Slots are paired by position: saved slot i goes over the device's slot i, whatever names the
    // two hold, so the kept bytes belong to the position and not to the entry.
    PhoneBook out = now;
    auto entries = [](PhoneEntries& to, const PhoneEntries& from) {
        // The saved book decides the number of slots. With 200 saved and 250 on the device the
        // last 50 are dropped; with 250 saved and 200 on the device the 50 added slots are new and
        // have no device bytes to keep.
        to.slots.resize(from.slots.size());
        for (size_t i = 0; i < from.slots.size(); ++i) {
            to.slots[i].name = from.slots[i].name;
            to.slots[i].phoneNo = from.slots[i].phoneNo;
            to.slots[i].newId = from.slots[i].newId;
            to.slots[i].newCount = from.slots[i].newCount;
        }
    };
    entries(out.entries, saved.entries);
    entries(out.extra, saved.extra);
    // Groups have fields of their own, so the lambda does not serve them. The member count and the
    // members are copied together, as one describes the other.
    out.groups.slots.resize(saved.groups.slots.size());
    for (size_t i = 0; i < saved.groups.slots.size(); ++i) {
        out.groups.slots[i].name = saved.groups.slots[i].name;
        out.groups.slots[i].phoneCount = saved.groups.slots[i].phoneCount;
        out.groups.slots[i].members = saved.groups.slots[i].members;
    }
    return out;
}

constexpr const char* kNoBackup = "no backup of what the device holds could be saved: nothing written";

// Why a restore's write did not complete, by what the device holds after it.
std::string writeFailure(const std::string& what, WriteEnd end) {
    switch (end) {
    case WriteEnd::NotWritten: return "the " + what + " could not be written: the device holds what it held";
    case WriteEnd::PutBack: return "the " + what + " could not be written whole: the device's was put back as it was";
    default: return "the " + what + " could not be written whole: the device may hold part of it";
    }
}

struct Restorer {
    const std::string& ip;
    const BackupInfo& backup;
    const BookServices& services;
    const RestoreOptions& options;
    RestoreResult result;
    // The backup store behind services.backups: a restore needs its folders, not only a save.
    const DeviceBackups* store = nullptr;

    RestoreResult fail(const std::string& message) {
        result.ok = false;
        result.message = message;
        return result;
    }
    // A file the ordinary reader refuses: its message, nothing written.
    RestoreResult damaged(const FileResult& read) {
        const std::string text = read.textWithDetail(services.texts());
        services.showText(read.messageId, text, MessageIcon::Error);
        return fail("the backup cannot be read: " + text);
    }
    // The backup of what the device holds now; false (with the message shown) when it failed.
    bool savedCurrent(const BackupSaveResult& saved) {
        if (saved.ok) {
            result.backupOfCurrent = saved.path;
            return true;
        }
        const std::string text = BackupFailedText(services.texts(), ip, saved.message);
        services.showText(MSG_BACKUP_FAILED, text, MessageIcon::Error);
        result.message = text;
        return false;
    }

    RestoreResult addressBook() {
        AddressBookTable saved;
        const FileResult read = ReadAddressBookCsv(backup.path, saved.rows);
        if (!read.ok())
            return damaged(read);
        AddressBookTable now;
        if (!ReadAddressBook(ip, now, services))
            return fail("the device's address book could not be read: nothing written");
        result.lines.push_back(writeLine(options.dryRun, addressCounts(saved), addressCounts(now)));
        if (options.dryRun) {
            result.ok = true;
            return result;
        }
        // The saved book came from the device: its preparation keeps it, and in its own order.
        const PutAddressBookResult put = PutAddressBook(saved, ip, false, services, false, &now, backup_op::RESTORE);
        result.backupOfCurrent = put.backup;
        result.written = put.sent;
        result.ok = put.completed;
        if (put.backupFailed)
            return fail(kNoBackup);
        if (put.interrupted)
            return fail("interrupted before the write: nothing written");
        if (!put.sent)
            return fail("nothing written: the backup holds " + addressCounts(saved) + ", beyond the device's limits");
        if (!put.completed)
            return fail(writeFailure("address book", put.end));
        result.lines.back() = writtenLine(addressCounts(saved), addressCounts(now));
        return result;
    }

    RestoreResult phoneBook() {
        PhoneBook saved;
        const FileResult read = ReadPhoneBookCsv(backup.path, saved, PhoneCsvRead::AsWritten);
        if (!read.ok())
            return damaged(read);
        PhoneBook now;
        if (!ReadPhoneBook(ip, now, services))
            return fail("the device's phone book could not be read: nothing written");
        result.lines.push_back(writeLine(options.dryRun, phoneCounts(saved), phoneCounts(now)));
        if (options.dryRun) {
            result.ok = true;
            return result;
        }
        const PutPhoneBookResult put =
            PutPhoneBook(ip, overlayPhoneBook(now, saved), services, &now, backup_op::RESTORE);
        result.backupOfCurrent = put.backup;
        result.written = !put.backupFailed && !put.interrupted;
        result.ok = put.completed();
        if (put.backupFailed)
            return fail(kNoBackup);
        if (put.interrupted)
            return fail("interrupted before the write: nothing written");
        if (!result.ok)
            return fail(writeFailure("phone book", put.end));
        result.lines.back() = writtenLine(phoneCounts(saved), phoneCounts(now));
        return result;
    }

    RestoreResult profiles() {
        std::vector<Profile> saved;
        const FileResult read = ReadProfileFile(backup.path, saved);
        if (!read.ok())
            return damaged(read);
        if (saved.size() > PROFILE_MAX_COUNT)
            return fail("the backup holds " + profileCounts(saved.size()) + ", more than a device keeps (" +
                        std::to_string(PROFILE_MAX_COUNT) + "): nothing written");
        std::vector<Profile> now;
        if (!ReadProfiles(ip, now, services))
            return fail("the device's profiles could not be read: nothing written");
        result.lines.push_back(writeLine(options.dryRun, profileCounts(saved.size()), profileCounts(now.size())));
        if (options.dryRun) {
            result.ok = true;
            return result;
        }
        const PutProfilesResult put = PutProfiles(ip, saved, services, &now, backup_op::RESTORE);
        result.backupOfCurrent = put.backup;
        result.written = put.sent;
        result.ok = put.completed();
        if (put.backupFailed)
            return fail(kNoBackup);
        if (put.interrupted)
            return fail("interrupted before the write: nothing written");
        if (!result.ok)
            return fail(writeFailure("profiles", put.end));
        result.lines.back() = writtenLine(profileCounts(saved.size()), profileCounts(now.size()));
        return result;
    }

    RestoreResult colourProfile() {
        const colour::ProfileKey& key = store->profileKey();
        const colour::ProfileFile file = colour::ReadCopierProfileFile(backup.path, key);
        if (file.status != colour::ProfileFileStatus::Ok) {
            const std::string text =
                file.status == colour::ProfileFileStatus::CannotRead
                    ? backup.path + ": " + file.detail
                    : services.texts().text(colour::IDS_PROFILE_FORMAT_INCORRECT) + ": " + backup.path;
            services.showText(colour::IDS_PROFILE_FORMAT_INCORRECT, text, MessageIcon::Error);
            return fail("the backup cannot be read: " + text);
        }
        colour::CopierProfileImage now;
        int code = 0;
        if (!colour::DownloadCopierProfile(ip, now, &code)) {
            services.show(colour::IDS_LOAD_PROFILE_FAILED, MessageIcon::Error);
            return fail("the device's copier profile could not be downloaded (transfer error " +
                        std::to_string(code) + "): nothing written");
        }
        result.lines.push_back(std::string(options.dryRun ? "Would write" : "Writing") +
                               " the copier profile from the backup (" +
                               (now == file.image ? "the same as the device's now" : "it differs from the device's now") +
                               ").");
        if (options.dryRun) {
            result.ok = true;
            return result;
        }
        if (!savedCurrent(store->saveColourProfile(ip, backup_op::RESTORE, now)))
            return result;
        colour::CopierProfileTool tool(ip, *services.prompter, services.texts(), key);
        if (!tool.loadFile(backup.path))
            return fail("the backup cannot be read");
        result.written = true;
        result.ok = tool.sendAsLoaded();
        if (!result.ok)
            return fail("the copier profile could not be sent" +
                        (tool.lastTransferError() ? " (transfer error " + std::to_string(tool.lastTransferError()) + ")"
                                                  : std::string()));
        return result;
    }
};

}  // namespace

RestoreResult RestoreBackup(const std::string& ip, const BackupInfo& backup, const BookServices& services,
                            const RestoreOptions& options) {
    Restorer r{ip, backup, services, options, {}, dynamic_cast<const DeviceBackups*>(services.backups)};
    if (!r.store)
        return r.fail("no backup folder is set up: a restore saves what the device holds first");
    if (!options.force) {
        if (options.expectedKind && *options.expectedKind != backup.kind) {
            r.result.refused = true;
            return r.fail(backup.fileName + " is a backup of the " + BackupKindName(backup.kind) + ", not of the " +
                          BackupKindName(*options.expectedKind) + ": nothing written");
        }
        // A file of the user's own (an export, a book edited by hand) is no backup: a restore
        // writes the device back to a state it was in, and nothing else.
        std::error_code ec;
        const std::filesystem::path root = std::filesystem::weakly_canonical(r.store->root(), ec);
        const std::filesystem::path file = std::filesystem::weakly_canonical(backup.path, ec);
        const auto rel = file.lexically_relative(root);
        if (root.empty() || rel.empty() || *rel.begin() == "..") {
            r.result.refused = true;
            return r.fail("refusing to restore " + backup.path + ": it is not a backup of the backup folder " +
                          r.store->root() + " (a restore writes back only what a write saved first); " +
                          "to write a file of your own to the device, use orvanectl " +
                          (backup.kind == BackupKind::ColourProfile ? std::string("colour upload")
                                                                    : BackupKindName(backup.kind) + std::string(" import")) +
                          " " + ip + " " + backup.path);
        }
        if (!r.store->belongsTo(backup, ip)) {
            r.result.refused = true;
            return r.fail(backup.fileName + " lies in the folder " + backup.deviceFolder + ", not in " + ip + "'s (" +
                          r.store->deviceFolderName(ip) +
                          "): it is another device's backup; nothing written");
        }
    }
    switch (backup.kind) {
    case BackupKind::AddressBook: return r.addressBook();
    case BackupKind::PhoneBook: return r.phoneBook();
    case BackupKind::Profiles: return r.profiles();
    case BackupKind::ColourProfile: return r.colourProfile();
    }
    return r.fail("unknown kind of backup");
}

}  // namespace orvane
