// The service-pack header, its check byte and layout, and the identity stamp of the settings image.
#include "core/firmware/FirmwareUpdate.h"
#include "core/firmware/ServicePack.h"

#include "ScratchDir.h"
#include "ServicePackBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

using namespace orvane::firmware;
using testsupport::ScratchDir;
using testsupport::ServicePackBuilder;

namespace {

ServicePackInfo read(const std::vector<uint8_t>& bytes) { return ReadServicePack(bytes.data(), bytes.size()); }

uint32_t be32(const std::vector<uint8_t>& image, size_t at) {
    return static_cast<uint32_t>(image[at]) << 24 | static_cast<uint32_t>(image[at + 1]) << 16 |
           static_cast<uint32_t>(image[at + 2]) << 8 | image[at + 3];
}

}  // namespace

TEST(ServicePack, HeaderOfAGoodPack) {
    const auto bytes = ServicePackBuilder(4501).component(0, 100).component(7, 3968).bytes();
    const ServicePackInfo info = read(bytes);
    EXPECT_TRUE(info.checkOk);
    EXPECT_TRUE(info.usable());
    EXPECT_EQ(info.productId, 4501u);
    EXPECT_EQ(info.flags, 0x81);
    EXPECT_EQ(info.lengths[0], 100u);
    EXPECT_EQ(info.lengths[7], 3968u);
    EXPECT_EQ(info.offsets[0], 38u);
    EXPECT_EQ(info.offsets[7], 138u);
    EXPECT_TRUE(info.present(0));
    EXPECT_FALSE(info.present(1));
}

TEST(ServicePack, LayoutFaults) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ServicePackLayout layout;
        int badComponent;
    };
    auto truncated = ServicePackBuilder().component(0, 10).component(3, 50).bytes();
    truncated.pop_back();
    ServicePackBuilder::seal(truncated);
    auto shortHeader = ServicePackBuilder().bytes();
    shortHeader.resize(37);
    ServicePackBuilder::seal(shortHeader);
    const Case cases[] = {
        {"flags 0", ServicePackBuilder().bytes(), ServicePackLayout::Ok, -1},
        {"empty", {}, ServicePackLayout::Empty, -1},
        {"shorter than the header", shortHeader, ServicePackLayout::ShortHeader, -1},
        {"last component cut", truncated, ServicePackLayout::Truncated, 3},
        {"longer than the staging buffer",
         ServicePackBuilder().component(1, 10).announce(1, FIRMWARE_STAGING_BUFFER_SIZE + 1).bytes(),
         ServicePackLayout::Oversized, 1},
        {"exactly the staging buffer, cut",
         ServicePackBuilder().component(6, 10).announce(6, FIRMWARE_STAGING_BUFFER_SIZE).bytes(),
         ServicePackLayout::Truncated, 6},
        // A length of 0xFFFFFFFF on each present component must not wrap the running offset.
        {"huge lengths", ServicePackBuilder().flags(0xFF).announce(0, 0xFFFFFFFF).bytes(), ServicePackLayout::Oversized,
         0},
        // Lengths of absent components are not looked at.
        {"absent component's length", ServicePackBuilder().component(2, 5).announce(4, 0xFFFFFFFF).bytes(),
         ServicePackLayout::Ok, -1},
    };
    for (const Case& c : cases) {
        const ServicePackInfo info = read(c.bytes);
        EXPECT_EQ(info.layout, c.layout) << c.name;
        EXPECT_EQ(info.badComponent, c.badComponent) << c.name;
        EXPECT_EQ(info.usable(), c.layout == ServicePackLayout::Ok && info.checkOk) << c.name;
        EXPECT_FALSE(DescribeLayout(info).empty() && c.layout != ServicePackLayout::Ok) << c.name;
    }
}

TEST(ServicePack, AnyChangedByteBreaksTheCheck) {
    const auto good = ServicePackBuilder().component(0, 64).component(5, 64).bytes();
    for (size_t at : {size_t{1}, size_t{5}, size_t{6}, size_t{37}, size_t{38}, good.size() - 1}) {
        auto bad = good;
        bad[at] ^= 0x40;
        const ServicePackInfo info = read(bad);
        EXPECT_FALSE(info.checkOk) << at;
        EXPECT_FALSE(info.usable()) << at;
    }
    auto badCheck = good;
    badCheck[0] ^= 1;
    EXPECT_FALSE(read(badCheck).checkOk);
}

