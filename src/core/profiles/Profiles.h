// Scan-to profiles: the 440-byte records a device keeps (at most 40), the profile-record
// file they are exported to and imported from, and the rules of a write-back: no name twice,
// at most 40, sorted by name. A profile is the session's decoded profile record, which
// carries every byte of the record.
#pragma once

#include "core/BookFiles.h"
#include "core/session/SessionFields.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

constexpr size_t PROFILE_RECORD_SIZE = ProfileRecord::kSize;  // 440
constexpr size_t PROFILE_MAX_COUNT = SESSION_MAX_PROFILES;    // 40

// String numbers of the profile messages.
constexpr unsigned MSG_PROFILE_NAME_EXISTS = 61584;  // "Profile Name "%s" already exists, please rename it."
constexpr unsigned MSG_PROFILE_LIMIT = 61585;        // shown for more than 40 profiles
constexpr unsigned MSG_PROFILE_FILTER = 61853;       // "Profile Records(*.pr)"

// "FTP", "HTTP", "CIFS", and an empty text for any other index.
std::string ProfileProtocolName(uint32_t index);

// One record of the profile-record file (the record's layout, its two integers little-endian)
// and back: every byte that no field names travels unchanged.
Profile ProfileFromFileRecord(const uint8_t* record);
void ProfileToFileRecord(const Profile& profile, uint8_t* record);

// The profile-record file: the records one after the other.
std::string FormatProfileFile(const std::vector<Profile>& profiles);
// 61544 when the file cannot be created; an existing file is replaced only once the new one is
// complete.
FileResult WriteProfileFile(const std::vector<Profile>& profiles, const std::string& path);
// 61504 when the size is not a multiple of 440 (0 bytes: no profiles).
FileResult ParseProfileFile(const std::string& bytes, const std::string& path, std::vector<Profile>& profiles);
// 61503 when the file cannot be opened.
FileResult ReadProfileFile(const std::string& path, std::vector<Profile>& profiles);

// The first name that two profiles share (letter case counts), pairs taken in order.
std::optional<std::string> FindDuplicateProfileName(const std::vector<Profile>& profiles);

// Orders the profiles by name, compared after single-byte letters are turned to upper case.
void SortProfilesByName(std::vector<Profile>& profiles);

// What writing the target's profiles together with chosen ones does: the list that would be
// sent, or why nothing is sent.
struct ProfileWritePlan {
    std::vector<Profile> profiles;    // the target's and the chosen ones, sorted, when writable
    size_t targetCount = 0;
    size_t added = 0;
    std::optional<std::string> duplicateName;  // 61584
    bool tooMany = false;                      // 61585
    bool writable() const { return !duplicateName && !tooMany; }
};

// The target's profiles followed by the chosen ones: the duplicate test, the limit and the sort.
ProfileWritePlan PrepareProfilesWrite(const std::vector<Profile>& target, const std::vector<Profile>& chosen);

}  // namespace orvane
