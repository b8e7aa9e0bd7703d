/*
 * Keeps copies of device books as files, one folder per device, and lists, describes and finds
 * them again. The public save methods turn a book into file bytes and hand them to save(), which
 * writes a temporary file, links it to its final name and then prunes older files of that kind. No
 * index is kept: time, sequence, kind and operation are read back from the file name by
 * parseName(), so the code that builds names and the code that parses them must change together.
 * Listing and finding end in summarise(), which reads the file to fill in its summary.
 */
#include "core/backup/DeviceBackups.h"

#include "core/session/DeviceWrites.h"

#include "core/addressbook/AddressBookCsv.h"
#include "core/phonebook/PhoneBookCsv.h"
#include "fileio.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// Begins with a dot where parseName() wants a digit, so a temporary file left behind is not
// listed, counted or pruned.
constexpr const char* kTempPrefix = ".backup-";
// A backup bigger than this is none of ours: its summary does not read it.
constexpr off_t kMaxSummarisedFile = 16 * 1024 * 1024;

std::string errnoText(int error) { return std::strerror(error); }

int64_t systemClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

struct Stamp {
    std::string fileForm;  // 20261218-154620-123
    std::string shown;     // 2026-12-18 15:46:20.123
};

// Both texts come from one UTC breakdown, so a file name does not depend on the machine's time
// zone. 1797608780123 gives "20261218-154620-123" and "2026-12-18 15:46:20.123".
Stamp stampOf(int64_t ms) {
    // A time before 1970 becomes 0; otherwise the remainder below would be negative and break the
    // three-digit milliseconds field.
    if (ms < 0)
        ms = 0;
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    const unsigned millis = static_cast<unsigned>(ms % 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char file[96], shown[96];
    std::snprintf(file, sizeof file, "%04d%02d%02d-%02d%02d%02d-%03u", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    std::snprintf(shown, sizeof shown, "%04d-%02d-%02d %02d:%02d:%02d.%03u", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return {file, shown};
}

bool allDigits(const std::string& s, size_t from, size_t n) {
    if (from + n > s.size())
        return false;
    for (size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Callers must have checked that the range holds only digits, and few of them: std::stoi throws on
// anything else.
int number(const std::string& s, size_t from, size_t n) { return std::stoi(s.substr(from, n)); }

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the end of the year.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0. For 18 December: (153 * 9 + 2) / 5 = 275, plus 17 gives
    // 292. The -3 wraps as unsigned, yet the sum comes out right.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, 146097 days. For 2026-12-18, era 5 and day 9788 of it give 730485 +
    // 9788 - 719468 = 20805 days since 1970.
    return int64_t(era) * 146097 + int64_t(doe) - 719468;
}

// One to 40 lower-case letters, digits or '-'. Without '_', '.' or '/' an operation cannot blur
// the parts of a file name or lead into another folder.
bool isOperationWord(const std::string& op) {
    if (op.empty() || op.size() > 40)
        return false;
    return std::all_of(op.begin(), op.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// The sequence of a name: 1, or the "-n" after the stamp.
struct ParsedName {
    BackupInfo info;
    int sequence = 1;
};

// Reads the name from left to right and gives nothing at the first part that does not fit. This is
// the gate that decides which files are listed and pruned, so loosening it widens what prune() may
// delete. The path is left for the caller to fill in.
std::optional<ParsedName> parseName(const std::string& name) {
    // 20261218-154620-123[-n]_kind_operation.ext
    if (name.size() < 19 || !allDigits(name, 0, 8) || name[8] != '-' || !allDigits(name, 9, 6) || name[15] != '-' ||
        !allDigits(name, 16, 3))
        return std::nullopt;
    ParsedName p;
    size_t at = 19;
    if (at < name.size() && name[at] == '-') {
        size_t end = at + 1;
        // Takes at most five digits as valid: a sixth makes end - at equal 7, which is refused
        // below. That matches save(), which stops at 99999, and keeps the number within an int.
        while (end < name.size() && end - at <= 6 && name[end] >= '0' && name[end] <= '9')
            ++end;
        if (end == at + 1 || end - at > 6)
            return std::nullopt;
        p.sequence = number(name, at + 1, end - at - 1);
        // The first save of a millisecond has no suffix, so "-0" and "-1" are not names that
        // save() makes.
        if (p.sequence < 2)
            return std::nullopt;
        at = end;
    }
    if (at >= name.size() || name[at] != '_')
        return std::nullopt;
    const size_t kindEnd = name.find('_', at + 1);
    if (kindEnd == std::string::npos)
        return std::nullopt;
    const std::optional<BackupKind> kind = BackupKindFromName(name.substr(at + 1, kindEnd - at - 1));
    if (!kind)
        return std::nullopt;
    const std::string ext = BackupKindExtension(*kind);
    // The length test comes first so that the operation's length, computed below, cannot wrap
    // below zero when the name is too short to hold the extension after the kind.
    if (name.size() < kindEnd + 1 + ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return std::nullopt;
    const std::string op = name.substr(kindEnd + 1, name.size() - ext.size() - kindEnd - 1);
    if (!isOperationWord(op))
        return std::nullopt;
    const int year = number(name, 0, 4), month = number(name, 4, 2), day = number(name, 6, 2);
    const int hour = number(name, 9, 2), minute = number(name, 11, 2), second = number(name, 13, 2);
    // Second 60 is let through, as a clock may show it for a leap second; the arithmetic below
    // carries it into the next minute.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    p.info.kind = *kind;
    p.info.operation = op;
    p.info.fileName = name;
    p.info.timeMs = ((daysFromCivil(year, unsigned(month), unsigned(day)) * 24 + hour) * 60 + minute) * 60000 +
                    int64_t(second) * 1000 + number(name, 16, 3);
    p.info.time = stampOf(p.info.timeMs).shown;
    return p;
}

// A path without a slash lies in the current folder, hence ".". A file directly under "/" gives an
// empty text.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool newerFirst(const ParsedName& a, const ParsedName& b) {
    if (a.info.timeMs != b.info.timeMs)
        return a.info.timeMs > b.info.timeMs;
    // Compared as numbers, since as text "-10" would come before "-2". Two files can share both
    // time and sequence when their kind or operation differs; the file name then settles the
    // order.
    if (a.sequence != b.sequence)
        return a.sequence > b.sequence;
    return a.info.fileName > b.info.fileName;
}

// The regular files of a folder whose names parse, newest first. A folder that cannot be opened
// gives an empty list, which is also what a device without any backup yet gets.
std::vector<ParsedName> ourFiles(const std::string& folder) {
    std::vector<ParsedName> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    while (const dirent* e = ::readdir(dir)) {
        std::optional<ParsedName> p = parseName(e->d_name);
        if (!p)
            continue;
        struct stat st {};
        const std::string path = folder + "/" + e->d_name;
        // lstat() does not follow links, so a symbolic link with a fitting name is skipped, and
        // prune() does not count or remove it.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        p->info.path = path;
        out.push_back(std::move(*p));
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(), newerFirst);
    return out;
}

std::string entriesAndGroups(size_t entries, size_t groups, const char* one, const char* many) {
    return CountText(static_cast<long long>(entries), one, many) + ", " +
           CountText(static_cast<long long>(groups), "group", "groups");
}

std::string describeAddressBook(const AddressBookTable& t) { return entriesAndGroups(t.entryCount(), t.groupCount(), "entry", "entries"); }

std::string describePhoneBook(const PhoneBook& book) {
    return entriesAndGroups(PhoneEntriesInUse(book), PhoneGroupsInUse(book), "phone entry", "phone entries");
}

std::string describeProfiles(size_t n) { return CountText(static_cast<long long>(n), "profile", "profiles"); }

// The kind of a file whose name is not ours: by its extension, a .csv by its first line.
std::optional<BackupKind> kindOfForeignFile(const std::string& path, const std::string& bytes) {
    auto endsWith = [&](const char* ext) {
        const size_t n = std::strlen(ext);
        return path.size() >= n && path.compare(path.size() - n, n, ext) == 0;
    };
    if (endsWith(".pr"))
        return BackupKind::Profiles;
    if (endsWith(".bin"))
        return BackupKind::ColourProfile;
    if (endsWith(".csv") || endsWith(".txt")) {
        if (bytes.compare(0, std::strlen(PHONE_FILE_HEADER), PHONE_FILE_HEADER) == 0)
            return BackupKind::PhoneBook;
        return BackupKind::AddressBook;
    }
    return std::nullopt;
}

}  // namespace

// These words are part of the file names on disk: changing one makes existing backups of that kind
// unrecognised. A word must not contain '_', because parseName() ends the kind at the next
// underscore.
const char* BackupKindName(BackupKind kind) {
    switch (kind) {
    case BackupKind::AddressBook: return "addressbook";
    case BackupKind::PhoneBook: return "phonebook";
    case BackupKind::Profiles: return "profiles";
    case BackupKind::ColourProfile: return "colour";
    }
    return "";
}

std::optional<BackupKind> BackupKindFromName(const std::string& name) {
    // A new kind has to be added to this list too, or its files could be saved but not recognised
    // afterwards.
    for (BackupKind k : {BackupKind::AddressBook, BackupKind::PhoneBook, BackupKind::Profiles, BackupKind::ColourProfile})
        if (name == BackupKindName(k))
            return k;
    return std::nullopt;
}

const char* BackupKindExtension(BackupKind kind) {
    switch (kind) {
    case BackupKind::AddressBook:
    case BackupKind::PhoneBook: return ".csv";
    case BackupKind::Profiles: return ".pr";
    case BackupKind::ColourProfile: return ".bin";
    }
    return "";
}

unsigned ReadBackupKeep(const SettingsStore& settings) {
    const std::optional<uint32_t> keep = settings.readDword(REG_KEY_BACKUP, REG_VALUE_BACKUP_KEEP);
    // Zero must not get through: prune() would then delete the very backup that was just saved.
    if (!keep || *keep == 0 || *keep > MAX_BACKUP_KEEP)
        return DEFAULT_BACKUP_KEEP;
    return *keep;
}

std::string BackupRootFor(const std::string& installFolder) {
    std::string root = installFolder.empty() ? std::string(".") : installFolder;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // Trailing slashes are already gone, so "/opt/orvane//" gives "/opt/orvane/Backups". A bare
    // "/" is dropped here to give "/Backups", and an empty folder gives "./Backups".
    return (root == "/" ? std::string() : root) + "/" + BACKUP_FOLDER_NAME;
}

std::string BackupFolderName(const std::string& macOrAddress) {
    std::string out;
    out.reserve(macOrAddress.size());
    for (char c : macOrAddress) {
        const bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' ||
                          c == '-' || c == '_';
        // Works byte by byte, so "fe80::1%eth0" becomes "fe80--1_eth0". No '/' survives, which
        // keeps the result a single folder name.
        out += c == ':' ? '-' : safe ? c : '_';
    }
    // Joined to the root, these three would mean the root itself or its parent instead of a folder
    // of the device.
    if (out.empty() || out == "." || out == "..")
        out = "_" + out;
    return out;
}

std::optional<BackupInfo> ParseBackupFileName(const std::string& fileName) {
    std::optional<ParsedName> p = parseName(fileName);
    if (!p)
        return std::nullopt;
    return p->info;
}

// Checks keep again, since a caller may pass a number that did not come from ReadBackupKeep().
DeviceBackups::DeviceBackups(std::string root, unsigned keep, colour::ProfileKey key, MacLookup macOf)
    : m_root(std::move(root)),
      m_keep(keep == 0 || keep > MAX_BACKUP_KEEP ? DEFAULT_BACKUP_KEEP : keep),
      m_key(std::move(key)),
      m_macOf(std::move(macOf)),
      m_clock(systemClockMs) {}

DeviceBackups DeviceBackups::FromSettings(std::string root, const SettingsStore& settings, MacLookup macOf) {
    return DeviceBackups(std::move(root), ReadBackupKeep(settings), colour::ReadProfileKey(settings), std::move(macOf));
}

std::string DeviceBackups::deviceFolderName(const std::string& ip) const {
    // Calling an empty std::function throws, so a missing lookup counts as an unknown MAC. The
    // lookup runs on every call, so a device's folder name changes once its MAC becomes known.
    const std::string mac = m_macOf ? m_macOf(ip) : std::string();
    return BackupFolderName(mac.empty() ? ip : mac);
}

// The first name is the one new saves go to. The address's name follows so that backups made while
// the MAC was unknown are still found; it is left out when equal, or list() would show each file
// twice.
std::vector<std::string> DeviceBackups::deviceFolderNames(const std::string& ip) const {
    std::vector<std::string> names{deviceFolderName(ip)};
    const std::string byAddress = BackupFolderName(ip);
    if (names.front() != byAddress)
        names.push_back(byAddress);
    return names;
}

// Makes the file in steps whose order matters: folder, complete temporary file, link to the final
// name, removal of the temporary name, prune. A failure before the link returns a message with ok
// unset and leaves the existing backups untouched.
BackupSaveResult DeviceBackups::save(const std::string& ip, BackupKind kind, const std::string& operation,
                                     const std::string& bytes) const {
    BackupSaveResult result;
    // An operation that parseName() would reject must be stopped here, or the saved file would be
    // missing from every list and would not be pruned.
    if (!isOperationWord(operation)) {
        result.message = "\"" + operation + "\" is no operation name of the backups";
        return result;
    }
    const std::string folder = m_root + "/" + deviceFolderName(ip);
    // Every missing folder is made for this user alone (0700).
    if (const int code = fileio_make_folders(folder.c_str(), 0700)) {
        result.message = "cannot create the backup folder " + folder + ": " + errnoText(code);
        return result;
    }

    // The whole file under a temporary name first, so no backup name ever shows half a file.
    std::string temp = folder + "/" + kTempPrefix + "XXXXXX";
    // Tells a failure to create the file from a failure to write it, so that the message can name
    // the folder or the file.
    int stage = 0;
    if (const int code = fileio_write_temp(temp.data(), 0600, bytes.data(), bytes.size(), &stage)) {
        result.message = stage == FILEIO_AT_CREATE
                             ? "cannot create a backup file in " + folder + ": " + errnoText(code)
                             : "cannot write the backup file " + temp + ": " + errnoText(code);
        return result;
    }

    // link() never replaces a file: a name another save took in the same millisecond moves this
    // one on to the next sequence number.
    const std::string stamp = stampOf(m_clock()).fileForm;
    const std::string rest = std::string("_") + BackupKindName(kind) + "_" + operation + BackupKindExtension(kind);
    // The stamp stays fixed while the number rises: a second "restore" save of the same kind in
    // that millisecond gets "-123-2" where the first has "-123". Saves of another kind or
    // operation have different names and do not collide.
    for (int sequence = 1; sequence < 100000; ++sequence) {
        const std::string name = stamp + (sequence == 1 ? std::string() : "-" + std::to_string(sequence)) + rest;
        const std::string path = folder + "/" + name;
        const int linked = fileio_link_new(temp.c_str(), path.c_str());
        if (linked == 0) {
            ::unlink(temp.c_str());
            result.ok = true;
            result.path = path;
            // Runs only once the new file has its final name, so old backups are not given up for
            // a save that failed. What prune() manages to delete does not change the result.
            prune(folder, kind);
            return result;
        }
        // Only a name already taken is worth another try; any other error would meet the next
        // number as well, so it ends the save.
        if (linked != EEXIST) {
            ::unlink(temp.c_str());
            result.message = "cannot create the backup file " + path + ": " + errnoText(linked);
            return result;
        }
    }
    ::unlink(temp.c_str());
    result.message = "cannot create a backup file in " + folder + ": too many backups in the same millisecond";
    return result;
}

// Relies on ourFiles() being sorted newest first: with a keep of 20, the 21st file of the kind and
// those after it are deleted. The age comes from the names, not from the files' modification
// times. A file that cannot be deleted is tried again at the next save of that kind.
void DeviceBackups::prune(const std::string& folder, BackupKind kind) const {
    size_t kept = 0;
    for (const ParsedName& p : ourFiles(folder)) {
        // Kinds are counted apart, so frequent address book saves do not push out a device's only
        // colour profile.
        if (p.info.kind != kind)
            continue;
        if (++kept > m_keep)
            ::unlink(p.info.path.c_str());
    }
}

BackupSaveResult DeviceBackups::saveAddressBook(const std::string& ip, const std::string& operation,
                                                const AddressBookTable& book) const {
    return save(ip, BackupKind::AddressBook, operation, FormatAddressBookCsv(book));
}

BackupSaveResult DeviceBackups::savePhoneBook(const std::string& ip, const std::string& operation,
                                              const PhoneBook& book) const {
    return save(ip, BackupKind::PhoneBook, operation, FormatPhoneBookCsv(book));
}

BackupSaveResult DeviceBackups::saveProfiles(const std::string& ip, const std::string& operation,
                                             const std::vector<Profile>& profiles) const {
    return save(ip, BackupKind::Profiles, operation, FormatProfileFile(profiles));
}

BackupSaveResult DeviceBackups::saveColourProfile(const std::string& ip, const std::string& operation,
                                                  const colour::CopierProfileImage& image) const {
    // The caller's image is const, so the checksum goes into a copy. Sealing must come before
    // encoding, so that the encoded bytes include the checksum.
    colour::CopierProfileImage sealed = image;
    colour::SealCopierProfile(sealed);
    const colour::CopierProfileImage encoded = colour::EncodeCopierProfile(sealed, m_key);
    // The size is given explicitly because the encoded bytes may contain zeros, which would
    // otherwise end the string early.
    return save(ip, BackupKind::ColourProfile, operation,
                std::string(reinterpret_cast<const char*>(encoded.data()), colour::COPIER_PROFILE_SIZE));
}

// Needs kind and path set beforehand. A failure is put into the summary with readable left false,
// so a damaged backup still appears in lists along with the reason.
void DeviceBackups::summarise(BackupInfo& info) const {
    info.readable = false;
    struct stat st {};
    if (::stat(info.path.c_str(), &st) != 0) {
        info.summary = "unreadable: " + errnoText(errno);
        return;
    }
    // The size is tested before anything is read, so an oversized file costs no memory. Exactly
    // 16777216 bytes is still accepted.
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxSummarisedFile) {
        info.summary = S_ISREG(st.st_mode) ? "unreadable: too large for a backup" : "unreadable: not a file";
        return;
    }
    std::string bytes, error;
    if (!ReadWholeFile(info.path, bytes, nullptr, &error)) {
        info.summary = "unreadable: " + error;
        return;
    }
    // The three book kinds report through this result, which is judged after the switch. The
    // colour profile's reader has a status type of its own, so that case sets everything itself
    // and returns.
    FileResult read;
    switch (info.kind) {
    case BackupKind::AddressBook: {
        AddressBookTable t;
        read = ParseAddressBookCsv(bytes, info.path, t.rows);
        if (read.ok())
            info.summary = describeAddressBook(t);
        break;
    }
    case BackupKind::PhoneBook: {
        PhoneBook book;
        read = ParsePhoneBookCsv(bytes, info.path, book, PhoneCsvRead::AsWritten);
        if (read.ok())
            info.summary = describePhoneBook(book);
        break;
    }
    case BackupKind::Profiles: {
        std::vector<Profile> profiles;
        read = ParseProfileFile(bytes, info.path, profiles);
        if (read.ok())
            info.summary = describeProfiles(profiles.size());
        break;
    }
    case BackupKind::ColourProfile: {
        const colour::ProfileFile p = colour::ReadCopierProfileBytes(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                     bytes.size(), m_key);
        if (p.status == colour::ProfileFileStatus::Ok) {
            info.summary = "copier profile";
            info.readable = true;
        } else {
            info.summary = "unreadable: " + strings().text(colour::IDS_PROFILE_FORMAT_INCORRECT) +
                           (p.detail.empty() ? std::string() : " (" + p.detail + ")");
        }
        return;
    }
    }
    if (read.ok()) {
        info.readable = true;
        return;
    }
    info.summary = "unreadable: " + strings().text(read.messageId);
}

// Every file listed is also read and parsed for its summary, so the cost grows with the size of
// the backups and not just their number.
std::vector<BackupInfo> DeviceBackups::listFolder(const std::string& folderName) const {
    std::vector<BackupInfo> out;
    for (ParsedName& p : ourFiles(m_root + "/" + folderName)) {
        p.info.deviceFolder = folderName;
        summarise(p.info);
        out.push_back(std::move(p.info));
    }
    return out;
}

namespace {
void sortNewestFirst(std::vector<BackupInfo>& list) {
    // BackupInfo has no sequence, so it is parsed from the name again; a name that does not parse
    // counts as 1. The sort is stable: backups equal in time and sequence stay in the order their
    // folders were added.
    std::stable_sort(list.begin(), list.end(), [](const BackupInfo& a, const BackupInfo& b) {
        if (a.timeMs != b.timeMs)
            return a.timeMs > b.timeMs;
        const std::optional<ParsedName> pa = parseName(a.fileName), pb = parseName(b.fileName);
        const int sa = pa ? pa->sequence : 1, sb = pb ? pb->sequence : 1;
        return sa > sb;
    });
}
}  // namespace

std::vector<BackupInfo> DeviceBackups::list(const std::string& ip) const {
    std::vector<BackupInfo> out;
    for (const std::string& folder : deviceFolderNames(ip)) {
        std::vector<BackupInfo> some = listFolder(folder);
        out.insert(out.end(), some.begin(), some.end());
    }
    sortNewestFirst(out);
    return out;
}

std::vector<BackupInfo> DeviceBackups::listAll() const {
    std::vector<BackupInfo> out;
    DIR* dir = ::opendir(m_root.c_str());
    if (!dir)
        return out;
    std::vector<std::string> folders;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Only real folders directly under the root count; links to folders are passed over.
        if (::lstat((m_root + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            folders.push_back(name);
    }
    ::closedir(dir);
    // readdir() promises no order, so sorting the names makes the outcome for equal times the same
    // on each run.
    std::sort(folders.begin(), folders.end());
    for (const std::string& folder : folders) {
        std::vector<BackupInfo> some = listFolder(folder);
        out.insert(out.end(), some.begin(), some.end());
    }
    sortNewestFirst(out);
    return out;
}

// Accepts a file anywhere, under any name. A result does not mean that the content is good: a file
// that fails to parse is still returned, with *error untouched, so callers must look at readable.
std::optional<BackupInfo> DeviceBackups::describe(const std::string& path, std::string* error) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (error)
            *error = path + ": " + errnoText(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        if (error)
            *error = path + " is " + FileKindText(st.st_mode) + ", not a file";
        return std::nullopt;
    }
    BackupInfo info;
    if (std::optional<ParsedName> p = parseName(baseName(path))) {
        // A name of ours supplies kind, time and operation, even if the file was copied elsewhere
        // and its modification time changed.
        info = p->info;
    } else {
        std::string head;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[128];
            // The start of the file is enough to tell the two .csv kinds apart. If the file cannot
            // be opened, head stays empty and summarise() reports the failure.
            head.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
            std::fclose(f);
        }
        const std::optional<BackupKind> kind = kindOfForeignFile(path, head);
        if (!kind) {
            if (error)
                *error = path + ": not a backup (neither a name of ours nor a .csv, .txt, .pr or .bin file)";
            return std::nullopt;
        }
        info.kind = *kind;
        info.fileName = baseName(path);
        // A foreign name holds no save time, so the file's modification time stands in, in whole
        // seconds. The operation stays empty.
        info.timeMs = int64_t(st.st_mtime) * 1000;
        info.time = stampOf(info.timeMs).shown;
    }
    info.path = path;
    // The last folder of the path: ".../00-11-22-33-44-55/x.csv" gives "00-11-22-33-44-55". A bare
    // file name gives ".", which BackupFolderName() cannot produce, so belongsTo() is false for
    // it.
    info.deviceFolder = baseName(folderOf(path));
    summarise(info);
    return info;
}

std::optional<BackupInfo> DeviceBackups::find(const std::string& ip, const std::string& nameOrPath,
                                              std::string* error) const {
    // Any slash makes it a path, taken as it stands or relative to the current folder, without a
    // search of the device folders.
    if (nameOrPath.find('/') != std::string::npos)
        return describe(nameOrPath, error);
    // Refused early because "." and ".." exist everywhere and would otherwise pass the access()
    // test at the end.
    if (nameOrPath.empty() || nameOrPath == "." || nameOrPath == "..") {
        if (error)
            *error = "no backup named \"" + nameOrPath + "\"";
        return std::nullopt;
    }
    // A name of ours: the device's folders first, then every other device's (a restore then
    // refuses it unless forced).
    std::vector<std::string> folders = deviceFolderNames(ip);
    if (DIR* dir = ::opendir(m_root.c_str())) {
        std::vector<std::string> others;
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            // The device's own folders are already in the list. Entries that are not folders may
            // get in too, but the lstat() of a path below them simply fails.
            if (name != "." && name != ".." && std::find(folders.begin(), folders.end(), name) == folders.end())
                others.push_back(name);
        }
        ::closedir(dir);
        std::sort(others.begin(), others.end());
        folders.insert(folders.end(), others.begin(), others.end());
    }
    // The first match wins, so the device's own copy goes before a file of the same name in
    // another device's folder.
    for (const std::string& folder : folders) {
        const std::string path = m_root + "/" + folder + "/" + nameOrPath;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return describe(path, error);
    }
    // Last resort: a bare name of something in the current folder. Backups under the root
    // therefore take precedence over it.
    if (::access(nameOrPath.c_str(), F_OK) == 0)
        return describe(nameOrPath, error);
    if (error)
        *error = "no backup named " + nameOrPath + " in " + m_root + "/" + deviceFolderName(ip) +
                 (deviceFolderNames(ip).size() > 1 ? " or " + m_root + "/" + BackupFolderName(ip) : std::string()) +
                 " (orvanectl backup list " + ip + " lists them)";
    return std::nullopt;
}

bool DeviceBackups::belongsTo(const BackupInfo& backup, const std::string& ip) const {
    // Asks for the names afresh, so a backup under the address still belongs to the device after
    // its MAC has become known.
    const std::vector<std::string> names = deviceFolderNames(ip);
    return std::find(names.begin(), names.end(), backup.deviceFolder) != names.end();
}

}  // namespace orvane
