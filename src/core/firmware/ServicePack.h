// Service-pack files (.spf): up to eight firmware components behind a 38-byte header, and what
// the update does with each of them.
//
//   offset 0   1 byte   check byte: the 8-bit sum of every byte from offset 1 to the end
//   offset 1   4 bytes  product identifier of the model the pack is for (little-endian)
//   offset 5   1 byte   component flags: bit n set means component n is present
//   offset 6   8 x 4    lengths of components 0 to 7 (little-endian, always all eight)
//   offset 38           the present components, in component order, back to back
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace orvane::firmware {

constexpr size_t SERVICE_PACK_HEADER_SIZE = 38;
constexpr int SERVICE_PACK_COMPONENTS = 8;
// The block each component is read into in turn; no component may be longer.
constexpr uint32_t FIRMWARE_STAGING_BUFFER_SIZE = 3145728;
// The settings image (component 2) that is stamped with the device's identity.
constexpr int FIRMWARE_SETTINGS_COMPONENT = 2;
// The component whose successful upload ends the update with "Update was successful".
constexpr int FIRMWARE_LAST_COMPONENT = 7;

// String numbers of the update.
constexpr uint32_t IDS_SELECT_FIRMWARE_FILE = 61849;   // "Select a firmware file"
constexpr uint32_t IDS_SERVICE_PACK_FILTER = 61854;    // "Service Pack (*.spf)"
constexpr uint32_t IDS_FILE_FORMAT_INCORRECT = 61504;  // "File format incorrect"
constexpr uint32_t IDS_UPDATE_SUCCESSFUL = 61493;      // "Update was successful"
// Shown as it stands; it has no string number.
constexpr const char* TEXT_PRODUCT_ID_ERROR = "Product ID error!";
// Its second line: "This service pack is for product %s; the device reported product %s.", or
// "... %s did not report its product." with the device's address.
constexpr uint32_t IDS_PACK_FOR_OTHER_PRODUCT = 61811;
constexpr uint32_t IDS_PRODUCT_NOT_REPORTED = 61812;

// What the update does with component `bit`.
struct FirmwareComponent {
    int bit;
    const char* stagingName;  // the upload checks read its extension
    unsigned uploadType;      // UpLoad type
    uint32_t failureMessage;  // string shown when its upload fails
    const char* description;  // what it is, for a progress display
};

constexpr FirmwareComponent g_firmwareComponents[SERVICE_PACK_COMPONENTS] = {
    {0, "tmp.bin", 26, 61600, "scanner firmware"},  // "Update Scanner Firmware failed!"
    {1, "tmp.axf", 27, 61464, "home page"},         // "Update Homepage failed"
    {2, "tmp.bin", 0, 61465, "settings image"},     // "Update Firmware failed" (after StampDeviceIdentity)
    {3, "tmp.ldf", 25, 61851, "localization"},      // "Localization update failed."
    {4, "tmp.bin", 32, 61463, "watermark"},         // "Update Water Mark failed"
    {5, "tmp.bin", 31, 61463, "watermark"},         // "Update Water Mark failed"
    {6, "tmp.bin", 24, 61465, "firmware"},          // "Update Firmware failed"
    {7, "tmp.bin", 19, 61852, "E1 AME"},            // "E1 AME update failed."
};

// Why a pack cannot be used as its header describes it.
enum class ServicePackLayout {
    Ok,
    Empty,           // not even the check byte
    ShortHeader,     // shorter than the 38-byte header
    Truncated,       // the present components need more bytes than the file holds
    Oversized,       // a present component is longer than the staging buffer
};

// What a pack's header says, with the check byte tested against the file's bytes.
struct ServicePackInfo {
    uint64_t fileSize = 0;
    uint8_t checkByte = 0;
    uint8_t sum = 0;          // 8-bit sum of bytes 1 to the end
    bool checkOk = false;
    bool headerRead = false;  // productId, flags and lengths below are valid
    uint32_t productId = 0;
    uint8_t flags = 0;
    std::array<uint32_t, SERVICE_PACK_COMPONENTS> lengths{};
    std::array<uint64_t, SERVICE_PACK_COMPONENTS> offsets{};  // file offset of each present component
    ServicePackLayout layout = ServicePackLayout::Empty;
    int badComponent = -1;    // the component that is too long (Oversized) or cut short (Truncated)

    bool present(int bit) const { return (flags >> bit) & 1; }
    // Usable: the check byte holds and every present component lies whole in the file.
    bool usable() const { return checkOk && layout == ServicePackLayout::Ok; }
};

// Reads the header of a pack held in memory.
ServicePackInfo ReadServicePack(const uint8_t* data, size_t size);

// Reads the header of a pack file, summing the file in pieces; nothing (and the system's text
// for the error in *error) when the file cannot be opened or read.
std::optional<ServicePackInfo> ReadServicePackFile(const std::string& path, std::string* error = nullptr);

// The same for a pack file that is open for reading, from its start; the file stays open.
std::optional<ServicePackInfo> ReadServicePackFrom(std::FILE* file, std::string* error = nullptr);

// A readable account of a layout fault ("component 3 needs 4096 bytes, 100 are left").
std::string DescribeLayout(const ServicePackInfo& info);

}  // namespace orvane::firmware
