// UpLoad against scripted peers: the exact bytes on the wire, and every way a device can
// answer, stay silent or go away in the middle.
#include "LoopbackPeer.h"
#include "upload_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

using namespace uploadfixtures;
using testpeer::LoopbackPeer;

namespace {

using testpeer::cat;
Bytes w(int32_t v) { return testpeer::word(v); }
Bytes head(int32_t command) { return cat({w(1), w(command)}); }

// How the scripted device answers one upload.
struct Script {
    bool answer = true;  // false: after the head, silence until the client closes
    bool hangUpAfterHead = false;
    int acceptDelayMs = 0;
    int32_t accept = 1;
    std::optional<int32_t> capacity;  // sent after the accept word (the address list's)
    bool hangUpAfterAccept = false;
    long readData = -1;  // data bytes read before the status; -1: all announced
    bool sendStatus = true;
    int statusDelayMs = 0;
    int32_t status = 0;
    bool hangUpAtEnd = false;  // close after the status (or in its place), the rest unread
    std::function<void()> onSizeWord;  // runs once the size word has arrived, before any data is read
};

// The default script with some answers changed.
Script scripted(void (*change)(Script&)) {
    Script s;
    change(s);
    return s;
}

void pause(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Reads up to `len` bytes into `out`; false when the client closed first.
bool readInto(int fd, Bytes& out, size_t len) {
    unsigned char buf[16384];
    while (len > 0) {
        ssize_t n = ::recv(fd, buf, std::min(len, sizeof buf), 0);
        if (n <= 0)
            return false;
        out.insert(out.end(), buf, buf + n);
        len -= size_t(n);
    }
    return true;
}

class UploadPeer {
  public:
    explicit UploadPeer(Script script) : m_script(script), m_peer([this](int fd) { serve(fd); }) {}

    const char* ip() const { return m_peer.ip(); }
    int connections() const { return m_peer.connections(); }

    // Everything the client sent on its (last) connection, once it has closed.
    Bytes received() {
        for (int i = 0; i < 1000 && !m_done; ++i)
            pause(5);
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

  private:
    void serve(int fd) {
        Bytes got;
        exchange(fd, got);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received = std::move(got);
        m_done = true;
    }

    void exchange(int fd, Bytes& got) {
        const Script& s = m_script;
        if (!readInto(fd, got, 8) || s.hangUpAfterHead)
            return;
        if (!s.answer) {
            Bytes rest = testpeer::readAll(fd);
            got.insert(got.end(), rest.begin(), rest.end());
            return;
        }
        pause(s.acceptDelayMs);
        testpeer::sendWord(fd, s.accept);
        if (s.accept != 0 && s.capacity)
            testpeer::sendWord(fd, *s.capacity);
        if (s.accept != 0 && s.hangUpAfterAccept)
            return;
        if (s.accept == 0 || !readInto(fd, got, 4)) {
            Bytes rest = testpeer::readAll(fd);
            got.insert(got.end(), rest.begin(), rest.end());
            return;
        }
        int32_t size = int32_t(devxfer::getLE32(got.data() + got.size() - 4));
        if (s.onSizeWord)
            s.onSizeWord();
        size_t want = size > 0 ? size_t(size) : 0;
        if (s.readData >= 0)
            want = std::min(want, size_t(s.readData));
        if (!readInto(fd, got, want))
            return;
        if (s.sendStatus) {
            pause(s.statusDelayMs);
            testpeer::sendWord(fd, s.status);
        }
        if (s.hangUpAtEnd)
            return;
        Bytes rest = testpeer::readAll(fd);
        got.insert(got.end(), rest.begin(), rest.end());
    }

    Script m_script;
    std::mutex m_mutex;
    Bytes m_received;
    std::atomic<bool> m_done{false};
    LoopbackPeer m_peer;
};

struct Outcome {
    int result;
    int error;
};
Outcome upload(const char* ip, unsigned type, const std::string& file) {
    int error = -1;
    int result = UpLoad(ip, type, file.c_str(), &error);
    return {result, error};
}

constexpr int kUnitMs = 4;  // one protocol second: T1 = 60 s is 240 ms here

struct EarlyEnd {
    const char* what;
    Script script;
    int error;
};

// Each device ends the exchange before the size word: the upload fails with the case's
// error, a silent device only after the 60-second wait, and the device saw the head alone.
void expectEndsAfterHead(const std::vector<EarlyEnd>& cases, unsigned type, int32_t command, const std::string& file) {
    for (const auto& c : cases) {
        UploadPeer dev(c.script);
        auto started = std::chrono::steady_clock::now();
        Outcome o = upload(dev.ip(), type, file);
        EXPECT_EQ(o.result, 0) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
        EXPECT_EQ(dev.received(), head(command)) << c.what;
        if (c.error == XFER_ERR_TIMEOUT) {
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(60 * kUnitMs)) << c.what;
        }
    }
}

class UploadWire : public ::testing::Test {
  protected:
    ShortWaits waits{kUnitMs};
    imagefixtures::ScratchDir dir;
};

}  // namespace

TEST_F(UploadWire, FileGoesOutAsHeadSizeWordAndData) {
    for (size_t size : {size_t(1), size_t(1023), size_t(1024), size_t(2500), size_t(70000)}) {
        UploadPeer dev(Script{});
        std::string file = plainFile(dir, "data.bin", size, uint32_t(size));
        Outcome o = upload(dev.ip(), 4, file);
        EXPECT_EQ(o.result, 1) << size;
        EXPECT_EQ(o.error, 0) << size;
        EXPECT_EQ(dev.received(), cat({head(7), w(int32_t(size)), readFile(file)})) << size;
    }
    EXPECT_EQ(w(1024), (Bytes{0x00, 0x04, 0x00, 0x00}));
}

TEST_F(UploadWire, DeviceThatDoesNotTakeTheRequestGetsNothingAfterTheHead) {
    expectEndsAfterHead(
        {
            {"accept word 0", scripted([](Script& s) { s.accept = 0; }), XFER_ERR_REFUSED},
            {"hangs up after the head", scripted([](Script& s) { s.hangUpAfterHead = true; }), XFER_ERR_REFUSED},
            {"silent", scripted([](Script& s) { s.answer = false; }), XFER_ERR_TIMEOUT},
        },
        4, 7, plainFile(dir, "data.bin", 3000));
}

TEST_F(UploadWire, FinalStatusDecidesTheResult) {
    struct Case {
        const char* what;
        Script script;
        int result;
        int error;
    } cases[] = {
        {"status 0", Script{}, 1, XFER_ERR_NONE},
        {"status 5", scripted([](Script& s) { s.status = 5; }), 0, 5},
        {"status -3", scripted([](Script& s) { s.status = -3; }), 0, -3},
        {"no status", scripted([](Script& s) { s.sendStatus = false; }), 0, XFER_ERR_TIMEOUT},
        {"status too late", scripted([](Script& s) { s.statusDelayMs = 120 * kUnitMs; }), 0, XFER_ERR_TIMEOUT},
        {"closes instead", scripted([](Script& s) {
             s.sendStatus = false;
             s.hangUpAtEnd = true;
         }),
         0, XFER_ERR_SOCKET},
    };
    std::string file = plainFile(dir, "data.bin", 5000);
    for (const auto& c : cases) {
        Script script = c.script;
        UploadPeer dev(script);
        Outcome o = upload(dev.ip(), 4, file);
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }
}

TEST_F(UploadWire, DeviceThatConfirmsAfterTakingOnlyPartOfTheDataIsAFailure) {
    // It reads 2 KiB, answers 0 and goes away; the rest of the file cannot be sent.
    Script s;
    s.readData = 2048;
    s.hangUpAtEnd = true;
    UploadPeer dev(s);
    std::string file = plainFile(dir, "big.bin", 8 << 20);
    Outcome o = upload(dev.ip(), 4, file);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.error, XFER_ERR_SOCKET);
}

