// Source files for upload tests: plain files, images that pass their check, colour
// tables and address lists, each in a scratch folder of the test's own.
#pragma once

#include "../../unit/devxfer/image_fixtures.h"
#include "AddressListBuilder.h"
#include "addresslist.h"
#include "devxfer.h"
#include "transport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace uploadfixtures {

using imagefixtures::Bytes;
using imagefixtures::pattern;
using imagefixtures::readFile;
using imagefixtures::writeFile;

constexpr size_t kAxfSize = 1048576;
constexpr size_t kBinSize = 3145728;
constexpr size_t kFshSize = 507904;

// A file of `size` bytes named `name` in the folder; returns its path.
inline std::string plainFile(const imagefixtures::ScratchDir& dir, const std::string& name, size_t size,
                             uint32_t seed = 7) {
    std::string path = dir.file(name);
    writeFile(path, pattern(size, seed));
    return path;
}

// An image of kind 0 (".axf") or 1 (".bin") that passes VerifyCheckSum, made the way the
// firmware tools make them.
inline std::string checkedImage(const imagefixtures::ScratchDir& dir, int kind, const std::string& name) {
    std::string path = plainFile(dir, name, 5000, 11);
    imagefixtures::NameBuffer buffer = imagefixtures::nameBuffer(path);
    const unsigned char extra[4] = {1, 2, 3, 4};
    const unsigned char info[4] = {5, 6, 7, 8};
    EXPECT_EQ(AddCheckSum(kind, buffer.data(), extra, info, ""), 1) << path;
    return path;
}

// A ".fsh" image that passes the 16-bit check: "ZD1051" first and the big-endian words
// summing to 0xAAAA, which the last word makes up.
inline std::string flashImage(const imagefixtures::ScratchDir& dir, const std::string& name) {
    Bytes b = pattern(kFshSize, 13);
    const char mark[] = "ZD1051";
    std::copy(mark, mark + 6, b.begin());
    uint16_t sum = 0;
    for (size_t at = 0; at + 2 < kFshSize; at += 2)
        sum = uint16_t(sum + (b[at] << 8 | b[at + 1]));
    uint16_t last = uint16_t(0xAAAA - sum);
    b[kFshSize - 2] = uint8_t(last >> 8);
    b[kFshSize - 1] = uint8_t(last);
    std::string path = dir.file(name);
    writeFile(path, b);
    return path;
}

inline std::string addressListFile(const imagefixtures::ScratchDir& dir, const testfiles::AddressList& list,
                                   const std::string& name = "book.fp") {
    std::string path = dir.file(name);
    writeFile(path, list.bytes);
    return path;
}

// The blocks the device should get for the first `entries` entries of a list.
inline Bytes expectedBlocks(const testfiles::AddressList& list, int32_t entries) {
    std::vector<unsigned char> blocks;
    devxfer::AddressListHead head;
    EXPECT_TRUE(devxfer::readAddressListHead(list.bytes.data(), list.bytes.size(), head));
    EXPECT_TRUE(devxfer::buildAddressBlocks(list.bytes.data(), list.bytes.size(), head, entries, blocks));
    return Bytes(blocks.begin(), blocks.end());
}

// Eight contacts named "contact0" to "contact7", chained in file order.
inline testfiles::AddressList eightContacts() {
    std::vector<testfiles::AddressEntry> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back(testfiles::contact("contact" + std::to_string(i), i % 2 ? "FAXESS" : "SMTP",
                                             "user" + std::to_string(i) + "@example.org"));
    return testfiles::makeAddressList(entries);
}

// Shortens the protocol's waits for the whole test, and restores them after.
class ShortWaits {
  public:
    explicit ShortWaits(int msPerSecond) { devxfer::setWaitUnitForTesting(msPerSecond); }
    ~ShortWaits() { devxfer::setWaitUnitForTesting(1000); }
};

}  // namespace uploadfixtures
