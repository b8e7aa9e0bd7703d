// Each device's off-line choice, kept beside the device list. The list file holds 1 in the
// place of every device's off-line flag, so that a list read by another installation starts
// with every device off-line; the choice itself lives in the settings both programs share,
// written by each of them whenever it writes the list (empty when no device is off-line) and
// applied whenever it loads the list. A list for which it was never written keeps the flags of
// its file.
#pragma once

#include "core/Services.h"
#include "core/devicelist/Corvid.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

constexpr const char* REG_KEY_FLEET = "Software\\Karst\\Orvane\\Fleet";
constexpr const char* REG_VALUE_OFFLINE_DEVICES = "OfflineDevices";  // addresses separated by blanks

// The addresses set off-line, as other programs may have written them meanwhile (the store is
// synced first); nothing when the setting was never written.
std::optional<std::set<std::string>> ReadOfflineChoices(SettingsStore& settings);

// Each record off-line (1) when its address is among the choices, on-line (0) otherwise;
// without choices the records keep the flags they have.
void ApplyOfflineChoices(const std::vector<CorvidPtr>& records, const std::optional<std::set<std::string>>& choices);

// The addresses of the records that are off-line, in list order, separated by blanks; empty
// when none is.
std::string OfflineChoicesText(const std::vector<CorvidPtr>& records);

// Writes the records' choices and syncs the store; false when the settings cannot be written.
bool WriteOfflineChoices(SettingsStore& settings, const std::vector<CorvidPtr>& records);

}  // namespace orvane
