#include "devxfer.h"
#include "image.h"
#include "image_fixtures.h"
#include "transport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <set>
#include <string>

using namespace imagefixtures;

namespace {

const unsigned char kCheckInfo[4] = {0x01, 0x02, 0x03, 0x04};
const unsigned char kExtra[4] = {0xAA, 0xBB, 0xCC, 0xDD};

int addCheckSum(int kind, const std::string& path, const unsigned char* extra = kExtra,
                const unsigned char* checkInfo = kCheckInfo) {
    NameBuffer name = nameBuffer(path);
    return AddCheckSum(kind, name.data(), extra, checkInfo, "/unused/tools");
}

TEST(ImageCheck, Kind0TakesDataUpToTheTrailerAndNoMore) {
    for (size_t size : {size_t(1048564), size_t(1048565)}) {
        SCOPED_TRACE(size);
        ScratchDir dir;
        const std::string path = dir.file("fw.axf");
        const Bytes data = pattern(size);
        writeFile(path, data);
        devxfer::setError(XFER_ERR_SOCKET);  // left over from an earlier call
        if (size == 1048564) {
            ASSERT_EQ(addCheckSum(0, path), 1);
            EXPECT_EQ(GetLastTransferError(), XFER_ERR_NONE);
            Bytes image = readFile(path);
            ASSERT_EQ(image.size(), 1048576u);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin()));
            EXPECT_EQ(VerifyCheckSum(0, path.c_str()), 1);
        } else {
            EXPECT_EQ(addCheckSum(0, path), 0);
            EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
            EXPECT_EQ(readFile(path), data);
        }
        EXPECT_EQ(dir.entries(), std::set<std::string>{"fw.axf"});
    }
}

TEST(ImageCheck, TrailerRoundTripsThroughVerifyAndCheckInfo) {
    struct Case {
        int kind;
        const char* name;
        size_t block;
        bool storesExtra;
    };
    const Case cases[] = {
        {0, "fw.axf", 1048576, true},
        {4, "fw.bin", 491520, true},
        {1, "FW.BIN", 3145728, false},  // the upload check ignores the case of the extension
        {7, "fw.bin", 3145728, false},  // kinds without a layout of their own are padded as kind 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir dir;
        const std::string path = dir.file(c.name);
        const Bytes data = pattern(5000, static_cast<uint32_t>(c.kind));
        writeFile(path, data);
        ::chmod(path.c_str(), 0640);
        ASSERT_EQ(addCheckSum(c.kind, path), 1);

        Bytes image = readFile(path);
        ASSERT_EQ(image.size(), c.block);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin()));
        EXPECT_EQ(sumOf(image, data.size(), c.block - 12), 0u);  // zero padding
        EXPECT_EQ(Bytes(image.end() - 12, image.end() - 8), (Bytes{0x04, 0x03, 0x02, 0x01}));
        EXPECT_EQ(Bytes(image.end() - 8, image.end() - 4),
                  c.storesExtra ? Bytes(kExtra, kExtra + 4) : Bytes(4, 0));
        EXPECT_EQ(be32(image, c.block - 4), sumOf(image, 0, c.block - 4));
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);

        if (c.kind != 7) {
            EXPECT_EQ(VerifyCheckSum(c.kind, path.c_str()), 1);
            image[1234] ^= 0x40;
            writeFile(path, image);
            devxfer::setError(0);
            EXPECT_EQ(VerifyCheckSum(c.kind, path.c_str()), 0);
            EXPECT_EQ(GetLastTransferError(), 0);  // a failed check is not an error
        }
    }
}

TEST(ImageCheck, CheckInfoComesBackAsTheCallerGaveIt) {
    ScratchDir dir;
    const std::string axf = dir.file("fw.axf");
    writeFile(axf, pattern(100));
    ASSERT_EQ(addCheckSum(0, axf), 1);
    unsigned info = 0, extra = 0;
    ASSERT_EQ(GetCheckInfo(0, axf.c_str(), &info, &extra), 1);
    EXPECT_EQ(info, 0x04030201u);  // the little-endian number of 01 02 03 04
    EXPECT_EQ(extra, 0xDDCCBBAAu);

    const std::string upper = dir.file("FW.BIN");
    writeFile(upper, pattern(100));
    ASSERT_EQ(addCheckSum(1, upper), 1);
    EXPECT_EQ(GetCheckInfo(1, upper.c_str(), &info, &extra), 0);  // wants the extension in lower case
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);

    const std::string lower = dir.file("fw.bin");
    std::filesystem::rename(upper, lower);
    info = 0;
    extra = 99;
    ASSERT_EQ(GetCheckInfo(1, lower.c_str(), &info, &extra), 1);
    EXPECT_EQ(info, 0x04030201u);
    EXPECT_EQ(extra, 99u);  // only kinds 0 and 4 have an extra word

    // A file too short for its trailer.
    const std::string shortFile = dir.file("short.axf");
    writeFile(shortFile, pattern(1048570));
    EXPECT_EQ(GetCheckInfo(0, shortFile.c_str(), &info, &extra), 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
}

