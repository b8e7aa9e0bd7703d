// The operating-status texts of the refresh and the substitution applied to device names as
// they arrive; the product check run before talking to a device is core/session/ProductCheck.h.
#pragma once

#include "core/Services.h"
#include "core/session/ProductCheck.h"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// One entry of the operating-status table: the status word a device reports and the
// string that names it. The position of an entry is its index in g_statusText.
struct StatusTextEntry {
    int code;
    uint32_t stringId;
};

constexpr StatusTextEntry g_statusText[] = {
    {0, 61525},    // Idle
    {1, 61526},    // Copying
    {2, 61527},    // Sending e-mail
    {4, 61528},    // Filing
    {16, 61529},   // Printing
    {32, 61530},   // Scanning
    {64, 61859},   // FAX_SEND
    {128, 61860},  // FAX_RECV
};

// The state a status word names, the one mapping of every front end (the desktop's timer pass
// and explicit refresh, orvanectl status, status --watch and the exporter): the word with the
// value 8 and every bit above the low byte cleared (AND 0xF7), then looked up, so 9 is
// "Copying" and 24 "Printing" wherever they are shown. Nothing when the code is not in the
// table: a pass then keeps the text shown before, a single ask shows empty text.
std::optional<std::string> StatusStateText(int status, const StringTable& table);

// The name to keep for a name reported by a device: string 61858 stands for string 61857.
std::string SubstituteDeviceName(const std::string& name, const StringTable& table);

}  // namespace orvane
