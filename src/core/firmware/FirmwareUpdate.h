// The firmware update of one device from a service pack: the checks, the identity stamp of the
// settings image and the uploads of the components, one after the other. The desktop program's
// command and `orvanectl firmware update` both run UpdateFirmware; they differ only in how they
// present the messages (Prompter) and the progress (FirmwareObserver).
#pragma once

#include "core/Services.h"
#include "core/firmware/ServicePack.h"
#include "core/session/SessionRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvane::firmware {

// Reads the device information of the device at ip over the management session (operation 0,
// not quiet, with whatever the session shows on the way), as the session hands it over (host
// byte order); nothing when the session did not complete.
using DeviceInfoReader = std::function<std::optional<DeviceInfoArea>(const std::string& ip)>;

// The places of the settings image that StampDeviceIdentity writes.
constexpr size_t STAMP_IDENTITY_LENGTH = DeviceInfoRecord::kStampWidth;
constexpr size_t STAMP_SECOND_COPY = 32768;            // the second settings record follows the first by this
constexpr size_t STAMP_IMAGE_MIN_SIZE = 33756 + STAMP_IDENTITY_LENGTH;  // one past the last byte written

// Writes the device's identity into a settings image, in this order: the two 17-byte identity
// texts into the second settings record (33,596 and 33,756), the MAC address (6-11), the
// big-endian sum of bytes 4-99 (0-3), the two texts into the first record (828 and 988), and the
// big-endian sum of bytes 812-1039 (808-811 and again 33,576-33,579). False, with nothing
// written, when the image is shorter than STAMP_IMAGE_MIN_SIZE.
bool StampDeviceIdentity(uint8_t* image, size_t size, const DeviceInfoArea& info);

// One step of a running update, for a progress display.
struct FirmwareUpdateEvent {
    enum class Kind {
        Started,          // the checks passed; components follow (the desktop shows the wait cursor)
        Sending,          // component `component` goes out with `uploadType` as `stagingName`
        ReadingIdentity,  // the device information for the settings image is being read
        Session,          // the session reading it moved on: `text` is its line (empty once it has ended)
        IdentityMissing,  // the session did not complete: component 2 is left out
        Sent,             // component `component` was taken by the device
        Pausing,          // waiting `seconds` before the next component
        Finished,         // the update has ended, however it ended (the arrow cursor comes back)
    };
    Kind kind = Kind::Started;
    int component = -1;
    uint32_t length = 0;
    unsigned uploadType = 0;
    std::string stagingName;
    unsigned seconds = 0;
    int components = 0;  // Started: how many components the pack holds
    std::string text;    // Session: the session's progress line (SessionProgressText)
};
using FirmwareObserver = std::function<void(const FirmwareUpdateEvent&)>;

// The seams the update calls out through. Messages and events come from the thread that runs
// UpdateFirmware.
struct FirmwareUpdateServices {
    Prompter& prompter;
    Sleeper& sleeper;
    const StringTable& strings;
    // Empty: the update's own session, RunSession on the thread that runs the update with the
    // Prompter, Sleeper and strings above, each wait of the exchange bounded (nothing can cancel
    // it), its progress handed to the observer as Session events. orvanectl passes its own.
    DeviceInfoReader readDeviceInfo;
    FirmwareObserver observer;
    // The product check of the update's own session; empty: CheckDevice.
    std::function<int(const std::string& ip)> checkDevice = {};
    // The update's own session ended in the busy text (61562, refused, broken off or unanswered):
    // show that text through the Prompter before the update goes on, as a session window keeps
    // it up until it is closed (the desktop program). Otherwise only the observer hears of it.
    bool showSessionBusy = false;
};

enum class FirmwareUpdateOutcome {
    FileError,        // the pack cannot be opened or read: the system's text was shown
    FormatIncorrect,  // 61504: bad check byte, header or lengths; nothing was sent
    ProductMismatch,  // "Product ID error!": nothing was sent
    NoStaging,        // no private folder for the staging files: the system's text was shown
    UploadFailed,     // a component was refused or could not be sent: its message was shown
    Interrupted,      // an interrupt came before the first component: nothing was sent
    Finished,         // every present component was handled (component 2 may have been left out)
};

struct FirmwareUpdateResult {
    FirmwareUpdateOutcome outcome = FirmwareUpdateOutcome::FileError;
    ServicePackInfo pack;          // what the header said (when it could be read)
    int deviceProductId = 0;       // 0 when the product query was not answered
    std::vector<int> sent;         // components the device took, in order
    std::vector<int> skipped;      // component 2 when its device information could not be read
    int failedComponent = -1;      // the component whose upload failed
    int error = 0;                 // the transfer library's error code of that upload
    std::string detail;            // the system's text of a file error, when there was one

    // Every present component was sent.
    bool complete() const { return outcome == FirmwareUpdateOutcome::Finished && skipped.empty(); }
};

// The line a progress display shows for an event: "Sending component 0, scanner firmware
// (700 bytes)..."; empty for Started and Finished, which a display shows in its own way.
std::string FirmwareProgressText(const FirmwareUpdateEvent& event);

// The file-open dialog of the update: title 61849, filter 61854 for "*.spf". Nothing on cancel.
std::optional<std::string> ChooseServicePack(Prompter& prompter, const StringTable& strings);

// Checks the pack at packPath (check byte, header and lengths, product identifier against the
// device's) and sends its present components in order, with a 7-second pause after each of
// components 0 to 6 and "Update was successful" after component 7. The first failed upload
// ends the update with that component's message. Blocks for as long as the uploads take.
FirmwareUpdateResult UpdateFirmware(const std::string& ip, const std::string& packPath,
                                    FirmwareUpdateServices& services);

}  // namespace orvane::firmware
