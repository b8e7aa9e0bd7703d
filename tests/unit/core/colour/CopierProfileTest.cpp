// The profile image, its checksum, the file encoding and the key setting.
#include "core/colour/CopierProfile.h"

#include "FakeServices.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orvane::colour;
using orvane::fakes::MemorySettingsStore;
using testsupport::ScratchDir;

namespace {

// i * 7 takes all 256 values in every 256 bytes, and i >> 9 adds one more per 512-byte block, so
// no two of the 256 blocks are alike: byte 0 is 0, byte 512 is 3584 + 1, kept as 1. A block read
// or written at the wrong place therefore shows up in a comparison.
CopierProfileImage patterned() {
    std::vector<uint8_t> bytes(COPIER_PROFILE_SIZE);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return CopierProfileImage(std::move(bytes));
}

// n is not checked against the image, so it must not exceed COPIER_PROFILE_SIZE.
std::vector<uint8_t> firstBytes(const CopierProfileImage& image, size_t n) {
    return std::vector<uint8_t>(image.data(), image.data() + n);
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the caller reads it back. Binary mode keeps bytes of value 10 from
    // being translated on systems that do so.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

TEST(CopierProfileImage, FieldsSitAtTheirOffsetsInTheirByteOrder) {
    CopierProfileImage image;
    // Value k lies at offset 2 + 2k, which puts 0x1234 (k = 4) at 10 and the last one (k = 7) at
    // 16. The -1 shows that the sign survives the way through two bytes.
    image.setValues({1000, -1, 333, 1667, 0x1234, 5, 6, 7});
    EXPECT_EQ(image.data()[2], 0xE8);  // 1000 = 0x03E8, little-endian
    EXPECT_EQ(image.data()[3], 0x03);
    EXPECT_EQ(image.data()[4], 0xFF);
    EXPECT_EQ(image.data()[5], 0xFF);
    EXPECT_EQ(image.data()[10], 0x34);
    EXPECT_EQ(image.data()[11], 0x12);
    EXPECT_EQ(image.data()[16], 7);
    EXPECT_EQ(image.values()[1], -1);

    // The 14 code bytes fill offsets 24 to 37, the last being 0xC0 + 13 = 0xCD. Offset 38 must
    // keep the 0 of a fresh image, or the setter wrote too far.
    ColorMatrixCode code;
    for (size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<uint8_t>(0xC0 + i);
    image.setMatrixCode(code);
    EXPECT_EQ(image.data()[24], 0xC0);
    EXPECT_EQ(image.data()[37], 0xCD);
    EXPECT_EQ(image.data()[38], 0);

    // Four curves of 256 bytes follow each other from offset 64, so the last entry of the last
    // curve is at 64 + 3 x 256 + 255 = 1087.
    ToneCurves curves{};
    curves[0][0] = 0x11;
    curves[3][255] = 0x44;
    image.setCurves(curves);
    EXPECT_EQ(image.data()[64], 0x11);
    EXPECT_EQ(image.data()[1087], 0x44);
    EXPECT_EQ(image.curves(), curves);
}

TEST(CopierProfileChecksum, SixteenBitSumHighByteFirstWithoutTheLastTwoBytes) {
    CopierProfileImage image;
    image.data()[0] = 0x12;
    // The last byte that counts. All others in the fresh image are 0, so the sum is 0x12 + 0x34 =
    // 0x46.
    image.data()[131069] = 0x34;
    image.data()[131070] = 0xAA;  // not counted
    image.data()[131071] = 0xBB;
    EXPECT_EQ(CopierProfileChecksum(image), 0x46);
    // Sealing overwrites 0xAA and 0xBB with the sum, high byte first. As these two bytes are
    // outside the sum, storing it does not change it.
    SealCopierProfile(image);
    EXPECT_EQ(image.data()[131070], 0x00);
    EXPECT_EQ(image.data()[131071], 0x46);
    EXPECT_TRUE(CopierProfileChecksumHolds(image));

    // 131,070 x 255 = 0x1FDFE02: kept to 16 bits.
    CopierProfileImage full(std::vector<uint8_t>(COPIER_PROFILE_SIZE, 0xFF));
    EXPECT_EQ(CopierProfileChecksum(full), 0xFE02);
    // The stored bytes read 0xFFFF, which is not the computed 0xFE02.
    EXPECT_FALSE(CopierProfileChecksumHolds(full));
}

TEST(ProfileEncoding, KnownKeystreams) {
    // One generator for "ab": T1 = 1 + 97 + 256 x 98 = 25186; steps 558, 674 -> bytes 46, 162.
    CopierProfileImage zeros;
    // With an all-zero image the fed-back plain bytes are 0 too, so the output is the bare
    // keystream. 25186 x 3 = 75558, modulo 1000 = 558, low byte 46; 558 x 3 = 1674 gives 674, low
    // byte 162.
    CopierProfileImage encoded = EncodeCopierProfile(zeros, ProfileKey{"ab", 1, 3, 1000});
    EXPECT_EQ(firstBytes(encoded, 2), (std::vector<uint8_t>{46, 162}));

    // An odd key of one signed character: T1 = 1 + (-1) = 0, and the extra generator starts at
    // T1 + 1 = 1; the first never leaves 0, the second gives the powers of 3.
    encoded = EncodeCopierProfile(zeros, ProfileKey{"\xFF", 1, 3, 1000});
    // The sixth value is 729, still below the modulus; its low byte is 729 - 512 = 217.
    EXPECT_EQ(firstBytes(encoded, 6), (std::vector<uint8_t>{3, 9, 27, 81, 243, 217}));

    // Products above 2^32 wrap before the modulus is taken (the fifth byte is 128 without the wrap).
    encoded = EncodeCopierProfile(zeros, ProfileKey{"\x7F\x7F", 511, 1023, 8388607});
    // T1 = 511 + 127 + 256 x 127 = 33150, and the first step gives 358022, low byte 134. The third
    // product, 5546405 x 1023 = 5673972315, is the first to wrap, to 1379005019. That shifts the
    // remainder by just 512, which the low byte 255 does not show; hence the difference appears
    // only later.
    EXPECT_EQ(firstBytes(encoded, 8), (std::vector<uint8_t>{134, 165, 255, 144, 64, 65, 4, 253}));

    // The built-in key.
    encoded = EncodeCopierProfile(zeros, DefaultProfileKey());
    // Pins the built-in key: if it changes, files saved under the old one no longer load.
    EXPECT_EQ(firstBytes(encoded, 8), (std::vector<uint8_t>{87, 209, 198, 4, 230, 229, 14, 55}));
}

TEST(ProfileEncoding, PreviousPlainByteIsFedBack) {
    const ProfileKey key{"ab", 1, 3, 1000};
    CopierProfileImage zeros;
    CopierProfileImage one;
    one.data()[10] = 0x5A;
    const CopierProfileImage a = EncodeCopierProfile(zeros, key);
    const CopierProfileImage b = EncodeCopierProfile(one, key);
    EXPECT_EQ(firstBytes(a, 10), firstBytes(b, 10));
    // Each output byte is the plain byte XOR the keystream XOR the plain byte before it. The 0x5A
    // thus shows at 10 and again at 11, and is gone at 12. Decoding has to run from front to back,
    // since it needs the previous plain byte already recovered.
    EXPECT_EQ(a.data()[10] ^ b.data()[10], 0x5A);
    EXPECT_EQ(a.data()[11] ^ b.data()[11], 0x5A);
    EXPECT_EQ(a.data()[12], b.data()[12]);
}

TEST(ProfileEncoding, DecodeInvertsEncodeForEveryKeyShape) {
    const CopierProfileImage plain = patterned();
    const ProfileKey keys[] = {DefaultProfileKey(), {"ab", 1, 3, 1000}, {"odd", 511, 1023, 8388607},
                               {std::string(300, 'x'), 7, 11, 13}, {"", 1, 1, 1}};
    for (const ProfileKey& key : keys) {
        const CopierProfileImage encoded = EncodeCopierProfile(plain, key);
        EXPECT_EQ(DecodeCopierProfile(encoded, key), plain) << key.text;
    }
    // The round trip alone would also pass if both functions returned their input.
    EXPECT_NE(EncodeCopierProfile(plain, DefaultProfileKey()), plain);
}

TEST(ProfileKeySetting, DefaultsAndStoredValues) {
    MemorySettingsStore settings;
    // Nothing has been stored yet, so the defaults must come back.
    const ProfileKey d = ReadProfileKey(settings);
    EXPECT_EQ(d.text, DefaultProfileKey().text);
    EXPECT_EQ(d.modulus, DefaultProfileKey().modulus);

    settings.writeText(REG_KEY_COLOR_TOOL, REG_VALUE_PROFILE_KEY, "Q7z");
    settings.writeDword(REG_KEY_COLOR_TOOL, REG_VALUE_PROFILE_ADDEND, 17);
    settings.writeDword(REG_KEY_COLOR_TOOL, REG_VALUE_PROFILE_MULTIPLIER, 999);
    settings.writeDword(REG_KEY_COLOR_TOOL, REG_VALUE_PROFILE_MODULUS, 8388607);
    const ProfileKey k = ReadProfileKey(settings);
    EXPECT_EQ(k.text, "Q7z");
    EXPECT_EQ(k.addend, 17u);
    EXPECT_EQ(k.multiplier, 999u);
    EXPECT_EQ(k.modulus, 8388607u);
}

TEST(ProfileKeySetting, ValuesOutOfRangeFallBackToTheDefault) {
    MemorySettingsStore settings;
    settings.writeText(REG_KEY_COLOR_TOOL, REG_VALUE_PROFILE_KEY, "");
    // 512 is refused, while the 17 of the test above is accepted.
    settings.writeDword(REG_KEY_COLOR_TOOL, REG_VALUE_PROFILE_ADDEND, 512);
    // A multiplier of 0 would make every product 0, and with it the whole keystream.
    settings.writeDword(REG_KEY_COLOR_TOOL, REG_VALUE_PROFILE_MULTIPLIER, 0);
    settings.writeDword(REG_KEY_COLOR_TOOL, REG_VALUE_PROFILE_MODULUS, 0);  // would divide by zero
    const ProfileKey k = ReadProfileKey(settings);
    const ProfileKey d = DefaultProfileKey();
    EXPECT_EQ(k.text, d.text);
    EXPECT_EQ(k.addend, d.addend);
    EXPECT_EQ(k.multiplier, d.multiplier);
    EXPECT_EQ(k.modulus, d.modulus);
}

TEST(ProfileFile, SavedFileLoadsBackSealed) {
    ScratchDir dir;
    CopierProfileImage image = patterned();
    image.setValues({1100, 900, 1000, 1000, 1200, 1000, 800, 1500});
    const std::string path = dir.file("profile.bin");
    std::string error;
    // Takes the image by reference and seals it, so the checksum covers the values set just
    // before.
    ASSERT_TRUE(WriteCopierProfileFile(path, image, DefaultProfileKey(), &error)) << error;
    // The encoding keeps the length, and the file has no header of its own.
    EXPECT_EQ(std::filesystem::file_size(path), COPIER_PROFILE_SIZE);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"profile.bin"}));  // no temporary left beside it

