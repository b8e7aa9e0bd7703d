// Devices that refuse, break off, stall or announce replies that do not fit: the operation
// fails as the caller must see it, and no record area is written past its end.
#include "LoopbackPeer.h"
#include "SessionTest.h"
#include "devxfer.h"

#include <chrono>

using namespace orvane;
using namespace sessiontest;
using Stage = ProgressStage;

namespace {

mfpsim::DeviceState bookOf(size_t entries) {
    mfpsim::DeviceState s;
    for (size_t i = 1; i <= entries; ++i)
        s.addressEntries.push_back({uint16_t(i), "Entry " + std::to_string(i), 'e', 0, "e@x.org", "", "d"});
    s.addressGroups = {{1, "Group", 'm', {1}, "g"}};
    return s;
}

}  // namespace

TEST(SessionFaults, RefusedSecondSectionKeepsTheEntriesButNotTheRun) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s = bookOf(3);
    s.sessionFaults.refuseStep = 2;
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    auto c = contextFor(d.address(), SESSION_OP_GET_ADDRESS_BOOK);
    SessionOutcome o = RunSession(*c, seams.services);
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(c->completed, 0);
    EXPECT_EQ(o.failure, SessionFailure::Refused);
    EXPECT_EQ(o.message, "The MFP is busy. Please try later.");
    EXPECT_EQ(c->addressEntryCount, 3);
    EXPECT_EQ(DecodeAddressEntry(c->addressEntries, 2).name, "Entry 3");
    EXPECT_EQ(c->addressGroupCount, 0);
    EXPECT_EQ(seams.progress.stages().back(), Stage::Busy);
    EXPECT_TRUE(seams.prompter.messages().empty());  // the busy text is the window's, not a message box
}

TEST(SessionFaults, PhoneBookFailsWhenTheDeviceClosesAfterTheFirstReply) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.sessionFaults.closeAfterBytes = 20 + 16004 + 804;
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    auto c = contextFor(d.address(), SESSION_OP_GET_PHONE_BOOK);
    SessionOutcome o = RunSession(*c, seams.services);
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(o.failure, SessionFailure::ConnectionLost);
    EXPECT_EQ(seams.progress.stages().back(), Stage::Busy);
}

// Announced lengths the record areas cannot take: the operation fails before reading them.
TEST(SessionFaults, RepliesLongerThanTheirAreaFailTheOperation) {
    struct Case {
        const char* what;
        int operation;
        uint32_t length;
    };
    const Case cases[] = {
        {"301 address entries", SESSION_OP_GET_ADDRESS_BOOK, 301 * 128},
        {"41 profiles", SESSION_OP_GET_PROFILES, 41 * 440},
        {"a phone table one record too long", SESSION_OP_GET_PHONE_BOOK, 16004 + 804 + 80},
        {"a phone reply shorter than its extra table", SESSION_OP_GET_PHONE_BOOK, 803},
        {"a phone group table one byte too long", SESSION_OP_GET_PHONE_GROUPS, 2805},
    };
    mfpsim::Fleet fleet;
    mfpsim::Device& d = fleet.add(bookOf(5));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        d.update([&](mfpsim::DeviceState& s) { s.sessionFaults.length = k.length; });
        Seams seams;
        auto c = contextFor(d.address(), k.operation);
        SessionOutcome o = RunSession(*c, seams.services);
        EXPECT_FALSE(o.completed);
        EXPECT_EQ(o.failure, SessionFailure::BadReply);
        EXPECT_NE(o.detail.find(std::to_string(k.length)), std::string::npos) << o.detail;
        EXPECT_EQ(c->addressEntryCount, 0);
        EXPECT_EQ(c->profileCount, 0);
        EXPECT_EQ(seams.progress.stages().back(), Stage::Busy);
    }
}

