// The device calls the desktop program makes for its list (product check, status, device
// information, the quiet device-information session), as one set of functions: production
// uses devxfer and the session runner, tests and benchmarks put their own in. Every call
// blocks for its exchange and may be made from several threads at once.
#pragma once

#include "core/DeviceProblem.h"
#include "core/Services.h"
#include "core/devicelist/DeviceCheck.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

class CCorvid;

struct DeviceCalls {
    // CheckDevice: 0 supported, 1 another product, 2 no answer.
    std::function<int(const std::string& ip)> checkDevice;
    // GetRemoteStatus: true with the status word when the device answered.
    std::function<bool(const std::string& ip, int& status)> getRemoteStatus;
    // GetDeviceInfo: true with the MAC text and the name when the device answered.
    std::function<bool(const std::string& ip, std::string& mac, std::string& name)> getDeviceInfo;
    // ReadDeviceInfoQuietly: the 884-byte device information record through the management
    // session (operation 0, quiet, the product check's result passed in); false when the
    // session did not complete.
    std::function<bool(const std::string& ip, int checkResult, std::vector<uint8_t>& record)> readDeviceInfoQuietly;
};

// devxfer's calls and the management session.
DeviceCalls DefaultDeviceCalls();

// ---- the steps of the commands, without a widget --------------------------------------------------

constexpr size_t DEVICE_INFO_RECORD_SIZE = 884;
constexpr size_t DEVICE_INFO_NAME_OFFSET = 4;
constexpr size_t DEVICE_INFO_NAME_WIDTH = 16;
constexpr size_t DEVICE_INFO_MAC_OFFSET = 298;

// "%02X %02X %02X %02X %02X %02X" of six bytes.
std::string FormatMacBytes(const uint8_t* six);

// The name (text at offset 4, up to its terminator within the field) and MAC text (bytes
// 298-303) of a device information record; false when the record is shorter than 884 bytes.
bool DeviceInfoNameAndMac(const std::vector<uint8_t>& record, std::string& name, std::string& mac);

// One device asked as every front end asks it: the product check; unless the device does not
// answer it, the device information (when `info` is set) and then the status word. A device that
// cannot be reached, stopped answering or broke the connection off is asked nothing more and
// `problem` says which; a query the device only refuses is a missing answer, and the next is
// still asked (unless `statusAfterInfo` is set: then the status word only after the information
// came, as the explicit refresh has it). The refresh, `status`, `status --watch` and the exporter
// all ask through this; each device's turn is bounded by the caller (DeviceTurnDeadline).
struct ProbeSteps {
    bool info = true;
    bool statusAfterInfo = false;
};
struct DeviceProbe {
    int check = CHECK_DEVICE_NO_ANSWER;
    bool infoAnswered = false;
    std::string name, mac;  // the device information as it came (no name substitution)
    bool statusAnswered = false;
    int status = 0;
    // Why the answers stopped (None when every step asked was answered or only refused). A
    // device that did not answer the product check is CannotConnect at least.
    DeviceCallOutcome problem;
};
DeviceProbe ProbeDevice(const std::string& ip, const DeviceCalls& calls, ProbeSteps steps = {});

// The start-up poll of one record: off-line -> image 4; otherwise the product check and,
// unless it gives "no answer", the quiet device-information read; image 1 with the name
// (after the name substitution) and MAC on success, image 4 otherwise.
struct StartupPollResult {
    int image = 4;
    bool answered = false;
    std::string name, mac;
};
StartupPollResult PollAtStartup(const std::string& ip, bool offline, const DeviceCalls& calls,
                                const StringTable& table);

// The explicit refresh of one on-line record: image 3 and empty text unless the product
// check answers and the device information arrives; then image 1, the name (after the name
// substitution) and MAC, and the state of the status word (StatusStateText; empty for a code
// without one).
struct ExplicitRefreshResult {
    int image = 3;
    bool answered = false;
    std::string name, mac, statusText;
};
ExplicitRefreshResult RefreshDeviceNow(const std::string& ip, const DeviceCalls& calls, const StringTable& table);

// On-line for one record: image 3 unless the product check answers and the device
// information arrives; then image 1 with the name (no name substitution) and MAC.
struct OnlineResult {
    int image = 3;
    bool answered = false;
    std::string name, mac;
};
OnlineResult BringOnline(const std::string& ip, const DeviceCalls& calls);

// Bounds one device's turn: while it lives, every device call of the calling thread (its
// connects and its waits, through the transfer library's thread deadline, which the
// management session keeps too) ends by `timeoutMs` from its construction, so an asker comes
// back at the bound however the device behaves. A deadline the thread had already stays when
// it is sooner, and comes back at the end. 0 or less: no bound.
class DeviceTurnDeadline {
public:
    explicit DeviceTurnDeadline(int timeoutMs);
    ~DeviceTurnDeadline();
    DeviceTurnDeadline(const DeviceTurnDeadline&) = delete;
    DeviceTurnDeadline& operator=(const DeviceTurnDeadline&) = delete;
    // Whether the bound has passed.
    bool Expired() const;

private:
    int m_before;  // the thread's deadline before, in milliseconds left then; -1: none
    bool m_bounded;
    std::chrono::steady_clock::time_point m_start;
};

// Runs work(0) to work(count - 1) on up to `askers` threads (1: one after the other on the
// calling thread) and returns when every call has returned.
void RunSideBySide(size_t count, unsigned askers, const std::function<void(size_t)>& work);

}  // namespace orvane
