// UpLoad by type against simulated devices: what each type sends under which command,
// the checks that keep a device untouched, the address list as a device stores it, and
// the device's refusals, silence and final status.
#include "mfpsim/Fleet.h"
#include "upload_fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace uploadfixtures;
using namespace std::string_literals;

namespace {

// What a type's test file is made of.
enum class Source { Plain, Fixed, Small, Axf, Bin, Fsh, Colour, AddressList, None };

struct TypeRow {
    unsigned type;
    int32_t command;  // 0: no upload at all
    Source source;
};

// Written out from the device's command list, not taken from the library.
const TypeRow kTypes[] = {
    {0, 4, Source::Fixed},    {1, 3, Source::Axf},     {2, 5, Source::Colour},   {3, 6, Source::AddressList},
    {4, 7, Source::Plain},    {5, 8, Source::Bin},     {6, 9, Source::Fsh},      {7, 19, Source::Plain},
    {8, 20, Source::Plain},   {9, 21, Source::Plain},  {10, 10, Source::Fixed},  {11, 11, Source::Fixed},
    {12, 0, Source::None},    {13, 13, Source::Fixed}, {14, 14, Source::Fixed},  {15, 15, Source::Fixed},
    {16, 16, Source::Fixed},  {17, 17, Source::Fixed}, {18, 18, Source::Fixed},  {19, 42, Source::Small},
    {20, 22, Source::Plain},  {21, 23, Source::Plain}, {22, 24, Source::Plain},  {23, 25, Source::Plain},
    {24, 33, Source::Bin},    {25, 36, Source::Plain}, {26, 35, Source::Plain},  {27, 38, Source::Axf},
    {28, 39, Source::Colour}, {29, 40, Source::Plain}, {30, 104, Source::Fixed}, {31, 28, Source::Plain},
    {32, 44, Source::Plain},  {33, 0, Source::None},   {40, 0, Source::None},    {0xFFFFFFFFu, 0, Source::None},
};

struct Outcome {
    int result;
    int error;
};
Outcome upload(const std::string& ip, unsigned type, const char* file) {
    int error = -1;
    int result = UpLoad(ip.c_str(), type, file, &error);
    return {result, error};
}

mfpsim::Faults withFaults(void (*change)(mfpsim::Faults&)) {
    mfpsim::Faults f;
    change(f);
    return f;
}

// A device files an upload that ended early once it finds the connection closed, which
// can be a moment after UpLoad has returned.
mfpsim::DeviceState stateOnceFiled(mfpsim::Device& device, int32_t command) {
    for (int i = 0; i < 400; ++i) {
        mfpsim::DeviceState s = device.state();
        if (s.uploads.count(command))
            return s;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return device.state();
}

class UploadTypes : public ::testing::Test {
  protected:
    ShortWaits waits{5};  // T1 = 60 s is 300 ms here
    imagefixtures::ScratchDir dir;
    mfpsim::Fleet fleet;
    mfpsim::Device& device = fleet.add();
    std::string ip = device.address();

    // A file for the type, and the bytes the device should end up with.
    std::string sourceFor(Source source, Bytes& expected) {
        std::string path;
        switch (source) {
        case Source::Plain: path = plainFile(dir, "data.dat", 2500); break;
        case Source::Fixed: path = plainFile(dir, "fixed.dat", 36864); break;
        case Source::Small: path = plainFile(dir, "records.dat", 3968); break;
        case Source::Axf: path = checkedImage(dir, 0, "fw.axf"); break;
        case Source::Bin: path = checkedImage(dir, 1, "fw.BIN"); break;
        case Source::Fsh: path = flashImage(dir, "fw.fsh"); break;
        case Source::Colour:
            path = plainFile(dir, "profile.bin", 262144);
            expected = readFile(path);
            expected.resize(131072);
            return path;
        case Source::AddressList: {
            testfiles::AddressList list = eightContacts();
            expected = expectedBlocks(list, 8);
            return addressListFile(dir, list);
        }
        case Source::None: return plainFile(dir, "any.dat", 36864);
        }
        expected = readFile(path);
        return path;
    }
};

}  // namespace

TEST_F(UploadTypes, EveryTypeSendsItsSourceUnderItsCommand) {
    for (const TypeRow& row : kTypes) {
        SCOPED_TRACE("type " + std::to_string(row.type));
        device.update([](mfpsim::DeviceState& s) {
            s.uploads.clear();
            s.requests.clear();
        });
        Bytes expected;
        std::string file = sourceFor(row.source, expected);
        Outcome o = upload(ip, row.type, file.c_str());
        mfpsim::DeviceState s = device.state();
        if (row.source == Source::None) {
            EXPECT_EQ(o.result, 0);
            EXPECT_EQ(o.error, XFER_ERR_NONE);
            EXPECT_TRUE(s.requests.empty());
            continue;
        }
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.error, XFER_ERR_NONE);
        ASSERT_EQ(s.requests.size(), 1u);
        EXPECT_EQ(s.requests[0].verb, 1);
        EXPECT_EQ(s.requests[0].command, row.command);
        ASSERT_EQ(s.uploads.count(row.command), 1u);
        const mfpsim::UploadRecord& r = s.uploads[row.command];
        EXPECT_EQ(r.announcedSize, int32_t(expected.size()));
        EXPECT_TRUE(r.data == expected);
        EXPECT_TRUE(r.complete);
    }
}

