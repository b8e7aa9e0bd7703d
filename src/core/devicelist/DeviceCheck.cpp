#include "core/devicelist/DeviceCheck.h"

#include "core/IPAddress.h"
#include "core/DeviceProblem.h"
#include "devxfer.h"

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

int CheckDevice(const std::string& ip) {
    int productId = 0;
    // A text that is no strict address is never handed to the transfer library, which would
    // read "1.2.3" as another device's address: it does not answer.
    const bool answered = IsIPText(ip) && GetProductID(ip.c_str(), &productId) == 1;
    NoteTransferOutcome();
    if (!answered)
        return CHECK_DEVICE_NO_ANSWER;
    return productId == PRODUCT_ID_SUPPORTED ? CHECK_DEVICE_SUPPORTED : CHECK_DEVICE_OTHER_PRODUCT;
}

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
