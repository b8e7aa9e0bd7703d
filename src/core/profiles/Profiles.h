// Scan-to profiles: the 440-byte records a device keeps (at most 40), the profile-record
// file they are exported to and imported from, and the rules of a write-back: no name twice,
// at most 40, sorted by name.
#pragma once

#include "core/BookFiles.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

constexpr size_t PROFILE_RECORD_SIZE = 440;
constexpr size_t PROFILE_MAX_COUNT = 40;

// String numbers of the profile messages.
constexpr unsigned MSG_PROFILE_NAME_EXISTS = 61584;  // "Profile Name "%s" already exists, please rename it."
constexpr unsigned MSG_PROFILE_LIMIT = 61585;        // shown for more than 40 profiles
constexpr unsigned MSG_PROFILE_FILTER = 61853;       // "Profile Records(*.pr)"

// One profile, every byte of its record kept: the name (16 bytes at 0), the protocol index
// (32 bits at 16), a 32-bit value at 20, the target URL (192 bytes at 24) and five texts
// the device defines. The two integers are held in network order, as on the wire.
struct ProfileRecord {
    std::array<uint8_t, PROFILE_RECORD_SIZE> bytes{};

    // The name as the device keeps it: at most 15 bytes, up to the first 0.
    std::string name() const;
    uint32_t protocol() const;
    // The target URL: at most 191 bytes, up to the first 0.
    std::string url() const;

    void setName(const std::string& name);
    void setProtocol(uint32_t index);
    void setUrl(const std::string& url);

    bool operator==(const ProfileRecord& o) const { return bytes == o.bytes; }
};

// "FTP", "HTTP", "CIFS", and an empty text for any other index.
std::string ProfileProtocolName(uint32_t index);

// The profile-record file: the records one after the other, integers little-endian.
std::string FormatProfileFile(const std::vector<ProfileRecord>& profiles);
// 61544 when the file cannot be created; an existing file is replaced only once the new one is
// complete.
FileResult WriteProfileFile(const std::vector<ProfileRecord>& profiles, const std::string& path);
// 61504 when the size is not a multiple of 440 (0 bytes: no profiles).
FileResult ParseProfileFile(const std::string& bytes, const std::string& path, std::vector<ProfileRecord>& profiles);
// 61503 when the file cannot be opened.
FileResult ReadProfileFile(const std::string& path, std::vector<ProfileRecord>& profiles);

// The first name that two profiles share (letter case counts), pairs taken in order.
std::optional<std::string> FindDuplicateProfileName(const std::vector<ProfileRecord>& profiles);

// Orders the profiles by name, compared after single-byte letters are turned to upper case.
void SortProfilesByName(std::vector<ProfileRecord>& profiles);

// What writing the target's profiles together with chosen ones does: the list that would be
// sent, or why nothing is sent.
struct ProfileWritePlan {
    std::vector<ProfileRecord> profiles;    // the target's and the chosen ones, sorted, when writable
    size_t targetCount = 0;
    size_t added = 0;
    std::optional<std::string> duplicateName;  // 61584
    bool tooMany = false;                      // 61585
    bool writable() const { return !duplicateName && !tooMany; }
};

// The target's profiles followed by the chosen ones: the duplicate test, the limit and the sort.
ProfileWritePlan PrepareProfilesWrite(const std::vector<ProfileRecord>& target, const std::vector<ProfileRecord>& chosen);

}  // namespace orvane
