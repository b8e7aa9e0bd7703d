#include "core/devicelist/DeviceCalls.h"

#include "core/IPAddress.h"
#include "core/DeviceProblem.h"

#include "core/devicelist/DeviceCheck.h"
#include "core/devicelist/ViewRules.h"
#include "devxfer.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

namespace orvane {

namespace {

// The transfer library reads an address as the C library does ("1.2.3" as 1.2.0.3): a text
// that is no strict address (a list written elsewhere may hold one) is never asked.
bool devxferRemoteStatus(const std::string& ip, int& status) {
    char text[260] = {};
    status = 0;
    const bool answered = IsIPText(ip) && GetRemoteStatus(ip.c_str(), &status, text) == 1;
    NoteTransferOutcome();
    return answered;
}

bool devxferDeviceInfo(const std::string& ip, std::string& mac, std::string& name) {
    int first = 0, second = 0;
    char macText[260] = {}, deviceName[260] = {};
    const bool answered = IsIPText(ip) && GetDeviceInfo(ip.c_str(), &first, &second, macText, deviceName) == 1;
    NoteTransferOutcome();
    if (!answered)
        return false;
    mac.assign(macText, strnlen(macText, sizeof macText));
    name.assign(deviceName, strnlen(deviceName, sizeof deviceName));
    return true;
}

}  // namespace

// The management session's quiet read joins here; the start-up poll shows a device it
// cannot read as off-line meanwhile.
bool ReadDeviceInfoQuietlyThroughSession(const std::string& ip, int checkResult, std::vector<uint8_t>& record);

DeviceCalls DefaultDeviceCalls() {
    DeviceCalls calls;
    calls.checkDevice = [](const std::string& ip) { return CheckDevice(ip); };
    calls.getRemoteStatus = devxferRemoteStatus;
    calls.getDeviceInfo = devxferDeviceInfo;
    calls.readDeviceInfoQuietly = ReadDeviceInfoQuietlyThroughSession;
    return calls;
}

// Six pairs of digits and five spaces make 17 characters, and the terminator fills the 18th.
std::string FormatMacBytes(const uint8_t* six) {
    char text[18];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X %02X %02X", six[0], six[1], six[2], six[3], six[4], six[5]);
    return text;
}

// The size test comes first because the MAC bytes lie at 298 to 303. A name that fills its field
// has no terminator and gives all 16 characters.
bool DeviceInfoNameAndMac(const std::vector<uint8_t>& record, std::string& name, std::string& mac) {
    if (record.size() < DEVICE_INFO_RECORD_SIZE)
        return false;
    const char* field = reinterpret_cast<const char*>(record.data() + DEVICE_INFO_NAME_OFFSET);
    name.assign(field, strnlen(field, DEVICE_INFO_NAME_WIDTH));
    mac = FormatMacBytes(record.data() + DEVICE_INFO_MAC_OFFSET);
    return true;
}

StartupPollResult PollAtStartup(const std::string& ip, bool offline, const DeviceCalls& calls,
                                const StringTable& table) {
    StartupPollResult r;
    r.image = IMAGE_OFFLINE;
    if (offline)
        return r;
    int check = calls.checkDevice(ip);
    // Only "no answer" ends the poll here; a result of 1, another product, is passed on to the
    // quiet read.
    if (check == CHECK_DEVICE_NO_ANSWER)
        return r;
    std::vector<uint8_t> record;
    std::string name, mac;
    if (!calls.readDeviceInfoQuietly(ip, check, record) || !DeviceInfoNameAndMac(record, name, mac))
        return r;
    r.image = IMAGE_ONLINE;
    r.answered = true;
    r.name = SubstituteDeviceName(name, table);
    r.mac = mac;
    return r;
}

DeviceProbe ProbeDevice(const std::string& ip, const DeviceCalls& calls, ProbeSteps steps) {
    DeviceProbe p;
    // Each call leaves its own outcome (a call put in by a test may leave none): what came
    // before is no reason for this one.
    auto ended = [&p](bool answered) {
        if (answered)
            return false;
        const DeviceCallOutcome why = LastDeviceCallOutcome();
        if (why.problem == DeviceProblem::None || why.problem == DeviceProblem::Refused)
            return false;
        p.problem = why;
        return true;
    };
    SetLastDeviceCallOutcome({});
    p.check = calls.checkDevice(ip);
    if (p.check == CHECK_DEVICE_NO_ANSWER) {
        p.problem = LastDeviceCallOutcome();
        if (p.problem.problem == DeviceProblem::None)
            p.problem.problem = DeviceProblem::CannotConnect;
        return p;
    }
    if (steps.info) {
        SetLastDeviceCallOutcome({});
        p.infoAnswered = calls.getDeviceInfo(ip, p.mac, p.name);
        if (!p.infoAnswered) {
            p.mac.clear();
            p.name.clear();
        }
        if (ended(p.infoAnswered) || (steps.statusAfterInfo && !p.infoAnswered))
            return p;
    }
    SetLastDeviceCallOutcome({});
    p.statusAnswered = calls.getRemoteStatus(ip, p.status);
    if (!p.statusAnswered)
        p.status = 0;
    ended(p.statusAnswered);
    return p;
}

OnlineResult BringOnline(const std::string& ip, const DeviceCalls& calls) {
    OnlineResult r;
    std::string mac, name;
    if (calls.checkDevice(ip) == CHECK_DEVICE_NO_ANSWER || !calls.getDeviceInfo(ip, mac, name))
        return r;
    r.image = IMAGE_ONLINE;
    r.answered = true;
    r.name = name;
    r.mac = mac;
    return r;
}

ExplicitRefreshResult RefreshDeviceNow(const std::string& ip, const DeviceCalls& calls, const StringTable& table) {
    ExplicitRefreshResult r;
    const DeviceProbe p = ProbeDevice(ip, calls, {true, true});
    if (!p.infoAnswered)
        return r;
    r.image = IMAGE_ONLINE;
    r.answered = true;
    r.name = SubstituteDeviceName(p.name, table);
    r.mac = p.mac;
    if (p.statusAnswered)
        r.statusText = StatusStateText(p.status, table).value_or(std::string());
    return r;
}

DeviceTurnDeadline::DeviceTurnDeadline(int timeoutMs)
    : m_before(GetCallDeadlineLeft()), m_bounded(timeoutMs > 0), m_start(std::chrono::steady_clock::now()) {
    if (m_bounded && (m_before < 0 || timeoutMs < m_before))
        SetCallDeadline(timeoutMs);
}

DeviceTurnDeadline::~DeviceTurnDeadline() {
    if (!m_bounded)
        return;
    if (m_before < 0) {
        SetCallDeadline(0);
        return;
    }
    // What was left of the earlier deadline then, less the time this turn took (at least a
    // millisecond: a deadline that has passed stays passed).
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
    const long long left = static_cast<long long>(m_before) - took.count();
    SetCallDeadline(left > 0 ? static_cast<int>(left) : 1);
}

bool DeviceTurnDeadline::Expired() const { return m_bounded && GetCallDeadlineLeft() == 0; }

// Work may run on several threads at once and in no fixed order, so it must not rely on earlier
// indexes being finished.
void RunSideBySide(size_t count, unsigned askers, const std::function<void(size_t)>& work) {
    if (askers <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<size_t> next{0};
    auto ask = [&] {
        // The atomic increment hands each index to one thread, and a slow device holds up only the
        // thread that took it.
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    // The calling thread is one of the askers: 8 askers for 3 items give 3 threads, of which 2 are
    // started here.
    const size_t threads = askers < count ? askers : count;
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back(ask);
    ask();
    // The threads use next and work by reference, so they must be joined before this function
    // returns.
    for (std::thread& t : pool)
        t.join();
}

}  // namespace orvane