TEST_F(UploadTypes, ChecksBeforeConnectingLeaveTheDeviceUntouched) {
    std::string badAxf = checkedImage(dir, 0, "bad.axf");
    {
        Bytes b = readFile(badAxf);
        b[100] ^= 1;
        writeFile(badAxf, b);
    }
    std::string notFp = plainFile(dir, "book.fp", 200);
    std::string shortFp = dir.file("short.fp");
    writeFile(shortFp, Bytes{'F', 'P', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    struct Case {
        const char* what;
        unsigned type;
        std::string file;
        int error;
    } cases[] = {
        {"type 0, one byte short", 0, plainFile(dir, "a.dat", 36863), XFER_ERR_FILE},
        {"type 10, one byte long", 10, plainFile(dir, "b.dat", 36865), XFER_ERR_FILE},
        {"type 30, empty", 30, plainFile(dir, "c.dat", 0), XFER_ERR_FILE},
        {"type 1, a .bin image", 1, checkedImage(dir, 1, "fw.bin"), XFER_ERR_CHECKSUM},
        {"type 5, an .axf image", 5, checkedImage(dir, 0, "fw.axf"), XFER_ERR_CHECKSUM},
        {"type 27, a changed byte", 27, badAxf, XFER_ERR_CHECKSUM},
        {"type 6, no flash image", 6, plainFile(dir, "x.fsh", kFshSize), XFER_ERR_CHECKSUM},
        {"type 24, missing", 24, dir.file("none.bin"), XFER_ERR_CHECKSUM},
        {"type 4, missing", 4, dir.file("none.dat"), XFER_ERR_FILE},
        {"type 4, a folder", 4, dir.path().string(), XFER_ERR_FILE},
        {"type 3, not an address list", 3, notFp, XFER_ERR_FILE},
        {"type 3, head cut short", 3, shortFp, XFER_ERR_FILE},
        {"type 3, missing", 3, dir.file("none.fp"), XFER_ERR_FILE},
    };
    for (const auto& c : cases) {
        Outcome o = upload(ip, c.type, c.file.c_str());
        EXPECT_EQ(o.result, 0) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }
    EXPECT_EQ(upload(ip, 4, nullptr).error, XFER_ERR_FILE);
    EXPECT_EQ(upload(ip, 1, nullptr).error, XFER_ERR_CHECKSUM);
    EXPECT_EQ(upload(ip, 3, nullptr).error, XFER_ERR_FILE);
    EXPECT_TRUE(device.state().requests.empty());
}

TEST_F(UploadTypes, FileTooLongForTheSizeWordIsRefusedBeforeConnecting) {
    std::string path = dir.file("huge.dat");
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(1) << 31), 0);  // sparse: no room taken
    ::close(fd);
    Outcome o = upload(ip, 4, path.c_str());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.error, XFER_ERR_FILE);
    EXPECT_TRUE(device.state().requests.empty());
}

TEST_F(UploadTypes, NonUploadTypesClearAnEarlierError) {
    for (unsigned type : {12u, 40u}) {
        ASSERT_EQ(upload(ip, 4, dir.file("missing").c_str()).error, XFER_ERR_FILE);
        Outcome o = upload(ip, type, plainFile(dir, "f.dat", 100).c_str());
        EXPECT_EQ(o.result, 0) << type;
        EXPECT_EQ(o.error, XFER_ERR_NONE) << type;
        EXPECT_EQ(devxfer::lastError(), XFER_ERR_NONE) << type;
    }
    int* noErrorArgument = nullptr;
    EXPECT_EQ(UpLoad(ip.c_str(), 12, "x", noErrorArgument), 0);
    EXPECT_TRUE(device.state().requests.empty());
}

TEST_F(UploadTypes, TypeNineteenAboveItsLimitStopsAfterTheSizeWord) {
    Outcome o = upload(ip, 19, plainFile(dir, "records.dat", 3969).c_str());
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.error, XFER_ERR_FILE);
    mfpsim::DeviceState s = stateOnceFiled(device, 42);
    ASSERT_EQ(s.uploads.count(42), 1u);
    EXPECT_EQ(s.uploads[42].announcedSize, 3969);
    EXPECT_TRUE(s.uploads[42].data.empty());
    EXPECT_FALSE(s.uploads[42].complete);
}

TEST_F(UploadTypes, AddressListFollowsTheChainForAsManyEntriesAsTheDeviceTakes) {
    device.update([](mfpsim::DeviceState& s) { s.capacity = 5; });
    testfiles::AddressList list = eightContacts();
    // Chain 7, 6, ..., 0: the device gets contact7 to contact3.
    list.setFirstEntry(list.entryAt[7]);
    for (size_t i = 7; i > 0; --i)
        list.setNext(i, list.entryAt[i - 1]);
    Outcome o = upload(ip, 3, addressListFile(dir, list).c_str());
    EXPECT_EQ(o.result, 1);
    mfpsim::UploadRecord r = device.state().uploads[6];
    EXPECT_EQ(r.announcedSize, 640);
    ASSERT_EQ(r.data.size(), 640u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data.data()) + i * 128 + 6),
                  "contact" + std::to_string(7 - i));
}