TEST_F(UploadWire, FileThatChangesDuringTheUploadNeverSendsOtherThanTheAnnouncedBytes) {
    // Larger than what the socket buffers hold, so most of it is still to be read when it changes.
    const size_t size = 12 << 20;
    std::string file = plainFile(dir, "changing.bin", size);
    const Bytes original = readFile(file);
    {
        Script s;
        s.onSizeWord = [&] { std::filesystem::resize_file(file, 10); };
        UploadPeer dev(s);
        Outcome o = upload(dev.ip(), 4, file);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.error, XFER_ERR_FILE);  // it ends rather than leave the device waiting
        EXPECT_LT(dev.received().size(), 12 + size);
    }
    writeFile(file, original);
    {
        Script s;
        s.onSizeWord = [&] { std::filesystem::resize_file(file, size + 5000); };
        UploadPeer dev(s);
        Outcome o = upload(dev.ip(), 4, file);
        EXPECT_EQ(o.result, 1);
        EXPECT_TRUE(dev.received() == cat({head(7), w(int32_t(size)), original}));
    }
}

TEST_F(UploadWire, SizeRefusedAfterTheSizeWordClosesWithoutData) {
    struct Case {
        unsigned type;
        int32_t command;
        size_t size;
    } cases[] = {{19, 42, 3969}, {19, 42, 0}, {4, 7, 0}, {31, 28, 0}};
    for (const auto& c : cases) {
        UploadPeer dev(Script{});
        Outcome o = upload(dev.ip(), c.type, plainFile(dir, "f.bin", c.size));
        EXPECT_EQ(o.result, 0) << c.type << " " << c.size;
        EXPECT_EQ(o.error, XFER_ERR_FILE) << c.type << " " << c.size;
        EXPECT_EQ(dev.received(), cat({head(c.command), w(int32_t(c.size))})) << c.type << " " << c.size;
    }
}

