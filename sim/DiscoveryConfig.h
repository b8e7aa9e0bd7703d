// The "discovery" object of a device in a fleet description (docs/mfpsim.md).
#pragma once

#include "mfpsim/DiscoveryState.h"

#include <nlohmann/json.hpp>

#include <cstddef>

namespace mfpsim {

// Throws std::runtime_error naming the device index and the key on a bad value.
DiscoveryState readDiscoveryConfig(const nlohmann::json& j, size_t deviceIndex);

}  // namespace mfpsim
