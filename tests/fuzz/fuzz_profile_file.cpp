// The profile-record file reader on any bytes: a file of whole records reads back to the same
// bytes when written again, but for the texts' terminators; anything else is refused without a
// profile.
#include "core/profiles/Profiles.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvane;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<Profile> profiles;
    const FileResult r = ParseProfileFile(bytes, "fuzz.pr", profiles);
    if (!r.ok()) {
        if (!profiles.empty() || size % PROFILE_RECORD_SIZE == 0)
            std::abort();
        return 0;
    }
    if (profiles.size() * PROFILE_RECORD_SIZE != size)
        std::abort();
    // Written again, a record differs from the file at most in its terminator positions.
    const std::string again = FormatProfileFile(profiles);
    if (again.size() != size)
        std::abort();
    const size_t terminators[] = {15, 215, 276, 359, 375, 407, 439};
    for (size_t i = 0; i < size; ++i)
        if (again[i] != bytes[i]) {
            bool allowed = false;
            for (size_t t : terminators)
                allowed |= i % PROFILE_RECORD_SIZE == t || (i % PROFILE_RECORD_SIZE < t && again[i] == 0);
            if (!allowed)
                std::abort();
        }
    for (const Profile& p : profiles)
        if (p.name.size() > 15 || p.url.size() > 191)
            std::abort();
    ProfileWritePlan plan = PrepareProfilesWrite({}, profiles);
    if (plan.writable() && plan.profiles.size() != profiles.size())
        std::abort();
    return 0;
}
