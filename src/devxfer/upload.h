// Internal: what each upload type sends and how long it waits, so that the table can be
// read by tests without a device.
#pragma once

#include <cstddef>
#include <cstdint>

namespace devxfer {

enum class UploadSource {
    None,           // not an upload type: the call does nothing
    File,           // the whole file, any length
    FixedSizeFile,  // the whole file, which must be exactly kFixedFileSize bytes
    SmallFile,      // the whole file, 1 to kSmallFileMax bytes
    ColourTable,    // the first kColourTableSize bytes of a colour table file
    AddressList,    // entry blocks built from an address-list file
};

constexpr int kNoImageCheck = -1;

struct UploadType {
    UploadSource source = UploadSource::None;
    int32_t command = 0;
    int imageCheck = kNoImageCheck;  // VerifyCheckSum kind that must pass before anything else
    int replyWait = 0;               // seconds for the accept word (and the capacity word)
    int statusWait = 0;              // seconds for the final status after the data
};

constexpr int64_t kFixedFileSize = 36864;
constexpr int64_t kSmallFileMax = 3968;
constexpr size_t kColourTableSize = 131072;
constexpr size_t kUploadPieceSize = 1024;

// The row of an upload type; types without one (12, and above 32) have source None.
UploadType uploadType(unsigned type);

}  // namespace devxfer