TEST_F(UploadWire, LargestSmallFileGoesThrough) {
    UploadPeer dev(Script{});
    std::string file = plainFile(dir, "records.bin", 3968);
    Outcome o = upload(dev.ip(), 19, file);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(dev.received(), cat({head(42), w(3968), readFile(file)}));
}

TEST_F(UploadWire, EachTypeWaitsItsOwnTimeForTheAcceptWordAndTheStatus) {
    // Replies that come after 60 protocol seconds but well within 240 or 600.
    const int late = 150 * kUnitMs;
    struct Case {
        const char* what;
        unsigned type;
        std::string file;
        bool acceptLate;
        int result;
        int error;
    } cases[] = {
        {"type 4 accept", 4, plainFile(dir, "p.bin", 100), true, 0, XFER_ERR_TIMEOUT},
        {"type 4 status", 4, plainFile(dir, "p.bin", 100), false, 0, XFER_ERR_TIMEOUT},
        {"type 5 accept (600)", 5, checkedImage(dir, 1, "fw.bin"), true, 1, XFER_ERR_NONE},
        {"type 5 status (600)", 5, checkedImage(dir, 1, "fw.bin"), false, 1, XFER_ERR_NONE},
        {"type 1 accept (60)", 1, checkedImage(dir, 0, "fw.axf"), true, 0, XFER_ERR_TIMEOUT},
        {"type 1 status (240)", 1, checkedImage(dir, 0, "fw.axf"), false, 1, XFER_ERR_NONE},
        {"type 6 status (360)", 6, flashImage(dir, "fw.fsh"), false, 1, XFER_ERR_NONE},
        {"type 27 status (240)", 27, checkedImage(dir, 0, "fw2.axf"), false, 1, XFER_ERR_NONE},
        {"type 24 accept (600)", 24, checkedImage(dir, 1, "fw2.bin"), true, 1, XFER_ERR_NONE},
    };
    for (const auto& c : cases) {
        Script s;
        (c.acceptLate ? s.acceptDelayMs : s.statusDelayMs) = late;
        UploadPeer dev(s);
        Outcome o = upload(dev.ip(), c.type, c.file);
        EXPECT_EQ(o.result, c.result) << c.what;
        EXPECT_EQ(o.error, c.error) << c.what;
    }
}

