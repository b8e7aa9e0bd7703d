// The frame reader: what it accepts, what it refuses, and the device record it makes.
#include "frame.h"

#include <gtest/gtest.h>

#include <functional>

using namespace wirescan;

namespace {

Frame sampleAnswer() {
    Frame f;
    f.operation = WIRESCAN_OP_SEARCH_ANSWER;
    f.selection.code = {0x20, 0x23};
    f.selection.model = "KT450F";
    f.requestId = 0xA1B2C3D4;
    f.mac = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    f.ip = {127, 0, 1, 7};
    f.mask = {255, 255, 0, 0};
    f.gateway = {127, 0, 0, 1};
    return f;
}

}  // namespace

TEST(Frame, WrittenBytesFollowTheLayout) {
    std::vector<uint8_t> b = writeFrame(sampleAnswer());
    ASSERT_EQ(b.size(), 64u);
    const std::vector<uint8_t> head = {'O', 'R', 'V', 'W', 1, 2, 0x20, 0x23, 0xA1, 0xB2, 0xC3, 0xD4, 6};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 13), head);
    EXPECT_EQ(std::string(b.begin() + 13, b.begin() + 19), "KT450F");
    for (size_t i = 19; i < 45; ++i)
        EXPECT_EQ(b[i], 0) << "model name padding at " << i;
    EXPECT_EQ(b[45], 0);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 46, b.begin() + 52), (std::vector<uint8_t>{0, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 52, b.end()),
              (std::vector<uint8_t>{127, 0, 1, 7, 255, 255, 0, 0, 127, 0, 0, 1}));
}

TEST(Frame, ReadBackWithTrailingPadding) {
    std::vector<uint8_t> b = writeFrame(sampleAnswer());
    b.resize(100, 0xEE);  // bytes beyond the payload, such as padding, are ignored
    auto f = readFrame(b.data(), b.size());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->requestId, 0xA1B2C3D4u);
    EXPECT_EQ(f->selection.model, "KT450F");
    EXPECT_EQ(f->ip, (IPv4{127, 0, 1, 7}));
    EXPECT_EQ(f->mask, (IPv4{255, 255, 0, 0}));
}

TEST(Frame, MalformedFramesAreRefused) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    const Case cases[] = {
        {"one byte short", [](std::vector<uint8_t>& b) { b.resize(63); }},
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"another magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"version 2", [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"version 0", [](std::vector<uint8_t>& b) { b[4] = 0; }},
        {"operation 0", [](std::vector<uint8_t>& b) { b[5] = 0; }},
        {"operation 5", [](std::vector<uint8_t>& b) { b[5] = 5; }},
        {"model length 0", [](std::vector<uint8_t>& b) { b[12] = 0; }},
        {"model length 33", [](std::vector<uint8_t>& b) { b[12] = 33; }},
        {"model length 255", [](std::vector<uint8_t>& b) { b[12] = 255; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = writeFrame(sampleAnswer());
        c.spoil(b);
        EXPECT_FALSE(readFrame(b.data(), b.size())) << c.what;
    }
    EXPECT_FALSE(readFrame(nullptr, 64));
}

TEST(Frame, OnlyTheAnswerToOurRequestCounts) {
    Frame ours = sampleAnswer();
    Selection selection = ours.selection;
    EXPECT_TRUE(answers(ours, WIRESCAN_OP_SEARCH_ANSWER, 0xA1B2C3D4, selection));
    EXPECT_FALSE(answers(ours, WIRESCAN_OP_SEARCH_ANSWER, 0xA1B2C3D5, selection)) << "another request identifier";
    EXPECT_FALSE(answers(ours, WIRESCAN_OP_SET_ADDRESS_ANSWER, 0xA1B2C3D4, selection)) << "another operation";
    Selection otherCode = selection;
    otherCode.code = {0x20, 0x24};
    EXPECT_FALSE(answers(ours, WIRESCAN_OP_SEARCH_ANSWER, 0xA1B2C3D4, otherCode));
    Selection otherModel = selection;
    otherModel.model = "KT450";
    EXPECT_FALSE(answers(ours, WIRESCAN_OP_SEARCH_ANSWER, 0xA1B2C3D4, otherModel));
}

TEST(Frame, DeviceRecordOfAnAnswerAndBack) {
    DeviceRecord r = recordOf(sampleAnswer());
    const DeviceRecord expected = {0,   0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 127, 0, 1, 7, 0, 0,
                                   255, 255,  0,    0,    0,    0,    127,  0,   0, 1, 0, 0};
    EXPECT_EQ(r, expected);
    Frame f;
    fillFromRecord(f, r);
    EXPECT_EQ(f.mac, sampleAnswer().mac);
    EXPECT_EQ(f.ip, sampleAnswer().ip);
    EXPECT_EQ(f.mask, sampleAnswer().mask);
    EXPECT_EQ(f.gateway, sampleAnswer().gateway);
}