TEST(SessionFaults, LengthNotAWholeNumberOfRecordsKeepsTheWholeRecords) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s = bookOf(3);
    s.sessionFaults.length = 2 * 128 + 50;  // the third entry cut inside its name
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    auto c = contextFor(d.address(), SESSION_OP_GET_ADDRESS_BOOK);
    ASSERT_TRUE(RunSession(*c, seams.services).completed);
    EXPECT_EQ(c->addressEntryCount, 2);
    EXPECT_EQ(DecodeAddressEntry(c->addressEntries, 1).name, "Entry 2");
    const uint8_t* third = c->addressEntries.record(2);
    EXPECT_TRUE(std::all_of(third, third + 128, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(c->addressGroupCount, 1);  // 306 bytes of groups: one whole record
}

TEST(SessionFaults, DeviceInformationIsAlways884BytesWhateverTheLengthSays) {
    testpeer::LoopbackPeer peer(
        [](int fd) {
            Bytes request(20);
            if (!testpeer::readExact(fd, request.data(), request.size()))
                return;
            Bytes reply = head(0x20, 0x21, 0x80, 12);
            reply[2] = 0;  // any status but 3 is success
            Bytes info(884, 0);
            std::memcpy(info.data() + 4, "Scripted", 8);
            reply.insert(reply.end(), info.begin(), info.end());
            testpeer::sendBytes(fd, reply.data(), reply.size());
            testpeer::readAll(fd);
        },
        5548);
    Seams seams;
    auto c = contextFor(peer.address(), SESSION_OP_GET_DEVICE_INFO);
    SessionOutcome o = RunSession(*c, seams.services);
    ASSERT_TRUE(o.completed) << o.detail;
    EXPECT_EQ(DecodeDeviceInfo(c->deviceInfo).name, "Scripted");
}

TEST(SessionFaults, StalledDeviceFailsAfterTheTransferTimeout) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.sessionFaults.stall = true;
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    seams.services.transferTimeoutMs = 150;
    auto c = contextFor(d.address(), SESSION_OP_GET_DEVICE_INFO);
    SessionOutcome o = RunSession(*c, seams.services);
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(o.failure, SessionFailure::NoReply);
    EXPECT_EQ(o.replyWaitMs, 150);
    EXPECT_EQ(o.message, "The device at " + d.address() + " stopped answering (no whole reply in 0.15 s)");
    EXPECT_NE(o.detail.find("timed out"), std::string::npos) << o.detail;
    // The busy text carries the reason.
    ASSERT_FALSE(seams.progress.events().empty());
    EXPECT_EQ(seams.progress.events().back().stage, Stage::Busy);
    EXPECT_EQ(seams.progress.events().back().reason, o.message);
}

// Every reply (header and records) is due within the reply wait from its request: a device
// that sends its 904 bytes a byte at a time gets no more time than a silent one, though no
// byte comes late.
TEST(SessionFaults, ADeviceThatTricklesItsReplyFailsAtTheReplyWait) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.sessionFaults.byteDelayMs = 2;  // about 2 s for the whole reply
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    seams.services.transferTimeoutMs = 300;
    auto c = contextFor(d.address(), SESSION_OP_GET_DEVICE_INFO);
    const auto start = std::chrono::steady_clock::now();
    SessionOutcome o = RunSession(*c, seams.services);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
    EXPECT_FALSE(o.completed);
    EXPECT_EQ(o.failure, SessionFailure::NoReply);
    EXPECT_EQ(o.replyWaitMs, 300);
}

// Without a wait of its own the session takes the transfer library's reply wait, and no wait
// passes the calling thread's deadline.
TEST(SessionFaults, TheReplyWaitAndTheThreadsDeadlineBoundASession) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.sessionFaults.stall = true;
    mfpsim::Device& d = fleet.add(s);
    SetReplyTimeout(200);
    {
        Seams seams;
        seams.services.transferTimeoutMs = 0;
        auto c = contextFor(d.address(), SESSION_OP_GET_DEVICE_INFO);
        SessionOutcome o = RunSession(*c, seams.services);
        EXPECT_EQ(o.failure, SessionFailure::NoReply);
        EXPECT_EQ(o.replyWaitMs, 200);
    }
    SetReplyTimeout(0);
    {
        Seams seams;  // a reply wait of 10 s, cut by the deadline
        SetCallDeadline(150);
        auto c = contextFor(d.address(), SESSION_OP_GET_DEVICE_INFO);
        const auto start = std::chrono::steady_clock::now();
        SessionOutcome o = RunSession(*c, seams.services);
        SetCallDeadline(0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
        EXPECT_EQ(o.failure, SessionFailure::NoReply);
        EXPECT_LE(o.replyWaitMs, 150);
    }
}

// A product check that connected and heard nothing says so, in place of "cannot connect".
TEST(SessionFaults, AProductCheckThatStopsAnsweringIsNotCannotConnect) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.faults.stall = true;  // the transfer port takes the query and says nothing
    mfpsim::Device& stalled = fleet.add(s);
    const std::string refusing = mfpsim::findFreeLoopbackAddress(7777);
    SetReplyTimeout(100);
    struct Case {
        std::string address;
        uint32_t shown;
        std::string message;
    } cases[] = {
        {stalled.address(), 61745,
         "The device at " + stalled.address() + " stopped answering (no whole reply in 0.1 s)"},
        {refusing, 61588, refusing + ": Cannot connect to the device. Please check the network settings."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.address);
        Seams seams;
        seams.services.checkDevice = nullptr;  // the real product check
        auto c = contextFor(k.address, SESSION_OP_GET_DEVICE_INFO);
        SessionOutcome o = RunSession(*c, seams.services);
        EXPECT_EQ(o.failure, SessionFailure::NoAnswer);
        EXPECT_EQ(o.message, k.message);
        EXPECT_EQ(seams.prompter.messageIds(), std::vector<uint32_t>{k.shown});
    }
    SetReplyTimeout(0);
}

TEST(SessionFaults, SlowDeviceStillCompletes) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s = bookOf(2);
    s.sessionFaults.replyDelayMs = 20;
    mfpsim::Device& d = fleet.add(s);
    Seams seams;
    auto c = contextFor(d.address(), SESSION_OP_GET_ADDRESS_BOOK);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunSession(*c, seams.services).completed);
    // Two replies, each a header and records after their own pause.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
    EXPECT_EQ(c->addressEntryCount, 2);
}
