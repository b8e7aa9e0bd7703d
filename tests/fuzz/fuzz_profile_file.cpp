// The profile-record file reader on any bytes: a file of whole records reads back to the same
// bytes when written again; anything else is refused without a profile.
#include "core/profiles/Profiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvane;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ProfileRecord> profiles;
    const FileResult r = ParseProfileFile(bytes, "fuzz.pr", profiles);
    if (!r.ok()) {
        if (!profiles.empty() || size % PROFILE_RECORD_SIZE == 0)
            std::abort();
        return 0;
    }
    if (profiles.size() * PROFILE_RECORD_SIZE != size || FormatProfileFile(profiles) != bytes)
        std::abort();
    for (const ProfileRecord& p : profiles)
        if (p.name().size() > 15 || p.url().size() > 191)
            std::abort();
    ProfileWritePlan plan = PrepareProfilesWrite({}, profiles);
    if (plan.writable() && plan.profiles.size() != profiles.size())
        std::abort();
    return 0;
}
