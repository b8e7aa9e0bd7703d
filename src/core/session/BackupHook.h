// The backup every write saves just before it sends, as the writers see it: the book commands
// reach it through BookServices::backups, the colour profile tool through its setBackups. The
// backup module fills it (DeviceBackups, core/backup/DeviceBackups.h, which keeps the files,
// their names and their restore); a null pointer means no backups.
#pragma once

#include "core/Services.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

struct AddressBookTable;
struct PhoneBook;
struct Profile;
namespace colour {
class CopierProfileImage;
}

// The operations that save a backup (the operation part of a file name).
namespace backup_op {
constexpr const char* ADDRESS_BOOK_IMPORT = "addressbook-import";
constexpr const char* ADDRESS_BOOK_COPY = "addressbook-copy";
constexpr const char* LDAP_IMPORT = "ldap-import";
constexpr const char* MAIL_IMPORT = "mail-import";
constexpr const char* PHONE_BOOK_IMPORT = "phonebook-import";
constexpr const char* PHONE_BOOK_COPY = "phonebook-copy";
constexpr const char* PROFILES_IMPORT = "profiles-import";
constexpr const char* PROFILES_COPY = "profiles-copy";
constexpr const char* COLOUR_UPLOAD = "colour-upload";
constexpr const char* RESTORE = "restore";
}  // namespace backup_op

// The message a front end shows when a backup before a write could not be saved: string
// 61725 with the device and the reason filled in.
constexpr uint32_t MSG_BACKUP_FAILED = 61725;
std::string BackupFailedText(const StringTable& strings, const std::string& ip, const std::string& reason);

// The outcome of a save: the file written, or why nothing was (which folder or file could not
// be made, with the system's reason).
struct BackupSaveResult {
    bool ok = false;
    std::string path;     // the backup file, when ok
    std::string message;  // why not, when not ok
};

// One save of each kind: what the device held as read, in the kind's file format. Safe to call
// from several threads at once.
class BackupHook {
  public:
    virtual ~BackupHook() = default;

    virtual BackupSaveResult saveAddressBook(const std::string& ip, const std::string& operation,
                                             const AddressBookTable& book) const = 0;
    virtual BackupSaveResult savePhoneBook(const std::string& ip, const std::string& operation,
                                           const PhoneBook& book) const = 0;
    virtual BackupSaveResult saveProfiles(const std::string& ip, const std::string& operation,
                                          const std::vector<Profile>& profiles) const = 0;
    virtual BackupSaveResult saveColourProfile(const std::string& ip, const std::string& operation,
                                               const colour::CopierProfileImage& image) const = 0;
};

}  // namespace orvane
