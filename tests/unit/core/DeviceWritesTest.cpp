// The journal of the writes to devices: a write begins only before an interrupt, its sections
// are noted from its own thread, the listener hears when the last one ends, and a record reads
// as what the device holds.
#include "core/session/DeviceWrites.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;

namespace {

class DeviceWrites : public ::testing::Test {
protected:
    void TearDown() override {
        device_writes::SetIdleListener({});
        device_writes::ResetForTesting();
    }
};

TEST_F(DeviceWrites, AfterAnInterruptNoWriteBeginsAndTheRunningOneGoesOn) {
    auto running = std::make_unique<DeviceWriteScope>("127.1.0.1", "address book");
    ASSERT_TRUE(running->begun());
    EXPECT_EQ(device_writes::Interrupt(), 1u);
    DeviceWriteScope late("127.1.0.2", "phone book");
    EXPECT_FALSE(late.begun());
    running->noteSection("entries", WriteSection::Acknowledged);  // the one under way still notes
    running.reset();
    const std::vector<DeviceWriteRecord> records = device_writes::Records();
    ASSERT_EQ(records.size(), 1u) << "the write that did not begin leaves no record";
    EXPECT_EQ(records[0].ip, "127.1.0.1");
    EXPECT_EQ(records[0].end, WriteEnd::Written);
    EXPECT_EQ(device_writes::Active(), 0u);
}

TEST_F(DeviceWrites, SectionsAreNotedOnlyFromTheWritesOwnThread) {
    DeviceWriteScope scope("127.1.0.1", "address book");
    NoteWriteSection(SESSION_OP_PUT_ADDRESS_BOOK, 0, WriteSection::Acknowledged);
    std::thread other([] { NoteWriteSection(SESSION_OP_PUT_ADDRESS_BOOK, 1, WriteSection::Refused); });
    other.join();
    NoteWriteSection(SESSION_OP_GET_ADDRESS_BOOK, 0, WriteSection::Refused);  // a read has no sections
    const DeviceWriteRecord r = scope.record();
    ASSERT_EQ(r.sections.size(), 1u);
    EXPECT_EQ(r.sections[0].name, "entries");
    EXPECT_EQ(r.sections[0].state, WriteSection::Acknowledged);
    EXPECT_TRUE(scope.partial() == false) << "one section noted, and it was taken";
}

TEST_F(DeviceWrites, TheListenerHearsWhenTheLastWriteEnds) {
    int heard = 0;
    device_writes::SetIdleListener([&] { ++heard; });
    {
        DeviceWriteScope a("127.1.0.1", "address book");
        {
            DeviceWriteScope b("127.1.0.2", "address book");
        }
        EXPECT_EQ(heard, 0) << "another write still runs";
    }
    EXPECT_EQ(heard, 1);
}

TEST_F(DeviceWrites, HowAnEndedWriteReads) {
    struct Case {
        std::vector<WriteSection> sections;
        WriteEnd end;  // Running: left to the destructor
        std::string text;
    };
    using S = WriteSection;
    const std::vector<Case> cases = {
        {{S::Acknowledged, S::Acknowledged}, WriteEnd::Running, "address book written"},
        {{S::Refused, S::NotSent}, WriteEnd::Running, "address book not written (the device holds what it held)"},
        {{S::Acknowledged, S::NotSent}, WriteEnd::Running,
         "address book written in part: the entries were taken and the groups were not sent"},
        {{S::Acknowledged, S::Refused}, WriteEnd::PutBack,
         "address book not written: the entries were taken and the groups were refused; put back as it was"},
        {{S::Unanswered}, WriteEnd::Running, "address book: the entries went out without an answer (taken or not)"},
    };
    for (const Case& c : cases) {
        {
            DeviceWriteScope scope("127.1.0.1", "address book");
            const char* names[] = {"entries", "groups"};
            for (size_t i = 0; i < c.sections.size(); ++i)
                scope.noteSection(names[i], c.sections[i]);
            if (c.end != WriteEnd::Running)
                scope.end(c.end);
        }
        EXPECT_EQ(DescribeDeviceWrite(device_writes::Records().back()), c.text);
    }
}

}  // namespace