TEST_F(UploadTypes, AddressListBlocksAsTheDeviceStoresThem) {
    const std::string address80 = [] {
        std::string s;
        for (int i = 0; i < 80; ++i)
            s += char('0' + i % 10);
        return s;
    }();
    testfiles::AddressList list = testfiles::makeAddressList({
        testfiles::contact("Fax desk", "FAXESS", "0123456789"),
        testfiles::contact("Mail", "SMTP", address80),
        testfiles::contact("Other", "X400", "x"),
        {{testfiles::kTagName, "Nameless"}},
    });
    Outcome o = upload(ip, 3, addressListFile(dir, list).c_str());
    ASSERT_EQ(o.result, 1);
    Bytes d = device.state().uploads[6].data;
    ASSERT_EQ(d.size(), 4u * 128);
    auto at = [&](int block, size_t from, size_t to) {
        return std::string(d.begin() + block * 128 + long(from), d.begin() + block * 128 + long(to));
    };
    EXPECT_EQ(d[26], 'f');
    EXPECT_EQ(d[128 + 26], 'e');
    EXPECT_EQ(d[256 + 26], 'e');
    EXPECT_EQ(at(0, 4, 6), "\xFF\xFF");
    EXPECT_EQ(at(1, 28, 100), address80.substr(0, 72));
    EXPECT_EQ(d[128 + 100], 0);
    EXPECT_EQ(at(1, 101, 108), address80.substr(73, 7));
    EXPECT_EQ(at(1, 108, 111), std::string(3, '\0'));
    // The last entry has only a name: kind and address stay those of the entry before.
    EXPECT_EQ(at(3, 6, 14), "Nameless");
    EXPECT_EQ(d[384 + 26], 'e');
    EXPECT_EQ(at(3, 28, 30), "x\0"s);
}

TEST_F(UploadTypes, DeviceFaults) {
    std::string file = plainFile(dir, "data.dat", 5000);
    struct Case {
        const char* what;
        mfpsim::Faults faults;
        int result;
        int error;
        bool dataArrives;
    } cases[] = {
        {"refuses", withFaults([](mfpsim::Faults& f) { f.refuse = true; }), 0, XFER_ERR_REFUSED, false},
        {"stalls", withFaults([](mfpsim::Faults& f) { f.stall = true; }), 0, XFER_ERR_TIMEOUT, false},
        {"final status 5", withFaults([](mfpsim::Faults& f) { f.finalStatus = 5; }), 0, 5, true},
        {"closes before the status", withFaults([](mfpsim::Faults& f) { f.closeAfterBytes = 4; }), 0, XFER_ERR_SOCKET,
         true},
        {"answers late", withFaults([](mfpsim::Faults& f) { f.replyDelayMs = 400; }), 0, XFER_ERR_TIMEOUT, false},
    };
    for (const auto& c : cases) {
        device.update([&](mfpsim::DeviceState& s) {
            s.faults = c.faults;
            s.uploads.clear();
            s.requests.clear();
        });
        Outcome o = upload(ip, 4, file.c_str());
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
        mfpsim::DeviceState s = device.state();
        EXPECT_EQ(s.requests.size(), 1u) << c.what;
        EXPECT_EQ(s.uploads.count(7) && s.uploads[7].data.size() == 5000, c.dataArrives) << c.what;
    }
}

TEST_F(UploadTypes, SlowDeviceIsWaitedForOnlyByTheTypesWithLongWaits) {
    device.update([](mfpsim::DeviceState& s) { s.faults.replyDelayMs = 400; });  // 80 protocol seconds
    std::string image = checkedImage(dir, 1, "fw.bin");
    EXPECT_EQ(upload(ip, 5, image.c_str()).result, 1);
    EXPECT_EQ(upload(ip, 24, image.c_str()).result, 1);
    EXPECT_EQ(upload(ip, 1, checkedImage(dir, 0, "fw.axf").c_str()).error, XFER_ERR_TIMEOUT);
    EXPECT_EQ(upload(ip, 3, addressListFile(dir, eightContacts()).c_str()).error, XFER_ERR_TIMEOUT);
}

// A checked image is read once: the bytes the check covers go out from memory, what follows
// them from the file, and the device gets the whole file in order.
TEST_F(UploadTypes, CheckedImageLongerThanItsCheckGoesOutWhole) {
    std::string path = checkedImage(dir, 1, "long.bin");
    Bytes bytes = readFile(path);
    const Bytes tail = pattern(70000, 23);  // more than one file block after the checked part
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    writeFile(path, bytes);
    Outcome o = upload(ip, 5, path.c_str());
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.error, XFER_ERR_NONE);
    mfpsim::UploadRecord r = device.state().uploads[8];
    EXPECT_EQ(r.announcedSize, int32_t(bytes.size()));
    EXPECT_TRUE(r.data == bytes);
}