    const ProfileFile back = ReadCopierProfileFile(path, DefaultProfileKey());
    ASSERT_EQ(back.status, ProfileFileStatus::Ok) << back.detail;
    EXPECT_EQ(back.image.values(), image.values());
    EXPECT_EQ(back.image.storedChecksum(), CopierProfileChecksum(back.image));
    EXPECT_EQ(back.image, image);  // the image passed in was sealed the same way

    // Another installation with another key cannot read it.
    EXPECT_EQ(ReadCopierProfileFile(path, ProfileKey{"abc", 1, 2, 3}).status, ProfileFileStatus::FormatIncorrect);
}

TEST(ProfileFile, WhatIsNoProfile) {
    ScratchDir dir;
    CopierProfileImage image = patterned();
    // Sealed before encoding, so that each refusal below comes from what was done to the file and
    // not from a missing checksum.
    SealCopierProfile(image);
    const CopierProfileImage encoded = EncodeCopierProfile(image, DefaultProfileKey());

    // 131,071 bytes: too short.
    writeFile(dir.file("short.bin"), encoded.data(), COPIER_PROFILE_SIZE - 1);
    EXPECT_EQ(ReadCopierProfileFile(dir.file("short.bin"), DefaultProfileKey()).status,
              ProfileFileStatus::FormatIncorrect);
    // One byte changed.
    CopierProfileImage changed = encoded;
    // Because each byte is decoded with the plain byte before it, the flipped bit carries on
    // through every byte after 5000, the stored checksum included.
    changed.data()[5000] ^= 1;
    writeFile(dir.file("changed.bin"), changed.data(), COPIER_PROFILE_SIZE);
    EXPECT_EQ(ReadCopierProfileFile(dir.file("changed.bin"), DefaultProfileKey()).status,
              ProfileFileStatus::FormatIncorrect);
    // A plain (unencoded) profile, as a device sends it.
    writeFile(dir.file("plain.bin"), image.data(), COPIER_PROFILE_SIZE);
    // Its checksum holds as it stands. It is refused because the reader decodes whatever it is
    // given, which scrambles a plain image.
    EXPECT_EQ(ReadCopierProfileFile(dir.file("plain.bin"), DefaultProfileKey()).status,
              ProfileFileStatus::FormatIncorrect);
    // A longer file: its first 131,072 bytes count.
    std::vector<uint8_t> longer(encoded.bytes());
    longer.resize(COPIER_PROFILE_SIZE + 4096, 0x77);
    writeFile(dir.file("long.bin"), longer.data(), longer.size());
    const ProfileFile l = ReadCopierProfileFile(dir.file("long.bin"), DefaultProfileKey());
    EXPECT_EQ(l.status, ProfileFileStatus::Ok);
    // The 4096 bytes of 0x77 take no part in the decoding or the checksum.
    EXPECT_EQ(l.image, image);
    // Missing: the system's text.
    const ProfileFile missing = ReadCopierProfileFile(dir.file("none.bin"), DefaultProfileKey());
    // A file that cannot be opened is told apart from one with the wrong content.
    EXPECT_EQ(missing.status, ProfileFileStatus::CannotRead);
    EXPECT_EQ(missing.detail, "No such file or directory");
}

TEST(ProfileFile, FailedWriteLeavesWhatWasThere) {
    ScratchDir dir;
    CopierProfileImage image = patterned();
    std::string error;
    // The folder is a file.
    writeFile(dir.file("file"), image.data(), 10);
    // The path runs through a regular file, so the system refuses it; its text has to reach the
    // caller inside the error.
    EXPECT_FALSE(WriteCopierProfileFile(dir.file("file") + "/p.bin", image, DefaultProfileKey(), &error));
    EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
    // The target is a folder: nothing replaces it and no temporary stays behind.
    std::filesystem::create_directory(dir.file("folder.bin"));
    // A file cannot take the name of an existing folder.
    EXPECT_FALSE(WriteCopierProfileFile(dir.file("folder.bin"), image, DefaultProfileKey(), &error));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.bin")));
    // The exact set of names also catches a temporary left by either failed attempt.
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"file", "folder.bin"}));
}