TEST(ImageCheck, MissingTrailerWordsAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        int kind;
        const unsigned char* extra;
        const unsigned char* checkInfo;
    };
    const Case cases[] = {{0, nullptr, kCheckInfo}, {4, nullptr, kCheckInfo}, {1, kExtra, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir dir;
        const std::string path = dir.file("fw.axf");
        const Bytes data = pattern(300);
        writeFile(path, data);
        EXPECT_EQ(addCheckSum(c.kind, path, c.extra, c.checkInfo), 0);
        EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
        EXPECT_EQ(readFile(path), data);
    }
    EXPECT_EQ(AddCheckSum(1, nullptr, kExtra, kCheckInfo, nullptr), 0);
    ScratchDir dir;
    EXPECT_EQ(addCheckSum(1, dir.file("missing.bin")), 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
}

TEST(ImageCheck, RecordImageGetsASumPerRecordAndKeepsWhatFollows) {
    ScratchDir dir;
    const std::string path = dir.file("table.bin");
    const Bytes data = pattern(4000);
    writeFile(path, data);
    ASSERT_EQ(AddCheckSum(5, nameBuffer(path).data(), nullptr, nullptr, nullptr), 1);

    const Bytes image = readFile(path);
    ASSERT_EQ(image.size(), 4000u);
    for (size_t r = 0; r < 31; ++r) {
        const size_t at = r * 128;
        EXPECT_EQ(be32(image, at), sumOf(data, at + 4, at + 128)) << r;
        EXPECT_TRUE(std::equal(data.begin() + at + 4, data.begin() + at + 128, image.begin() + at + 4)) << r;
    }
    EXPECT_TRUE(std::equal(data.begin() + 3968, data.end(), image.begin() + 3968));
    EXPECT_EQ(dir.entries(), std::set<std::string>{"table.bin"});
    EXPECT_EQ(VerifyCheckSum(5, path.c_str()), 0);  // never verified here

    const Bytes shortData = pattern(3967);
    writeFile(path, shortData);
    EXPECT_EQ(AddCheckSum(5, nameBuffer(path).data(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
    EXPECT_EQ(readFile(path), shortData);
}

TEST(ImageCheck, AddCheckSumWritesThroughASymbolicLink) {
    ScratchDir dir;
    const std::string real = dir.file("real.axf");
    const std::string link = dir.file("link.axf");
    writeFile(real, pattern(64));
    std::filesystem::create_symlink(real, link);
    ASSERT_EQ(addCheckSum(0, link), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readFile(real).size(), 1048576u);
}

// A kind-2 flash image: the mark, then data, and a last word that brings the sum to 0xAAAA.
Bytes flashImage(uint16_t target = 0xAAAA) {
    Bytes image = pattern(507904, 3);
    std::memcpy(image.data(), "ZD1051", 6);
    uint16_t sum = 0;
    for (size_t i = 0; i + 2 < image.size(); i += 2)
        sum = static_cast<uint16_t>(sum + (image[i] << 8 | image[i + 1]));
    const uint16_t last = static_cast<uint16_t>(target - sum);
    image[image.size() - 2] = static_cast<uint8_t>(last >> 8);
    image[image.size() - 1] = static_cast<uint8_t>(last);
    return image;
}

TEST(ImageCheck, FlashImageUsesTheSixteenBitCheck) {
    struct Case {
        const char* what;
        const char* name;
        Bytes image;
        int result;
        int error;
    };
    Bytes wrongMark = flashImage();
    wrongMark[5] = '2';
    Bytes longer = flashImage();
    longer.push_back(0x55);  // only the first 507,904 bytes count
    const Case cases[] = {
        {"valid", "fw.fsh", flashImage(), 1, 0},
        {"extension in upper case", "FW.FSH", flashImage(), 1, 0},
        {"longer file", "fw.fsh", longer, 1, 0},
        {"sum off by one", "fw.fsh", flashImage(0xAAAB), 0, 0},
        {"wrong mark", "fw.fsh", wrongMark, 0, 0},
        {"short file", "fw.fsh", firstBytes(flashImage(), 507903), 0, XFER_ERR_FILE},
        {"wrong extension", "fw.bin", flashImage(), 0, XFER_ERR_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        writeFile(dir.file(c.name), c.image);
        devxfer::setError(0);
        EXPECT_EQ(VerifyCheckSum(2, dir.file(c.name).c_str()), c.result);
        EXPECT_EQ(GetLastTransferError(), c.error);
    }

    // Preparing a kind-2 image pads it as kind 1 does.
    ScratchDir dir;
    writeFile(dir.file("fw.bin"), pattern(10));
    ASSERT_EQ(addCheckSum(2, dir.file("fw.bin")), 1);
    EXPECT_EQ(readFile(dir.file("fw.bin")).size(), 3145728u);
}

TEST(ImageCheck, VerifyRefusesUnknownKindsWrongNamesAndShortFiles) {
    ScratchDir dir;
    const std::string bin = dir.file("fw.bin");
    writeFile(bin, Bytes(3145728, 0));
    struct Case {
        int kind;
        std::string path;
    };
    const Case cases[] = {
        {3, bin}, {6, bin}, {-1, bin},     // kinds without a check
        {0, bin},                          // wants "axf"
        {1, dir.file("missing.bin")},      // cannot be opened
        {4, "in"},                         // a name shorter than an extension
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        devxfer::setError(0);
        EXPECT_EQ(VerifyCheckSum(c.kind, c.path.c_str()), 0);
        EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
    }
    writeFile(bin, Bytes(3145727, 0));
    EXPECT_EQ(VerifyCheckSum(1, bin.c_str()), 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
    EXPECT_EQ(VerifyCheckSum(1, nullptr), 0);
}

Bytes gunzip(const Bytes& stream) {
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
    Bytes out(1 << 20);
    zs.next_in = const_cast<Bytef*>(stream.data());
    zs.avail_in = static_cast<uInt>(stream.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    inflateEnd(&zs);
    return out;
}

TEST(ImageCheck, Kind3FlattensCompressesAndSealsAnElfProgram) {
    ScratchDir dir;
    writeFile(dir.file("fw.old.axf"), buildElf(typicalProgram()));
    NameBuffer name = nameBuffer(dir.file("fw.old.axf"));
    ASSERT_EQ(AddCheckSum(3, name.data(), nullptr, nullptr, "/no/such/tools"), 1);
    EXPECT_EQ(std::string(name.data()), dir.file("fw.ame"));

    const Bytes image = readFile(dir.file("fw.ame"));
    ASSERT_EQ(image.size(), 262144u);
    EXPECT_EQ(gunzip(image), typicalFlatImage());
    EXPECT_EQ(be32(image, 262136), typicalFlatImage().size());
    EXPECT_EQ(be32(image, 262140), sumOf(image, 0, 262140));
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"fw.old.axf", "fw.ame"}));
}

TEST(ImageCheck, Kind3RefusesWhatDoesNotFit) {
    // Data that does not compress leaves no room for the trailer.
    ScratchDir dir;
    writeFile(dir.file("big.axf"), buildElf({{".text", SHT_PROGBITS, 0, pattern(300000), 0}}));
    NameBuffer big = nameBuffer(dir.file("big.axf"));
    EXPECT_EQ(AddCheckSum(3, big.data(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);

    const Bytes notElf = pattern(500);
    writeFile(dir.file("plain.axf"), notElf);
    NameBuffer plain = nameBuffer(dir.file("plain.axf"));
    EXPECT_EQ(AddCheckSum(3, plain.data(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastTransferError(), XFER_ERR_FILE);
    EXPECT_EQ(std::string(plain.data()), dir.file("plain.axf"));
    EXPECT_EQ(readFile(dir.file("plain.axf")), notElf);
}

}  // namespace

// The image sum works on lanes of 16 bits: lengths around its block size and bytes of 0xFF
// (the fastest way to a lane's limit) must give the plain byte-by-byte sum.
TEST(ImageCheck, ByteSumMatchesThePlainSumAtEveryLaneLimit) {
    auto plain = [](const Bytes& b) {
        uint32_t s = 0;
        for (unsigned char c : b)
            s += c;
        return s;
    };
    for (size_t size : {size_t(0), size_t(1), size_t(15), size_t(4095), size_t(4096), size_t(4097),
                        size_t(3 * 4096 + 17), size_t(3145728)}) {
        SCOPED_TRACE(size);
        const Bytes ones(size, 0xFF);
        EXPECT_EQ(devxfer::byteSum(ones.data(), ones.size()), plain(ones));
        const Bytes mixed = pattern(size);
        EXPECT_EQ(devxfer::byteSum(mixed.data(), mixed.size()), plain(mixed));
    }
}
