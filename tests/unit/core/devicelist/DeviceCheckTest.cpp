#include "core/devicelist/DeviceCheck.h"
#include "devxfer.h"

#include "FakeServices.h"
#include "LoopbackPeer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using orvane::BuiltinStringTable;
using orvane::fakes::MapStringTable;

namespace {

// ---- status texts ------------------------------------------------------------------------

// One mapping for every front end: the word AND 0xF7, looked up; nothing for a code outside
// the table (a pass keeps the text before, a single ask shows none).
TEST(StatusText, OneMappingOfTheStatusWord) {
    const struct {
        int status;
        std::optional<const char*> state;
    } cases[] = {
        {0, "Idle"},
        {1, "Copying"},
        {2, "Sending e-mail"},
        {4, "Filing"},
        {16, "Printing"},
        {32, "Scanning"},
        {64, "FAX_SEND"},
        {128, "FAX_RECV"},
        {8, "Idle"},        // only the value 8 set
        {9, "Copying"},     // 8 + 1
        {24, "Printing"},   // 8 + 16
        {136, "FAX_RECV"},  // 8 + 128
        {3, std::nullopt},  // two activities at once: not a code of the table
        {0xF7, std::nullopt},
        {256, "Idle"},  // bits above the low byte fall away under the mask
        {-1, std::nullopt},
    };
    BuiltinStringTable table;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        std::optional<std::string> state = orvane::StatusStateText(c.status, table);
        ASSERT_EQ(state.has_value(), c.state.has_value());
        if (state) {
            EXPECT_EQ(*state, *c.state);
        }
    }
}

TEST(StatusText, TextsComeFromTheTableGiven) {
    MapStringTable pack{{61526, "Kopieren"}};
    EXPECT_EQ(orvane::StatusStateText(9, pack), std::optional<std::string>("Kopieren"));
    // A known code whose text the pack lacks still counts as known: the pass shows empty
    // text rather than keeping a stale one.
    EXPECT_EQ(orvane::StatusStateText(0, pack), std::optional<std::string>(""));
}

// ---- name substitution -----------------------------------------------------------------------

TEST(DeviceName, ReportedPlaceholderIsReplaced) {
    MapStringTable pack{{61858, "?"}, {61857, "(no name)"}};
    struct Case {
        const char* reported;
        const char* kept;
    } cases[] = {{"?", "(no name)"}, {"??", "??"}, {"", ""}, {"Box", "Box"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        EXPECT_EQ(orvane::SubstituteDeviceName(c.reported, pack), c.kept);
    }
    BuiltinStringTable english;
    EXPECT_EQ(orvane::SubstituteDeviceName(" ", english), " ");
    EXPECT_EQ(orvane::SubstituteDeviceName("Lobby MFP", english), "Lobby MFP");
}

// ---- CheckDevice against a fake device ------------------------------------------------------

enum class Reply { ProductId, CloseAtOnce, RefuseQuery, ShortLength };

TEST(CheckDevice, ResultFollowsTheProductAnswer) {
    struct Case {
        const char* what;
        Reply reply;
        int32_t productId;
        int expected;
    } cases[] = {
        {"supported product", Reply::ProductId, 4501, orvane::CHECK_DEVICE_SUPPORTED},
        {"another product", Reply::ProductId, 1234, orvane::CHECK_DEVICE_OTHER_PRODUCT},
        {"identifier 0", Reply::ProductId, 0, orvane::CHECK_DEVICE_OTHER_PRODUCT},
        {"the next product", Reply::ProductId, 4502, orvane::CHECK_DEVICE_OTHER_PRODUCT},
        {"closes without answer", Reply::CloseAtOnce, 0, orvane::CHECK_DEVICE_NO_ANSWER},
        {"refuses the query", Reply::RefuseQuery, 0, orvane::CHECK_DEVICE_NO_ANSWER},
        {"length word below 4", Reply::ShortLength, 0, orvane::CHECK_DEVICE_NO_ANSWER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int32_t> request;
        int result = -1;
        {
            testpeer::LoopbackPeer device([&](int fd) {
                int32_t w = 0;
                while (request.size() < 2 && testpeer::readWord(fd, w))
                    request.push_back(w);
                std::vector<int32_t> answer;  // accept word, length word, identifier
                switch (c.reply) {
                case Reply::ProductId: answer = {1, 4, c.productId}; break;
                case Reply::RefuseQuery: answer = {0}; break;
                case Reply::ShortLength: answer = {1, 3, 4501}; break;
                case Reply::CloseAtOnce: break;
                }
                for (int32_t a : answer)
                    if (!testpeer::sendWord(fd, a))
                        break;
            });
            result = orvane::CheckDevice(device.address());
        }  // the peer's thread has ended here, so `request` is complete
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(request, (std::vector<int32_t>{XFER_QUERY, 31}));
    }
}

TEST(CheckDevice, NoListenerMeansNoAnswer) {
    std::string address;
    ::close(testpeer::listenOnFreeLoopback(XFER_PORT, address));  // an address nobody listens on
    EXPECT_EQ(orvane::CheckDevice(address), orvane::CHECK_DEVICE_NO_ANSWER);
}

}  // namespace
