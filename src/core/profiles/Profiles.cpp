/*
 * Turns profiles into 440-byte file records and back, and prepares the list a write-back would
 * send. Reading goes from the file's bytes through a size check to one record at a time, writing
 * goes the other way, and both directions share one table of text fields. PrepareProfilesWrite
 * joins two lists, then runs the duplicate search and the sort on the result. Nothing is kept
 * between calls.
 */
#include "core/profiles/Profiles.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orvane {

namespace {

using R = ProfileRecord;

// The bytes before the field's terminator position, up to the first 0.
std::string readText(const uint8_t* record, size_t at, size_t width) {
    const uint8_t* begin = record + at;
    return std::string(begin, std::find(begin, begin + width - 1, uint8_t(0)));
}

// At most width - 1 bytes of the text and a 0 after them; the field's other bytes stay.
void writeText(uint8_t* record, size_t at, size_t width, const std::string& text) {
    const size_t n = std::min(text.size(), width - 1);
    std::memcpy(record + at, text.data(), n);
    record[at + n] = 0;
}

// Built by shifts, so the result does not depend on the host's byte order: 02 00 00 00 reads as 2.
uint32_t readLittleEndian(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void writeLittleEndian(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

struct TextField {
    std::string Profile::*text;
    size_t at, width;
};

// Reading and writing both walk this table, so a text listed here travels both ways, and one left
// out would travel only inside carried.
const TextField kTexts[] = {
    {&Profile::name, R::kName, R::kNameWidth},          {&Profile::url, R::kUrl, R::kUrlWidth},
    {&Profile::text216, R::kText216, R::kText216Width}, {&Profile::text277, R::kText277, R::kText277Width},
    {&Profile::text360, R::kText360, R::kText360Width}, {&Profile::text376, R::kText376, R::kText376Width},
    {&Profile::text408, R::kText408, R::kText408Width},
};

}  // namespace

Profile ProfileFromFileRecord(const uint8_t* record) {
    Profile p;
    std::copy(record, record + R::kSize, p.carried.begin());
    for (const TextField& f : kTexts)
        p.*f.text = readText(record, f.at, f.width);
    p.protocol = readLittleEndian(record + R::kProtocol);
    p.value20 = readLittleEndian(record + R::kValue20);
    return p;
}

void ProfileToFileRecord(const Profile& p, uint8_t* record) {
    // Must come first: the fields are laid over these bytes, and copying carried afterwards would
    // bring back the old texts and integers.
    std::copy(p.carried.begin(), p.carried.end(), record);
    for (const TextField& f : kTexts)
        writeText(record, f.at, f.width, p.*f.text);
    writeLittleEndian(record + R::kProtocol, p.protocol);
    writeLittleEndian(record + R::kValue20, p.value20);
}

std::string ProfileProtocolName(uint32_t index) {
    static const char* const names[] = {"FTP", "HTTP", "CIFS"};
    return index < 3 ? names[index] : "";
}

std::string FormatProfileFile(const std::vector<Profile>& profiles) {
    std::string out(profiles.size() * PROFILE_RECORD_SIZE, '\0');
    for (size_t i = 0; i < profiles.size(); ++i)
        ProfileToFileRecord(profiles[i], reinterpret_cast<uint8_t*>(&out[i * PROFILE_RECORD_SIZE]));
    return out;
}

FileResult WriteProfileFile(const std::vector<Profile>& profiles, const std::string& path) {
    return WriteBookFile(path, FormatProfileFile(profiles));
}

FileResult ParseProfileFile(const std::string& bytes, const std::string& path, std::vector<Profile>& profiles) {
    profiles.clear();
    // 880 bytes give two profiles; 441 bytes fail, with the list already emptied.
    if (bytes.size() % PROFILE_RECORD_SIZE != 0)
        return FileResult::failure(MSG_FILE_FORMAT_INCORRECT, path, false);
    profiles.reserve(bytes.size() / PROFILE_RECORD_SIZE);
    for (size_t at = 0; at < bytes.size(); at += PROFILE_RECORD_SIZE)
        profiles.push_back(ProfileFromFileRecord(reinterpret_cast<const uint8_t*>(bytes.data() + at)));
    return FileResult::success();
}

FileResult ReadProfileFile(const std::string& path, std::vector<Profile>& profiles) {
    profiles.clear();
    return ReadBookFile(path, [&](const std::string& bytes) { return ParseProfileFile(bytes, path, profiles); });
}

std::optional<std::string> FindDuplicateProfileName(const std::vector<Profile>& profiles) {
    // Names A, B, B, A give A: the pair at places 0 and 3 is met before the pair at 1 and 2.
    for (size_t i = 0; i < profiles.size(); ++i)
        for (size_t j = i + 1; j < profiles.size(); ++j)
            if (profiles[i].name == profiles[j].name)
                return profiles[i].name;
    return std::nullopt;
}

// Equal names can change order: b, B, a becomes a, B, b, because the swap sends b to the end. The
// outer bound is i + 1 < size, as size - 1 would wrap on an empty list.
void SortProfilesByName(std::vector<Profile>& profiles) {
    // For each place, every later profile whose name sorts before the one now there is
    // swapped into it.
    for (size_t i = 0; i + 1 < profiles.size(); ++i)
        for (size_t j = i + 1; j < profiles.size(); ++j)
            if (CompareUpperCase(profiles[j].name, profiles[i].name) < 0)
                std::swap(profiles[i], profiles[j]);
}

ProfileWritePlan PrepareProfilesWrite(const std::vector<Profile>& target, const std::vector<Profile>& chosen) {
    ProfileWritePlan plan;
    plan.targetCount = target.size();
    plan.added = chosen.size();
    plan.profiles = target;
    plan.profiles.insert(plan.profiles.end(), chosen.begin(), chosen.end());
    plan.duplicateName = FindDuplicateProfileName(plan.profiles);
    // The limit is tested only on a list without duplicates, so at most one reason is set: 38
    // profiles plus 3 make 41, too many, unless two share a name.
    if (!plan.duplicateName)
        plan.tooMany = plan.profiles.size() > PROFILE_MAX_COUNT;
    // A refused list keeps its joined order, the target's profiles first.
    if (plan.writable())
        SortProfilesByName(plan.profiles);
    return plan;
}

}  // namespace orvane
