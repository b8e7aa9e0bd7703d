// The words of a failed device call, the per-device bound's setting and the turn's deadline.
#include "core/DeviceProblem.h"
#include "core/devicelist/DeviceCalls.h"
#include "core/devicelist/ViewRules.h"
#include "core/session/SessionRunner.h"
#include "devxfer.h"

#include "FakeServices.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvane;

TEST(DeviceProblem, EachOutcomeInTheSystemsWords) {
    struct Case {
        DeviceCallOutcome outcome;
        const char* text;
    } cases[] = {
        {{DeviceProblem::None, 0}, ""},
        {{DeviceProblem::CannotConnect, 0},
         "10.0.0.4: Cannot connect to the device. Please check the network settings."},
        {{DeviceProblem::StoppedAnswering, 60000}, "The device at 10.0.0.4 stopped answering (no whole reply in 60 s)"},
        {{DeviceProblem::StoppedAnswering, 250}, "The device at 10.0.0.4 stopped answering (no whole reply in 0.25 s)"},
        {{DeviceProblem::StoppedAnswering, 1001}, "The device at 10.0.0.4 stopped answering (no whole reply in 1.001 s)"},
        {{DeviceProblem::BrokeOff, 0}, "The device at 10.0.0.4 broke the connection off before its reply was whole"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceProblemText("10.0.0.4", c.outcome, strings()), c.text);
    // A language pack's text keeps both values, even without their places.
    fakes::MapStringTable pack{{IDS_STOPPED_ANSWERING, "Keine Antwort"}};
    EXPECT_EQ(DeviceProblemText("10.0.0.4", {DeviceProblem::StoppedAnswering, 5000}, pack), "Keine Antwort10.0.0.45");
}

TEST(DeviceProblem, TheLastOutcomeBelongsToItsThread) {
    SetLastDeviceCallOutcome({DeviceProblem::StoppedAnswering, 7});
    std::thread([] {
        EXPECT_EQ(LastDeviceCallOutcome().problem, DeviceProblem::None);
        SetLastDeviceCallOutcome({DeviceProblem::BrokeOff, 0});
    }).join();
    EXPECT_EQ(LastDeviceCallOutcome().problem, DeviceProblem::StoppedAnswering);
    EXPECT_EQ(LastDeviceCallOutcome().waitMs, 7);
    SetLastDeviceCallOutcome({});
}

TEST(DeviceProblem, TheBusyTextNamesTheReasonOnALineOfItsOwn) {
    ProgressEvent e;
    e.stage = ProgressStage::Busy;
    e.address = "10.0.0.4";
    EXPECT_EQ(SessionProgressText(e, strings()), "The MFP is busy. Please try later.");
    e.reason = "The device at 10.0.0.4 stopped answering (no whole reply in 60 s)";
    EXPECT_EQ(SessionProgressText(e, strings()),
              "The MFP is busy. Please try later.\nThe device at 10.0.0.4 stopped answering (no whole reply in 60 s)");
}

TEST(DeviceTimeoutSetting, SecondsAsGivenWithinTheirRange) {
    struct Case {
        std::optional<uint32_t> value;
        int ms;
    } cases[] = {
        {std::nullopt, 10000}, {0u, 10000}, {1u, 1000}, {25u, 25000}, {3600u, 3600000}, {3601u, 10000},
        {0xFFFFFFFFu, 10000},  // a negative number written as a 32-bit value
    };
    for (const Case& c : cases) {
        fakes::MemorySettingsStore settings;
        if (c.value)
            settings.writeDword(REG_KEY_REFRESH, REG_VALUE_DEVICE_TIMEOUT, *c.value);
        EXPECT_EQ(ReadDeviceTimeoutMs(settings), c.ms) << (c.value ? *c.value : -1);
    }
}

TEST(DeviceTurnDeadline, BoundsTheThreadForItsLifeAndKeepsASoonerOne) {
    ASSERT_EQ(GetCallDeadlineLeft(), -1);
    {
        DeviceTurnDeadline turn(5000);
        EXPECT_GT(GetCallDeadlineLeft(), 4000);
        EXPECT_FALSE(turn.Expired());
        {
            DeviceTurnDeadline inner(60000);  // the outer turn's bound is sooner and stays
            EXPECT_LE(GetCallDeadlineLeft(), 5000);
        }
        {
            DeviceTurnDeadline inner(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(inner.Expired());
        }
        EXPECT_GT(GetCallDeadlineLeft(), 4000);  // the outer one again
        std::thread([] { EXPECT_EQ(GetCallDeadlineLeft(), -1); }).join();
    }
    EXPECT_EQ(GetCallDeadlineLeft(), -1);
    DeviceTurnDeadline none(0);
    EXPECT_EQ(GetCallDeadlineLeft(), -1);
    EXPECT_FALSE(none.Expired());
}

TEST(DeviceProblem, AFailuresMessageTakesItsReasonAndACannotConnectMessageGivesWay) {
    const DeviceCallOutcome none, refused{DeviceProblem::CannotConnect, 0},
        stalled{DeviceProblem::StoppedAnswering, 60000};
    const std::string stoppedText = "The device at 10.0.0.4 stopped answering (no whole reply in 60 s)";
    EXPECT_EQ(WithDeviceProblem("Load failed", "10.0.0.4", none, strings()), "Load failed");
    EXPECT_EQ(WithDeviceProblem("Load failed", "10.0.0.4", stalled, strings()), "Load failed\n" + stoppedText);
    EXPECT_EQ(WithDeviceProblem("Load failed", "10.0.0.4", refused, strings()),
              "Load failed\n10.0.0.4: Cannot connect to the device. Please check the network settings.");
    EXPECT_EQ(WithDeviceProblem("Load failed", "10.0.0.4", {DeviceProblem::Refused, 0}, strings()), "Load failed");
    EXPECT_EQ(DeviceProblemText("10.0.0.4", {DeviceProblem::Refused, 0}, strings()),
              "10.0.0.4: Cannot connect to the device. Please check the network settings.");
    EXPECT_EQ(CannotConnectUnless("Failed to connect", "10.0.0.4", none, strings()), "Failed to connect");
    EXPECT_EQ(CannotConnectUnless("Failed to connect", "10.0.0.4", refused, strings()), "Failed to connect");
    EXPECT_EQ(CannotConnectUnless("Failed to connect", "10.0.0.4", stalled, strings()), stoppedText);
}
