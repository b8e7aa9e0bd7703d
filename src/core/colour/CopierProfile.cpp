#include "core/colour/CopierProfile.h"

#include "core/AtomicFile.h"
#include "core/PrivateTempFolder.h"
#include "core/UserFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orvane::colour {

namespace {

constexpr size_t kKeyTextMax = 217;
constexpr uint32_t kAddendMax = 511;
constexpr uint32_t kMultiplierMax = 1023;
constexpr uint32_t kModulusMax = 8388607;

// The low byte comes first, so E8 03 reads as 232 + 3 x 256 = 1000. The sum is made as an int and
// narrowed to 16 bits, which turns FF FF into -1.
int16_t getLE16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8)); }

void putLE16(uint8_t* p, int16_t v) {
    const auto u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}

// The keystream: one generator for every two characters of the key (and one more when their
// number is odd), each stepped once per byte; the stream byte is the exclusive-or of their outputs.
class Keystream {
public:
    explicit Keystream(const ProfileKey& key) : m_multiplier(key.multiplier), m_modulus(key.modulus) {
        const std::string text = key.text.substr(0, kKeyTextMax);
        const size_t length = text.size();
        // Sign extension matters for characters above 127: byte E9 counts as -23 and so lowers the
        // sum modulo 2^32. Reading it as 233 would seed other states and give another stream.
        auto ch = [&](size_t i) -> uint32_t {
            // Characters count as signed 8-bit numbers; positions past the end as 0.
            return i < length ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i]))) : 0u;
        };
        // t carries over from pair to pair, so each seed depends on all the characters before it.
        // For the text "ab" the single seed is addend + 97 + 256 x 98 = addend + 25185.
        uint32_t t = 0;
        for (size_t i = 0; i < (length + 1) / 2; ++i) {
            t = t + key.addend + ch(2 * i) + 256u * ch(2 * i + 1);
            m_states.push_back(t);
        }
        // A text of three characters makes two seeds in the loop, the second with 0 as its missing
        // character, and a third one here.
        if (length % 2 == 1)
            m_states.push_back(t + 1);
    }

    uint8_t next() {
        uint8_t out = 0;
        for (uint32_t& state : m_states) {
            // The wrap is part of the format: with state 8,000,000 and multiplier 1000 the product
            // 8,000,000,000 becomes 3,705,032,704 before the remainder is taken. A 64-bit product
            // would change the stream. The modulus must not be 0.
            state = (state * m_multiplier) % m_modulus;  // unsigned: the product wraps at 2^32
            out ^= static_cast<uint8_t>(state);
        }
        return out;
    }

private:
    std::vector<uint32_t> m_states;
    uint32_t m_multiplier;
    uint32_t m_modulus;
};

}  // namespace

CopierProfileImage::CopierProfileImage(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
    // Short input is filled with zeros and long input is cut. The accessors below use their
    // offsets without checking them, so they rely on this size.
    m_bytes.resize(COPIER_PROFILE_SIZE, 0);
}

AdjustmentValues CopierProfileImage::values() const {
    AdjustmentValues v{};
    for (int i = 0; i < ADJUSTMENT_VALUES; ++i)
        v[i] = getLE16(m_bytes.data() + PROFILE_VALUES_OFFSET + 2 * i);
    return v;
}

void CopierProfileImage::setValues(const AdjustmentValues& values) {
    for (int i = 0; i < ADJUSTMENT_VALUES; ++i)
        putLE16(m_bytes.data() + PROFILE_VALUES_OFFSET + 2 * i, values[i]);
}

ColorMatrixCode CopierProfileImage::matrixCode() const {
    ColorMatrixCode code{};
    std::memcpy(code.data(), m_bytes.data() + PROFILE_MATRIX_OFFSET, code.size());
    return code;
}

void CopierProfileImage::setMatrixCode(const ColorMatrixCode& code) {
    std::memcpy(m_bytes.data() + PROFILE_MATRIX_OFFSET, code.data(), code.size());
}

ToneCurves CopierProfileImage::curves() const {
    ToneCurves curves{};
    for (size_t c = 0; c < curves.size(); ++c)
        std::memcpy(curves[c].data(), m_bytes.data() + PROFILE_CURVES_OFFSET + c * TONE_CURVE_SIZE, TONE_CURVE_SIZE);
    return curves;
}

void CopierProfileImage::setCurves(const ToneCurves& curves) {
    // Black, c = 3, starts at 64 + 3 x 256 = 832 and ends at 1087.
    for (size_t c = 0; c < curves.size(); ++c)
        std::memcpy(m_bytes.data() + PROFILE_CURVES_OFFSET + c * TONE_CURVE_SIZE, curves[c].data(), TONE_CURVE_SIZE);
}

uint16_t CopierProfileImage::storedChecksum() const {
    return static_cast<uint16_t>(m_bytes[PROFILE_CHECKSUM_OFFSET] << 8 | m_bytes[PROFILE_CHECKSUM_OFFSET + 1]);
}

uint16_t CopierProfileChecksum(const CopierProfileImage& image) {
    // 131,070 bytes of 255 add up to 33,422,850, so the 32-bit sum cannot overflow; the result
    // keeps its low 16 bits, so a sum of 65,537 gives 1.
    uint32_t sum = 0;
    const uint8_t* p = image.data();
    for (size_t i = 0; i < PROFILE_CHECKSUM_OFFSET; ++i)
        sum += p[i];
    return static_cast<uint16_t>(sum);
}

