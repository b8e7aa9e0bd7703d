// What one session operation works on: the device, the operation, and the record areas the
// operation fills (a read) or sends (a write), with their counts and the completion flag.
#pragma once

#include "core/session/SessionRecords.h"

#include <array>
#include <cstdint>
#include <string>

namespace orvane {

constexpr int SESSION_PORT = 5548;

// Operation numbers.
constexpr int SESSION_OP_GET_DEVICE_INFO = 0;
constexpr int SESSION_OP_GET_PROFILES = 6;
constexpr int SESSION_OP_PUT_PROFILES = 7;
constexpr int SESSION_OP_GET_ADDRESS_BOOK = 8;
constexpr int SESSION_OP_PUT_ADDRESS_BOOK = 9;
constexpr int SESSION_OP_GET_PHONE_BOOK = 20;
constexpr int SESSION_OP_PUT_PHONE_BOOK = 21;
constexpr int SESSION_OP_GET_PHONE_GROUPS = 22;
constexpr int SESSION_OP_PUT_PHONE_GROUPS = 23;
constexpr int SESSION_OP_PUT_PHONE_EXTRA = 24;

bool IsSessionOperation(int operation);

// Progress codes, as the worker posts them (ProgressStage in core/Services.h in the same order).
constexpr int SESSION_PROGRESS_CONNECTING = 0;
constexpr int SESSION_PROGRESS_SENDING = 1;
constexpr int SESSION_PROGRESS_RECEIVING = 2;
constexpr int SESSION_PROGRESS_BUSY = 3;
constexpr int SESSION_PROGRESS_CANCELING = 4;
constexpr int SESSION_PROGRESS_CLOSE = 5;

// How far one section of a write came. A section the device refused (status 3) was not taken;
// one that went out without an answer (the connection broke, the wait ran out, a cancel) may
// have been taken or not.
enum class WriteSection : uint8_t {
    NotSent,       // none of its bytes went out
    Unanswered,    // its header went out, no answer came
    Refused,       // the device answered status 3
    Acknowledged,  // the device answered: it holds the section now
};

// About 80 KB: allocate it (std::make_unique), do not put it on a stack. The caller fills the
// device, the operation and, for a write, the areas and counts before the run, and reads
// the completion flag and, for a read, the areas and counts after it. During the run only
// the session's worker touches it.
struct SessionContext {
    int quiet = 0;  // non-zero: no retry question and no socket message (the silent device-information read)
    std::string deviceAddress;  // IPv4, dotted decimal
    int port = SESSION_PORT;
    int operation = SESSION_OP_GET_DEVICE_INFO;

    DeviceInfoArea deviceInfo;           // read by 0
    AddressEntryArea addressEntries;     // read by 8, sent by 9
    int addressEntryCount = 0;
    AddressGroupArea addressGroups;      // read by 8, sent by 9
    int addressGroupCount = 0;
    // 0 at the start of a run; 1 once the operation completed and the connection was closed
    // cleanly. The only result a caller needs to read.
    int completed = 0;
    // 1 when the run ended because its blocking call was cancelled (the user's cancel).
    int cancelled = 0;
    int profileCount = 0;
    ProfileArea profiles;                // read by 6, sent by 7
    PhoneEntryTable phoneEntries;        // read by 20, sent by 21
    PhoneExtraTable phoneExtra;          // read by 20, sent by 24
    PhoneGroupTable phoneGroups;         // read by 22, sent by 23

    // A completed read whose records are not whole: why, in words ("the device sent 200 bytes,
    // not a whole number of 128-byte entries"); empty when every section arrived whole. The
    // records that did arrive are kept for a front end that only shows them; nothing may be
    // written back from them.
    std::string incomplete;
    // A write's sections in the order they go (operation 9: the entries, then the groups; the
    // other writes have one), as far as each came. Set by the run, also when it fails.
    std::array<WriteSection, 2> written{};
};

}  // namespace orvane