TEST(ServicePack, FileReadsAsTheBytesDo) {
    ScratchDir dir;
    // Larger than one read piece, so that the sum runs over several.
    const auto bytes = ServicePackBuilder(4502).component(0, 200000).component(6, 70000).bytes();
    ServicePackBuilder::writeBytes(dir.file("pack.spf"), bytes);
    std::string error;
    const auto info = ReadServicePackFile(dir.file("pack.spf"), &error);
    ASSERT_TRUE(info) << error;
    const ServicePackInfo mem = read(bytes);
    EXPECT_TRUE(info->checkOk);
    EXPECT_EQ(info->sum, mem.sum);
    EXPECT_EQ(info->productId, 4502u);
    EXPECT_EQ(info->lengths, mem.lengths);
    EXPECT_EQ(info->offsets, mem.offsets);
    EXPECT_EQ(info->fileSize, bytes.size());

    EXPECT_FALSE(ReadServicePackFile(dir.file("missing.spf"), &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_FALSE(ReadServicePackFile(dir.str(), &error));
    EXPECT_EQ(error, "Is a directory");
    // A FIFO would block and a device would never end: only regular files are read.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(ReadServicePackFile(dir.file("fifo"), &error));
    EXPECT_EQ(error, "Not a regular file");
    EXPECT_FALSE(ReadServicePackFile("/dev/zero", &error));
}

TEST(StampDeviceIdentity, WritesTextsMacAndSumsOnARealSettingsImage) {
    std::vector<uint8_t> image(36864, 0);
    // Bytes at the edges of the two summed ranges, and just outside them.
    image[3] = 0xF0;
    image[4] = 0x10;
    image[99] = 0x20;
    image[100] = 0xFF;
    image[811] = 0xF0;
    image[812] = 0x01;
    image[1039] = 0x02;
    image[1040] = 0xFF;

    orvane::DeviceInfoArea info{};
    const char first[] = "FIRST-IDENTITY-17";   // 17 characters
    const char second[] = "SECOND-ID-TEXT16";   // 16 characters; byte 196 follows it
    std::memcpy(info.record(0) + 20, first, 17);
    std::memcpy(info.record(0) + 180, second, 16);
    info.record(0)[196] = 'Z';
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(info.record(0) + 298, mac, 6);

    ASSERT_TRUE(StampDeviceIdentity(image.data(), image.size(), info));

    auto text = [&](size_t at) { return std::string(image.begin() + at, image.begin() + at + 17); };
    const std::string secondWithNext = std::string(second) + "Z";
    EXPECT_EQ(text(828), first);
    EXPECT_EQ(text(988), secondWithNext);
    EXPECT_EQ(text(33596), first);
    EXPECT_EQ(text(33756), secondWithNext);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 6, image.begin() + 12), std::vector<uint8_t>(mac, mac + 6));

    // Bytes 4-99: 0x10 + 0x20 + the MAC written before the sum.
    EXPECT_EQ(be32(image, 0), 0x10u + 0x20 + 0x11 + 0x22 + 0x33 + 0x44 + 0x55);
    // Bytes 812-1039: 0x01 + 0x02 + both texts written before the sum; the same in the second copy.
    uint32_t texts = 0;
    for (char c : std::string(first) + secondWithNext)
        texts += static_cast<uint8_t>(c);
    EXPECT_EQ(be32(image, 808), 0x01u + 0x02 + texts);
    EXPECT_EQ(be32(image, 33576), be32(image, 808));
    EXPECT_EQ(image[1040], 0xFF);
    EXPECT_EQ(image[33575], 0);
}

TEST(StampDeviceIdentity, ImageTooShortIsLeftAlone) {
    std::vector<uint8_t> image(STAMP_IMAGE_MIN_SIZE - 1, 0xAB);
    orvane::DeviceInfoArea info{};
    info.bytes.fill('x');
    EXPECT_FALSE(StampDeviceIdentity(image.data(), image.size(), info));
    EXPECT_EQ(image, std::vector<uint8_t>(STAMP_IMAGE_MIN_SIZE - 1, 0xAB));
    image.push_back(0xAB);
    EXPECT_TRUE(StampDeviceIdentity(image.data(), image.size(), info));
}

TEST(FirmwareProgress, EachStepNamesItsComponent) {
    using Kind = FirmwareUpdateEvent::Kind;
    auto event = [](Kind kind, int component, uint32_t length = 0, unsigned seconds = 0) {
        FirmwareUpdateEvent e;
        e.kind = kind;
        e.component = component;
        e.length = length;
        e.seconds = seconds;
        return e;
    };
    struct Case {
        FirmwareUpdateEvent event;
        std::string text;
    };
    const Case cases[] = {
        {event(Kind::Sending, 0, 700), "Sending component 0, scanner firmware (700 bytes)..."},
        {event(Kind::Sending, 7, 64), "Sending component 7, E1 AME (64 bytes)..."},
        {event(Kind::ReadingIdentity, 2, 36864), "Reading the device information for component 2, settings image..."},
        {event(Kind::IdentityMissing, 2), "Left out component 2, settings image: the device information could not be read"},
        {event(Kind::Sent, 3), "Sent component 3, localization"},
        {event(Kind::Pausing, 5, 0, 7), "Sent component 5, " + std::string(g_firmwareComponents[5].description) +
                                            "; waiting 7 seconds before the next component..."},
        {event(Kind::Started, -1), ""},
        {event(Kind::Finished, -1), ""},
        {event(Kind::Sending, 8), ""},  // no such component
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirmwareProgressText(c.event), c.text) << static_cast<int>(c.event.kind);
}
