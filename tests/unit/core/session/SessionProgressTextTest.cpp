// The progress window's texts: which string, and the target suffix with or without the name.
#include "core/session/SessionRunner.h"

#include "FakeServices.h"

#include <gtest/gtest.h>

using namespace orvane;

TEST(SessionProgressText, EachStageWithTheTargetSuffix) {
    struct Case {
        ProgressStage stage;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {ProgressStage::Connecting, "", "Connecting to  10.1.2.3"},
        {ProgressStage::Sending, "", "Sending data to  10.1.2.3"},
        {ProgressStage::Receiving, "", "Receiving data from  10.1.2.3"},
        {ProgressStage::Receiving, "Floor 2", "Receiving data from  [Floor 2]: 10.1.2.3"},
        {ProgressStage::Cancelling, "", "Canceling Connection... 10.1.2.3"},
        {ProgressStage::Cancelling, "Floor 2", "Canceling Connection... [Floor 2]: 10.1.2.3"},
        {ProgressStage::Busy, "Floor 2", "The MFP is busy. Please try later."},
        {ProgressStage::Close, "", ""},
    };
    for (const Case& c : cases) {
        ProgressEvent e;
        e.stage = c.stage;
        e.address = "10.1.2.3";
        e.deviceName = c.name;
        EXPECT_EQ(SessionProgressText(e, strings()), c.text);
    }
}

// A language pack's text without the placeholder still shows the device.
TEST(SessionProgressText, TextWithoutPlaceholderGetsTheSuffixAfterIt) {
    fakes::MapStringTable table{{61554, "Verbinden..."}, {61555, "100%% %s"}};
    ProgressEvent e;
    e.address = "10.0.0.9";
    EXPECT_EQ(SessionProgressText(e, table), "Verbinden... 10.0.0.9");
    e.stage = ProgressStage::Sending;
    EXPECT_EQ(SessionProgressText(e, table), "100%  10.0.0.9");
}