// The two bytes written here lie outside the summed range, so sealing twice gives the same result.
// A setter called afterwards does not update them, so seal last.
void SealCopierProfile(CopierProfileImage& image) {
    const uint16_t sum = CopierProfileChecksum(image);
    image.data()[PROFILE_CHECKSUM_OFFSET] = static_cast<uint8_t>(sum >> 8);
    image.data()[PROFILE_CHECKSUM_OFFSET + 1] = static_cast<uint8_t>(sum);
}

bool CopierProfileChecksumHolds(const CopierProfileImage& image) {
    return image.storedChecksum() == CopierProfileChecksum(image);
}

ProfileKey DefaultProfileKey() { return ProfileKey{"kRv", 435, 745, 7340033}; }

ProfileKey ReadProfileKey(const SettingsStore& settings) {
    ProfileKey key = DefaultProfileKey();
    if (std::optional<std::string> text = settings.readText(REG_KEY_COLOR_TOOL, REG_VALUE_PROFILE_KEY);
        text && !text->empty())
        key.text = *text;
    auto number = [&](const char* name, uint32_t max, uint32_t& out) {
        std::optional<uint32_t> v = settings.readDword(REG_KEY_COLOR_TOOL, name);
        // A number out of range is ignored, not clamped: an addend of 600 leaves the default in
        // place. The lower limit of 1 also keeps the modulus from being a zero divisor in
        // Keystream::next().
        if (v && *v >= 1 && *v <= max)
            out = *v;
    };
    number(REG_VALUE_PROFILE_ADDEND, kAddendMax, key.addend);
    number(REG_VALUE_PROFILE_MULTIPLIER, kMultiplierMax, key.multiplier);
    number(REG_VALUE_PROFILE_MODULUS, kModulusMax, key.modulus);
    return key;
}

namespace {

// One pass of the keystream; the feedback byte is always the previous plain byte, which is the
// input when encoding and the output when decoding.
CopierProfileImage runKeystream(const CopierProfileImage& in, const ProfileKey& key, bool decoding) {
    Keystream stream(key);
    CopierProfileImage out;
    // The first byte has no predecessor, so 0 is fed back in both directions.
    uint8_t feedback = 0;
    for (size_t i = 0; i < COPIER_PROFILE_SIZE; ++i) {
        const uint8_t byte = in.data()[i];
        // With stream bytes 10 20 (hex), plain 41 42 encodes to 51 and 42 ^ 20 ^ 41 = 23; decoding
        // gets 42 back from 23 ^ 20 ^ 41. Decoding needs the plain byte before it, so the bytes
        // must be handled in order, and one wrong encoded byte alters the decoded bytes after it
        // too.
        out.data()[i] = static_cast<uint8_t>(byte ^ stream.next() ^ feedback);
        feedback = decoding ? out.data()[i] : byte;
    }
    return out;
}

}  // namespace

CopierProfileImage EncodeCopierProfile(const CopierProfileImage& plain, const ProfileKey& key) {
    return runKeystream(plain, key, false);
}

CopierProfileImage DecodeCopierProfile(const CopierProfileImage& encoded, const ProfileKey& key) {
    return runKeystream(encoded, key, true);
}

ProfileFile ReadCopierProfileBytes(const uint8_t* data, size_t size, const ProfileKey& key) {
    ProfileFile result;
    // This test must come before the copy below, which reads a full profile from data. Bytes
    // beyond that size are ignored.
    if (size < COPIER_PROFILE_SIZE) {
        result.status = ProfileFileStatus::FormatIncorrect;
        result.detail = "the file holds " + std::to_string(size) + " bytes, fewer than a profile's " +
                        std::to_string(COPIER_PROFILE_SIZE);
        return result;
    }
    CopierProfileImage encoded(std::vector<uint8_t>(data, data + COPIER_PROFILE_SIZE));
    result.image = DecodeCopierProfile(encoded, key);
    // Set before the checksum test, so that a caller can still use the image when only the
    // checksum fails.
    result.decoded = true;
    if (!CopierProfileChecksumHolds(result.image)) {
        result.status = ProfileFileStatus::FormatIncorrect;
        result.detail = "the checksum does not hold";
        return result;
    }
    result.status = ProfileFileStatus::Ok;
    return result;
}

ProfileFile ReadCopierProfileFile(const std::string& path, const ProfileKey& key) {
    ProfileFile result;
    std::unique_ptr<FILE, int (*)(FILE*)> file(OpenRegularFile(path, &result.detail), std::fclose);
    if (!file)
        return result;
    std::vector<uint8_t> bytes(COPIER_PROFILE_SIZE);
    // Cleared so that an older error is not reported for this read; if fread fails without setting
    // errno, EIO stands in.
    errno = 0;
    const size_t n = std::fread(bytes.data(), 1, bytes.size(), file.get());
    // A short read without a stream error is just the end of a short file. It goes on with its
    // true length n and comes back as FormatIncorrect, not CannotRead.
    if (n < bytes.size() && std::ferror(file.get())) {
        result.detail = std::strerror(errno ? errno : EIO);
        return result;
    }
    return ReadCopierProfileBytes(bytes.data(), n, key);
}

bool WriteCopierProfileFile(const std::string& path, CopierProfileImage& image, const ProfileKey& key,
                            std::string* error) {
    SealCopierProfile(image);
    const CopierProfileImage encoded = EncodeCopierProfile(image, key);
    return WriteOutputFile(path, std::string(encoded.bytes().begin(), encoded.bytes().end()), error);
}

}  // namespace orvane::colour
