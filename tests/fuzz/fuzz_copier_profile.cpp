// The profile loader on arbitrary bytes: decoding and the checksum test, and then whatever the
// values inside may be (a device's profile is taken as it arrives), the adjustment, its matrix
// code, its curves and the preview built from them.
#include "core/colour/ColourSpaceAdjust.h"
#include "core/colour/CopierProfile.h"

#include <cstdint>
#include <cstdlib>

using namespace orvane::colour;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ProfileKey key = DefaultProfileKey();
    const ProfileFile file = ReadCopierProfileBytes(data, size, key);
    if ((file.status == ProfileFileStatus::Ok) != (file.decoded && CopierProfileChecksumHolds(file.image)))
        std::abort();
    if (size < COPIER_PROFILE_SIZE && file.status == ProfileFileStatus::Ok)
        std::abort();
    if (file.status == ProfileFileStatus::Ok &&
        EncodeCopierProfile(file.image, key).bytes() != std::vector<uint8_t>(data, data + COPIER_PROFILE_SIZE))
        std::abort();

    // The first bytes as the values of a profile from a device (any 16-bit numbers at all).
    CopierProfileImage raw(std::vector<uint8_t>(data, data + std::min(size, COPIER_PROFILE_SIZE)));
    const AdjustmentValues values = raw.values();
    for (int space : {COLOR_SPACE_RGB, COLOR_SPACE_CMYK}) {
        ColourSpaceAdjustment adj(space, values, values);
        adj.setLockChecked(true);
        adj.arrowKey(+1, 0);
        adj.sliderMoved(0, values[0]);
        adj.sliderReleased(0);
        const AdjustmentResult r = adj.accept();
        raw.setValues(r.current);
        raw.setMatrixCode(r.matrixCode);
        raw.setCurves(r.curves);
        for (int row = 0; row < SLIDER_ROWS; ++row)
            if (adj.sliderPosition(row) < ADJUSTMENT_MIN || adj.sliderPosition(row) > ADJUSTMENT_MAX)
                std::abort();
    }
    SealCopierProfile(raw);
    if (!CopierProfileChecksumHolds(raw))
        std::abort();
    return 0;
}
