// What a device keeps of the uploads it takes: the firmware components by command code, and
// the colour profile, which replaces the table that downloads of command 5 return.
#pragma once

#include "SimDevice.h"

namespace mfpsim {

constexpr int32_t kCmdColourProfile = 5;
constexpr size_t kColourProfileSize = 131072;

// Called with an upload that arrived whole and is about to be answered with status 0.
void keepUpload(SimDevice& device, int32_t command, const std::vector<uint8_t>& data);

}  // namespace mfpsim