TEST_F(UploadWire, ColourTableConnectsFirstAndSendsTheFirst128KiB) {
    std::string table = plainFile(dir, "profile.bin", 262144, 21);
    Bytes expected = readFile(table);
    expected.resize(131072);
    for (auto [type, command] : {std::pair<unsigned, int32_t>{2, 5}, {28, 39}}) {
        UploadPeer dev(Script{});
        Outcome o = upload(dev.ip(), type, table);
        EXPECT_EQ(o.result, 1) << type;
        EXPECT_EQ(dev.received(), cat({head(command), w(131072), expected})) << type;
    }
}

TEST_F(UploadWire, BadColourTableEndsTheConnectionBeforeTheHead) {
    for (std::string file : {plainFile(dir, "short.bin", 131071), dir.file("missing.bin")}) {
        UploadPeer dev(Script{});
        Outcome o = upload(dev.ip(), 2, file);
        EXPECT_EQ(o.result, 0) << file;
        EXPECT_EQ(o.error, XFER_ERR_FILE) << file;
        EXPECT_EQ(dev.received(), Bytes{}) << file;
        EXPECT_EQ(dev.connections(), 1) << file;
    }
}

TEST_F(UploadWire, AddressListSendsTheBlocksTheDeviceHasRoomFor) {
    testfiles::AddressList list = eightContacts();
    std::string file = addressListFile(dir, list);
    struct Case {
        int32_t capacity;
        int32_t entries;
    } cases[] = {{5, 5}, {8, 8}, {300, 8}, {1, 1}};
    for (const auto& c : cases) {
        Script s;
        s.capacity = c.capacity;
        UploadPeer dev(s);
        Outcome o = upload(dev.ip(), 3, file);
        EXPECT_EQ(o.result, 1) << c.capacity;
        EXPECT_EQ(dev.received(), cat({head(6), w(c.entries * 128), expectedBlocks(list, c.entries)})) << c.capacity;
    }
}

TEST_F(UploadWire, AddressListWithNothingToSendAnnouncesZeroAndCloses) {
    testfiles::AddressList list = eightContacts();
    testfiles::AddressList empty = testfiles::makeAddressList({});
    struct Case {
        const char* what;
        const testfiles::AddressList& list;
        int32_t capacity;
    } cases[] = {{"capacity 0", list, 0},
                 {"negative capacity", list, -4},
                 {"most negative", list, INT32_MIN},
                 {"no entries in the file", empty, 300}};
    for (const auto& c : cases) {
        Script s;
        s.capacity = c.capacity;
        UploadPeer dev(s);
        Outcome o = upload(dev.ip(), 3, addressListFile(dir, c.list));
        EXPECT_EQ(o.result, 0) << c.what;
        EXPECT_EQ(o.error, XFER_ERR_FILE) << c.what;
        EXPECT_EQ(dev.received(), cat({head(6), w(0)})) << c.what;
    }
}

TEST_F(UploadWire, AddressListWhoseChainBreaksNeverPromisesASize) {
    testfiles::AddressList list = eightContacts();
    list.setNext(3, uint32_t(list.bytes.size()) + 40);  // the fifth entry lies outside the file
    std::string file = addressListFile(dir, list);
    Script s;
    s.capacity = 5;
    UploadPeer dev(s);
    Outcome o = upload(dev.ip(), 3, file);
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.error, XFER_ERR_FILE);
    EXPECT_EQ(dev.received(), head(6));

    // The same file is fine for a device that takes only the four good entries.
    s.capacity = 4;
    UploadPeer small(s);
    EXPECT_EQ(upload(small.ip(), 3, file).result, 1);
}

TEST_F(UploadWire, AddressListNeedsTheCapacityWord) {
    expectEndsAfterHead(
        {
            // Accepts, then neither answers the capacity nor goes away.
            {"no capacity word", Script{}, XFER_ERR_TIMEOUT},
            {"closes instead", scripted([](Script& s) { s.hangUpAfterAccept = true; }), XFER_ERR_SOCKET},
        },
        3, 6, addressListFile(dir, eightContacts()));
}
