/*
 * Maps the transfer library's outcome of the thread's last call to a DeviceCallOutcome and turns
 * that into the text to show. NoteTransferOutcome has to run on the thread that made the call,
 * before another transfer there replaces the library's state. The text functions use only the
 * outcome passed to them, so they work on a thread other than the one that made the call.
 */
#include "core/DeviceProblem.h"

#include "core/Commands.h"

#include "devxfer.h"

#include <cstdio>

namespace orvane {

namespace {
// One copy for each thread, so device calls running side by side don't overwrite each other's
// outcome; a new thread starts with None.
thread_local DeviceCallOutcome t_last;
}  // namespace

DeviceCallOutcome NoteTransferOutcome() {
    DeviceCallOutcome o;
    switch (GetLastTransferOutcome()) {
    case XFER_OUTCOME_NOT_CONNECTED: o.problem = DeviceProblem::CannotConnect; break;
    case XFER_OUTCOME_REFUSED: o.problem = DeviceProblem::Refused; break;
    case XFER_OUTCOME_NO_REPLY:
        o.problem = DeviceProblem::StoppedAnswering;
        o.waitMs = GetLastTransferWait();
        break;
    case XFER_OUTCOME_CLOSED: o.problem = DeviceProblem::BrokeOff; break;
    // Other outcomes leave None, which is stored too, so a failure noted earlier does not outlive
    // a later call that went through.
    default: break;
    }
    t_last = o;
    return o;
}

DeviceCallOutcome LastDeviceCallOutcome() { return t_last; }

void SetLastDeviceCallOutcome(const DeviceCallOutcome& outcome) { t_last = outcome; }

std::string WaitSecondsText(long long milliseconds) {
    if (milliseconds < 0)
        milliseconds = 0;
    char text[32];
    if (milliseconds % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld", milliseconds / 1000);
    else {
        std::snprintf(text, sizeof text, "%lld.%03lld", milliseconds / 1000, milliseconds % 1000);
        std::string t(text);
        // 250 ms gives "0.250", then "0.25". The remainder is not 0 here, so a digit other than 0
        // ends the loop before the point is reached.
        while (t.back() == '0')
            t.pop_back();
        return t;
    }
    return text;
}

std::string DeviceProblemText(const std::string& ip, const DeviceCallOutcome& outcome, const StringTable& table) {
    switch (outcome.problem) {
    case DeviceProblem::None: break;
    case DeviceProblem::CannotConnect:
    case DeviceProblem::Refused: return ip + ": " + table.text(IDS_CANNOT_CONNECT);
    case DeviceProblem::StoppedAnswering:
        return FillText(table.text(IDS_STOPPED_ANSWERING), {ip, WaitSecondsText(outcome.waitMs)});
    case DeviceProblem::BrokeOff: return FillText(table.text(IDS_BROKE_OFF), {ip});
    }
    return std::string();
}

std::string DeviceProblemReason(const std::string& ip, const DeviceCallOutcome& outcome, const StringTable& table) {
    return outcome.problem == DeviceProblem::Refused ? std::string() : DeviceProblemText(ip, outcome, table);
}

std::string WithDeviceProblem(const std::string& message, const std::string& ip, const DeviceCallOutcome& outcome,
                              const StringTable& table) {
    const std::string why = DeviceProblemReason(ip, outcome, table);
    return why.empty() ? message : message + "\n" + why;
}

std::string CannotConnectUnless(const std::string& message, const std::string& ip, const DeviceCallOutcome& outcome,
                                const StringTable& table) {
    // None and Refused keep the caller's message, as CannotConnect does.
    if (outcome.problem == DeviceProblem::StoppedAnswering || outcome.problem == DeviceProblem::BrokeOff)
        return DeviceProblemText(ip, outcome, table);
    return message;
}

}  // namespace orvane
