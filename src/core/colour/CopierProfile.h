// The copier colour profile: the 131,072-byte block a device keeps (download and upload type 2),
// its checksum, and the encoded form it has in a profile file ("Copier Profile(*.bin)").
//
//   offset 0        2      kept
//   offset 2        16     eight adjustment values, signed 16-bit little-endian, in profile order
//   offset 18       6      kept
//   offset 24       14     ColorMatrixCode
//   offset 38       26     kept
//   offset 64       1024   tone curves: cyan, magenta, yellow, black, 256 bytes each
//   offset 1088     129982 kept
//   offset 131070   2      checksum, high byte first
#pragma once

#include "core/Services.h"
#include "core/colour/ColourMath.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::colour {

constexpr size_t COPIER_PROFILE_SIZE = 131072;
constexpr size_t PROFILE_VALUES_OFFSET = 2;
constexpr size_t PROFILE_MATRIX_OFFSET = 24;
constexpr size_t PROFILE_CURVES_OFFSET = 64;
constexpr size_t PROFILE_CURVES_SIZE = 4 * TONE_CURVE_SIZE;
constexpr size_t PROFILE_CHECKSUM_OFFSET = COPIER_PROFILE_SIZE - 2;

// String numbers of the tool.
constexpr uint32_t IDS_UPDATE_WATER_MARK_FAILED = 61463;  // "Update Water Mark failed"
constexpr uint32_t IDS_PROFILE_UPDATE_SUCCESSFUL = 61493;  // "Update was successful"
constexpr uint32_t IDS_PROFILE_FORMAT_INCORRECT = 61504;   // "File format incorrect"
constexpr uint32_t IDS_QUIT_WITHOUT_SAVING = 61604;        // "Do you want to quit without saving the changes?"
constexpr uint32_t IDS_LOAD_PROFILE_FAILED = 61605;        // "Load copier profile from device failed"
constexpr const char* COPIER_PROFILE_FILTER = "Copier Profile(*.bin)|*.bin";
// The name the upload checks and the device expect; written in a private folder of the run.
constexpr const char* COPIER_PROFILE_UPLOAD_NAME = "PPtmp.bin";
// The transfer type of the profile, both ways.
constexpr unsigned COPIER_PROFILE_TRANSFER_TYPE = 2;

// A profile as held in memory, sent to and received from a device.
class CopierProfileImage {
public:
    CopierProfileImage() : m_bytes(COPIER_PROFILE_SIZE, 0) {}
    explicit CopierProfileImage(std::vector<uint8_t> bytes);  // resized to the profile's size

    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    AdjustmentValues values() const;
    void setValues(const AdjustmentValues& values);
    ColorMatrixCode matrixCode() const;
    void setMatrixCode(const ColorMatrixCode& code);
    ToneCurves curves() const;
    void setCurves(const ToneCurves& curves);
    // The checksum bytes as they stand (high byte first).
    uint16_t storedChecksum() const;

    bool operator==(const CopierProfileImage& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const CopierProfileImage& other) const { return m_bytes != other.m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// The 16-bit sum of bytes 0 to 131,069.
uint16_t CopierProfileChecksum(const CopierProfileImage& image);
// Stores CopierProfileChecksum in the last two bytes, high byte first.
void SealCopierProfile(CopierProfileImage& image);
bool CopierProfileChecksumHolds(const CopierProfileImage& image);

// The key of the file encoding. The same for every installation, so that profile files move
// between them; kept as a setting (with this built-in default) rather than in the code.
struct ProfileKey {
    std::string text;     // at most the first 217 characters are used
    uint32_t addend;      // 1 to 511
    uint32_t multiplier;  // 1 to 1023
    uint32_t modulus;     // 1 to 8,388,607
};
ProfileKey DefaultProfileKey();

// Where the key lives in the settings, and its values.
constexpr const char* REG_KEY_COLOR_TOOL = "SOFTWARE\\Karst\\KarstMFP\\COLORTOOL";
constexpr const char* REG_VALUE_PROFILE_KEY = "ProfileKey";
constexpr const char* REG_VALUE_PROFILE_ADDEND = "ProfileKeyAddend";
constexpr const char* REG_VALUE_PROFILE_MULTIPLIER = "ProfileKeyMultiplier";
constexpr const char* REG_VALUE_PROFILE_MODULUS = "ProfileKeyModulus";

// The key from the settings; each value that is missing, empty or out of its range is the
// built-in default's.
ProfileKey ReadProfileKey(const SettingsStore& settings);

// The file encoding: one keystream over the whole profile with the previous plain byte fed back.
CopierProfileImage EncodeCopierProfile(const CopierProfileImage& plain, const ProfileKey& key);
CopierProfileImage DecodeCopierProfile(const CopierProfileImage& encoded, const ProfileKey& key);

// Reading a profile file.
enum class ProfileFileStatus {
    Ok,
    CannotRead,     // the file cannot be opened or read; detail holds the system's text
    FormatIncorrect,  // shorter than a profile, or the decoded checksum does not hold
};
struct ProfileFile {
    ProfileFileStatus status = ProfileFileStatus::CannotRead;
    CopierProfileImage image;  // decoded: when Ok, and also when only the checksum failed
    bool decoded = false;      // image holds the decoded file (its checksum may not hold)
    std::string detail;
};
// The first 131,072 bytes of the file, decoded, with the checksum tested.
ProfileFile ReadCopierProfileFile(const std::string& path, const ProfileKey& key);
// The same on bytes in memory (what a file held).
ProfileFile ReadCopierProfileBytes(const uint8_t* data, size_t size, const ProfileKey& key);

// Seals the image (the checksum written into it), encodes it and writes it to path by the rule
// of the files a user names (core/UserFiles.h): a regular file through a temporary file beside
// it, so that a failure leaves an existing file as it was. False with the reason (with the
// path) in *error when the file cannot be written.
bool WriteCopierProfileFile(const std::string& path, CopierProfileImage& image, const ProfileKey& key,
                            std::string* error = nullptr);

}  // namespace orvane::colour
