#include "core/devicelist/DeviceCheck.h"

namespace orvane {

namespace {

constexpr int kStatusMask = 0xF7;
constexpr uint32_t kNameReported = 61858;
constexpr uint32_t kNameShown = 61857;

const StatusTextEntry* findStatus(int code) {
    for (const StatusTextEntry& e : g_statusText)
        if (e.code == code)
            return &e;
    return nullptr;
}

}  // namespace

std::optional<std::string> StatusStateText(int status, const StringTable& table) {
    const StatusTextEntry* e = findStatus(status & kStatusMask);
    if (!e)
        return std::nullopt;
    return table.text(e->stringId);
}

std::string SubstituteDeviceName(const std::string& name, const StringTable& table) {
    return name == table.text(kNameReported) ? table.text(kNameShown) : name;
}

}  // namespace orvane
