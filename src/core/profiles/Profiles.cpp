#include "core/profiles/Profiles.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orvane {

namespace {

constexpr size_t kNameAt = 0, kNameWidth = 16;
constexpr size_t kProtocolAt = 16, kValueAt = 20;
constexpr size_t kUrlAt = 24, kUrlWidth = 192;

std::string text(const std::array<uint8_t, PROFILE_RECORD_SIZE>& b, size_t at, size_t width) {
    // The last byte of the field is its terminator: the text is what comes before it.
    const uint8_t* begin = b.data() + at;
    const uint8_t* end = std::find(begin, begin + width - 1, uint8_t(0));
    return std::string(begin, end);
}

void setText(std::array<uint8_t, PROFILE_RECORD_SIZE>& b, size_t at, size_t width, const std::string& value) {
    std::fill(b.begin() + std::ptrdiff_t(at), b.begin() + std::ptrdiff_t(at + width), uint8_t(0));
    std::memcpy(b.data() + at, value.data(), std::min(value.size(), width - 1));
}

uint32_t bigEndian(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Reverses the four bytes of each integer: network order to little-endian and back.
void swapIntegers(uint8_t* record) {
    for (size_t at : {kProtocolAt, kValueAt}) {
        std::swap(record[at], record[at + 3]);
        std::swap(record[at + 1], record[at + 2]);
    }
}

}  // namespace

std::string ProfileRecord::name() const { return text(bytes, kNameAt, kNameWidth); }
uint32_t ProfileRecord::protocol() const { return bigEndian(bytes.data() + kProtocolAt); }
std::string ProfileRecord::url() const { return text(bytes, kUrlAt, kUrlWidth); }

void ProfileRecord::setName(const std::string& value) { setText(bytes, kNameAt, kNameWidth, value); }
void ProfileRecord::setUrl(const std::string& value) { setText(bytes, kUrlAt, kUrlWidth, value); }
void ProfileRecord::setProtocol(uint32_t index) {
    for (int i = 0; i < 4; ++i)
        bytes[kProtocolAt + size_t(i)] = uint8_t(index >> (24 - 8 * i));
}

std::string ProfileProtocolName(uint32_t index) {
    static const char* const names[] = {"FTP", "HTTP", "CIFS"};
    return index < 3 ? names[index] : "";
}

std::string FormatProfileFile(const std::vector<ProfileRecord>& profiles) {
    std::string out;
    out.reserve(profiles.size() * PROFILE_RECORD_SIZE);
    for (const ProfileRecord& p : profiles) {
        std::array<uint8_t, PROFILE_RECORD_SIZE> record = p.bytes;
        swapIntegers(record.data());
        out.append(reinterpret_cast<const char*>(record.data()), record.size());
    }
    return out;
}

FileResult WriteProfileFile(const std::vector<ProfileRecord>& profiles, const std::string& path) {
    if (!ReplaceFileContents(path, FormatProfileFile(profiles)))
        return FileResult::failure(MSG_CANT_CREATE_FILE, path, false);
    return FileResult::success();
}

FileResult ParseProfileFile(const std::string& bytes, const std::string& path, std::vector<ProfileRecord>& profiles) {
    profiles.clear();
    if (bytes.size() % PROFILE_RECORD_SIZE != 0)
        return FileResult::failure(MSG_FILE_FORMAT_INCORRECT, path, false);
    profiles.resize(bytes.size() / PROFILE_RECORD_SIZE);
    for (size_t i = 0; i < profiles.size(); ++i) {
        std::memcpy(profiles[i].bytes.data(), bytes.data() + i * PROFILE_RECORD_SIZE, PROFILE_RECORD_SIZE);
        swapIntegers(profiles[i].bytes.data());
    }
    return FileResult::success();
}

FileResult ReadProfileFile(const std::string& path, std::vector<ProfileRecord>& profiles) {
    profiles.clear();
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return FileResult::failure(MSG_ERROR_OPENING_FILE, path);
    return ParseProfileFile(bytes, path, profiles);
}

std::optional<std::string> FindDuplicateProfileName(const std::vector<ProfileRecord>& profiles) {
    std::vector<std::string> names;
    names.reserve(profiles.size());
    for (const ProfileRecord& p : profiles)
        names.push_back(p.name());
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = i + 1; j < names.size(); ++j)
            if (names[i] == names[j])
                return names[i];
    return std::nullopt;
}

void SortProfilesByName(std::vector<ProfileRecord>& profiles) {
    // For each place, every later profile whose name sorts before the one now there is
    // swapped into it.
    for (size_t i = 0; i + 1 < profiles.size(); ++i)
        for (size_t j = i + 1; j < profiles.size(); ++j)
            if (CompareUpperCase(profiles[j].name(), profiles[i].name()) < 0)
                std::swap(profiles[i], profiles[j]);
}

ProfileWritePlan PrepareProfilesWrite(const std::vector<ProfileRecord>& target,
                                      const std::vector<ProfileRecord>& chosen) {
    ProfileWritePlan plan;
    plan.targetCount = target.size();
    plan.added = chosen.size();
    plan.profiles = target;
    plan.profiles.insert(plan.profiles.end(), chosen.begin(), chosen.end());
    plan.duplicateName = FindDuplicateProfileName(plan.profiles);
    if (!plan.duplicateName)
        plan.tooMany = plan.profiles.size() > PROFILE_MAX_COUNT;
    if (plan.writable())
        SortProfilesByName(plan.profiles);
    return plan;
}

}  // namespace orvane
