// Why a call to a device failed, in the words every front end shows. A device that cannot be
// reached ("Cannot connect ...") is told from one that connected and then stopped answering
// (no whole reply within its wait) and from one that broke the connection off: they call for
// different things (the network and the address; the device itself).
#pragma once

#include "core/Services.h"

#include <string>

namespace orvane {

enum class DeviceProblem {
    None,              // the call went through, or failed for another reason (a file, a refusal)
    CannotConnect,     // refused, unreachable, or not connected within the connect time-out
    StoppedAnswering,  // connected, then no whole reply within its wait (or it took no more data)
    BrokeOff,          // connected, then the device closed or reset the connection mid-exchange
    Refused,           // the device answered, refusing the request (or with too short a reply)
};

struct DeviceCallOutcome {
    DeviceProblem problem = DeviceProblem::None;
    long long waitMs = 0;  // StoppedAnswering: the wait that ran out, from the request
};

// Strings of these messages (with 61588 "Cannot connect to the device. ...", IDS_CANNOT_CONNECT).
constexpr uint32_t IDS_STOPPED_ANSWERING = 61745;  // "The device at %s stopped answering (no whole reply in %s s)"
constexpr uint32_t IDS_BROKE_OFF = 61746;          // "The device at %s broke the connection off ..."

// The transfer library's outcome of the calling thread's last call, kept as the thread's last
// outcome and returned.
DeviceCallOutcome NoteTransferOutcome();
// The calling thread's last outcome, as NoteTransferOutcome or SetLastDeviceCallOutcome left it.
// A front end that runs a device call on another thread hands the outcome back with the setter.
DeviceCallOutcome LastDeviceCallOutcome();
void SetLastDeviceCallOutcome(const DeviceCallOutcome& outcome);

// A wait in seconds as the messages give it: "60", "0.25".
std::string WaitSecondsText(long long milliseconds);

// The message of an outcome for the device at ip: "ip: Cannot connect to the device. ..." (also
// for a refusal, as the product check has always shown it), "The device at ip stopped answering
// (no whole reply in 60 s)", "The device at ip broke the connection off before its reply was
// whole"; empty for None.
std::string DeviceProblemText(const std::string& ip, const DeviceCallOutcome& outcome, const StringTable& table);

// The reason a call failed, for under a failure's own message: DeviceProblemText, but empty for a
// refusal too (the failure's message and error code say that much).
std::string DeviceProblemReason(const std::string& ip, const DeviceCallOutcome& outcome, const StringTable& table);

// A failure's message followed by its reason on a line of its own ("Load profile failed\nThe
// device at ... stopped answering ..."); the message alone when there is no reason.
std::string WithDeviceProblem(const std::string& message, const std::string& ip, const DeviceCallOutcome& outcome,
                              const StringTable& table);
// A message that says the device cannot be reached, unless it connected and then stopped
// answering or broke off: then that, in place of it.
std::string CannotConnectUnless(const std::string& message, const std::string& ip, const DeviceCallOutcome& outcome,
                                const StringTable& table);

}  // namespace orvane
