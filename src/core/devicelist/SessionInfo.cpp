// The quiet device-information read of the start-up poll, through the management session.
#include "core/devicelist/DeviceCalls.h"

namespace orvane {

bool ReadDeviceInfoQuietlyThroughSession(const std::string& ip, int checkResult, std::vector<uint8_t>& record) {
    (void)ip;
    (void)checkResult;
    record.clear();
    return false;
}

}  // namespace orvane
