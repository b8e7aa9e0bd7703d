/*
 * Carries the off-line flags between the records and one blank-separated text in the settings.
 * Loading runs ReadOfflineChoices and then ApplyOfflineChoices; saving goes through
 * WriteOfflineChoices.
 */
#include "core/devicelist/OfflineChoices.h"

#include <sstream>

namespace orvane {

std::optional<std::set<std::string>> ReadOfflineChoices(SettingsStore& settings) {
    settings.sync();
    const std::optional<std::string> text = settings.readText(REG_KEY_FLEET, REG_VALUE_OFFLINE_DEVICES);
    // A missing value differs from an empty one: the empty text yields an empty set, which puts
    // every record on-line.
    if (!text)
        return std::nullopt;
    std::set<std::string> out;
    std::istringstream in(*text);
    for (std::string ip; in >> ip;)
        out.insert(ip);
    return out;
}

void ApplyOfflineChoices(const std::vector<CorvidPtr>& records, const std::optional<std::set<std::string>>& choices) {
    if (!choices)
        return;
    for (const CorvidPtr& r : records)
        r->SetOffline(choices->count(r->GetIPAddress()) ? 1 : 0);
}

std::string OfflineChoicesText(const std::vector<CorvidPtr>& records) {
    std::string out;
    // Records that share an address put it in the text once.
    std::set<std::string> seen;
    for (const CorvidPtr& r : records)
        if (r->GetOffline() != 0 && seen.insert(r->GetIPAddress()).second)
            out += (out.empty() ? "" : " ") + r->GetIPAddress();
    return out;
}

bool WriteOfflineChoices(SettingsStore& settings, const std::vector<CorvidPtr>& records) {
    const bool written = settings.writeText(REG_KEY_FLEET, REG_VALUE_OFFLINE_DEVICES, OfflineChoicesText(records));
    // sync() stands first so that it runs even when the write failed.
    return settings.sync() && written;
}

}  // namespace orvane
