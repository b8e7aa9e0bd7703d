// The helper's messages: a request of three kinds with every field checked, and an answer
// read only when it is exactly one.
#include "helperproto.h"

#include <gtest/gtest.h>

#include <functional>

using namespace wirescan;
using namespace wirescan::helper;

namespace {

// A valid request that the tests below alter one field at a time, so a refusal can be traced to
// that field.
Request searchRequest() {
    Request r;
    r.kind = kSearch;
    r.adapterId = "eth0";
    r.selection.code = {0x20, 0x23};
    r.selection.model = "KT450F";
    r.timeMs = 1000;
    return r;
}

}  // namespace

TEST(HelperProtocol, EachKindReadsBack) {
    Request probe = searchRequest();
    probe.kind = kProbe;
    // A probe must carry time 0; the 1000 left over from the search would have it refused.
    probe.timeMs = 0;
    Request change = searchRequest();
    change.kind = kSetAddress;
    change.timeMs = 3000;
    // All 25 bytes are given, with differing values at both low and high positions, so a shifted
    // or shortened copy would not compare equal.
    change.record = {0, 1, 2, 3, 4, 5, 6, 127, 0, 0, 9, 0, 0, 255, 0, 0, 0, 0, 0, 127, 0, 0, 1, 0, 0};
    for (const Request& r : {probe, searchRequest(), change}) {
        std::vector<uint8_t> bytes = writeRequest(r);
        ASSERT_EQ(bytes.size(), kRequestSize);
        std::string why;
        auto back = readRequest(bytes.data(), bytes.size(), why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(back->kind, r.kind);
        EXPECT_EQ(back->adapterId, "eth0");
        EXPECT_EQ(back->selection.model, "KT450F");
        EXPECT_EQ(back->timeMs, r.timeMs);
        EXPECT_EQ(back->record, r.record);
    }
}

TEST(HelperProtocol, AnythingButTheThreeRequestsIsRefused) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
    };
    // The offsets follow the wire layout: version at 4, kind at 5, adapter name in 8 to 23, model
    // length at 24 with the text after it, time in 60 to 63. "eth0" ends at byte 11, so an 'x' at
    // 20 lies behind the name's end, and sixteen 'a's leave no room for a closing zero. The time
    // is stored high byte first: 0xEA61 is 60001, one over the limit of 60000. The last case keeps
    // the search's 1000 ms and changes only the kind.
    const Case cases[] = {
        {"one byte short", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"one byte long", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"another magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"another version", [](std::vector<uint8_t>& b) { b[4] = 2; }},
        {"kind 0", [](std::vector<uint8_t>& b) { b[5] = 0; }},
        {"kind 4", [](std::vector<uint8_t>& b) { b[5] = 4; }},
        {"kind 255", [](std::vector<uint8_t>& b) { b[5] = 255; }},
        {"no adapter", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 8, b.begin() + 24, 0); }},
        {"adapter of 16 bytes", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 8, b.begin() + 24, 'a'); }},
        {"adapter not zero-filled", [](std::vector<uint8_t>& b) { b[20] = 'x'; }},
        {"adapter with a slash", [](std::vector<uint8_t>& b) { b[9] = '/'; }},
        {"adapter with a blank", [](std::vector<uint8_t>& b) { b[9] = ' '; }},
        {"model length 0", [](std::vector<uint8_t>& b) { b[24] = 0; }},
        {"model length 33", [](std::vector<uint8_t>& b) { b[24] = 33; }},
        {"model not zero-filled", [](std::vector<uint8_t>& b) { b[40] = 'x'; }},
        {"reserved byte 57", [](std::vector<uint8_t>& b) { b[57] = 1; }},
        {"reserved byte 95", [](std::vector<uint8_t>& b) { b[95] = 1; }},
        {"search time 0", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 60, b.begin() + 64, 0); }},
        {"search time 60001", [](std::vector<uint8_t>& b) { b[60] = 0; b[61] = 0; b[62] = 0xEA; b[63] = 0x61; }},
        {"search with a record", [](std::vector<uint8_t>& b) { b[70] = 1; }},
        {"probe with a time", [](std::vector<uint8_t>& b) { b[5] = kProbe; }},
    };
    for (const Case& c : cases) {
        // Each case starts from fresh bytes, so the damage of one does not carry into the next.
        std::vector<uint8_t> b = writeRequest(searchRequest());
        c.spoil(b);
        std::string why;
        EXPECT_FALSE(readRequest(b.data(), b.size(), why)) << c.what;
        // A refusal must also give its reason, since the caller has nothing else to report.
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(HelperProtocol, AnswersReadOnlyWhenWhole) {
    Answer a;
    a.kind = kSearch;
    a.status = Status::failure(WIRESCAN_ERR_ADAPTER, "the adapter is down");
    a.records.resize(3);
    // One marked byte in the middle record, 25 + 3 = 28 bytes after the head, shows that records
    // are written and read at the right stride.
    a.records[1][3] = 0x42;
    std::vector<uint8_t> bytes = writeAnswer(a);
    ASSERT_EQ(bytes.size(), kAnswerHeadSize + 3 * 25);
    auto back = readAnswer(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status.code, WIRESCAN_ERR_ADAPTER);
    EXPECT_EQ(back->status.text, "the adapter is down");
    ASSERT_EQ(back->records.size(), 3u);
    EXPECT_EQ(back->records[1][3], 0x42);

    // Only the length passed in is reduced; the count still says three records, so the last one
    // lacks a byte.
    EXPECT_FALSE(readAnswer(bytes.data(), bytes.size() - 1)) << "a record cut short";
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(readAnswer(longer.data(), longer.size())) << "bytes after the records";
    std::vector<uint8_t> counted = bytes;
    counted[12] = 0xFF;  // a count far beyond the bytes and the limit
    EXPECT_FALSE(readAnswer(counted.data(), counted.size()));
    std::vector<uint8_t> unterminated = bytes;
    // Bytes 16 to 271 hold the reason text. Filled completely, they contain no closing zero, and
    // the reader must refuse rather than read on into the records.
    std::fill(unterminated.begin() + 16, unterminated.begin() + 272, 'x');
    EXPECT_FALSE(readAnswer(unterminated.data(), unterminated.size()));
    std::vector<uint8_t> code = bytes;
    // Only the last byte of the status code changes; the length, count and text stay valid.
    code[11] = 99;  // no such error code
    EXPECT_FALSE(readAnswer(code.data(), code.size()));
}

TEST(HelperProtocol, LongReasonsAreCutNotOverrun) {
    Answer a;
    a.status = Status::failure(WIRESCAN_ERR_SOCKET, std::string(1000, 'r'));
    std::vector<uint8_t> bytes = writeAnswer(a);
    auto back = readAnswer(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    // The writer cuts the 1000 characters to one less than the field, keeping a byte for the
    // closing zero that readAnswer insists on.
    EXPECT_EQ(back->status.text.size(), kReasonSize - 1);
}
