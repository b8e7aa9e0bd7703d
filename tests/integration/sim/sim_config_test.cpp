// The fleet description of `mfpsim --config`.
#include "ScratchDir.h"
#include "SimTest.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace simtest;

namespace {

// The first device sets the keys and the second is an empty object, so one call shows both what is
// read and what falls back to the defaults. Neighbouring number fields get different values, so
// two swapped fields would be noticed.
TEST(SimConfig, ReadsEveryKey) {
    const std::vector<mfpsim::DeviceState> states = mfpsim::readFleetConfig(R"({"devices": [
        {"address": "127.0.1.1", "name": "Front", "mac": "00 AA", "productId": 4600, "productFirst": 2,
         "productSecond": 3, "infoFirst": 4, "infoSecond": 5, "status": 16, "statusText": "Printing",
         "capacity": 12, "tables": {"19": {"fill": 7, "size": 10}, "5": null},
         "faults": {"refuse": true, "stall": false, "closeAfterBytes": 9, "replyDelayMs": 20, "length": 3,
                    "finalStatus": 5}},
        {}
    ]})");
    ASSERT_EQ(states.size(), 2u);
    const mfpsim::DeviceState& s = states[0];
    EXPECT_EQ(s.address, "127.0.1.1");
    EXPECT_EQ(s.name, "Front");
    EXPECT_EQ(s.mac, "00 AA");
    EXPECT_EQ(s.productId, 4600);
    EXPECT_EQ(s.productFirst, 2);
    EXPECT_EQ(s.productSecond, 3);
    EXPECT_EQ(s.infoFirst, 4);
    EXPECT_EQ(s.infoSecond, 5);
    EXPECT_EQ(s.status, 16);
    EXPECT_EQ(s.statusText, "Printing");
    EXPECT_EQ(s.capacity, 12);
    // A fill of 7 and a size of 10 give ten bytes of value 7.
    EXPECT_EQ(s.tables.at(19), std::vector<uint8_t>(10, 7));
    // A null table is present but empty. at() would throw if the key had been dropped instead, so
    // this checks both.
    EXPECT_TRUE(s.tables.at(5).empty());
    EXPECT_TRUE(s.faults.refuse);
    EXPECT_FALSE(s.faults.stall);
    EXPECT_EQ(s.faults.closeAfterBytes, 9);
    EXPECT_EQ(s.faults.replyDelayMs, 20);
    EXPECT_EQ(s.faults.length, 3);
    EXPECT_EQ(s.faults.finalStatus, 5);

    // Keys left out keep a new device's values.
    const mfpsim::DeviceState defaults;
    EXPECT_EQ(states[1].address, "");
    EXPECT_EQ(states[1].name, defaults.name);
    EXPECT_EQ(states[1].productId, 4501);
    EXPECT_EQ(states[1].capacity, 300);
    EXPECT_TRUE(states[1].tables.empty());
    // The length fault is optional, so "not set" stays distinct from a length of 0. An explicit
    // null, checked below, means the same as leaving the key out.
    EXPECT_FALSE(states[1].faults.length.has_value());
    EXPECT_TRUE(mfpsim::readFleetConfig("{}").empty());
    EXPECT_FALSE(mfpsim::readFleetConfig(R"({"devices":[{"faults":{"length":null}}]})")[0].faults.length);
}

TEST(SimConfig, TableFromAFileIsReadRelativeToTheBaseFolder) {
    testsupport::ScratchDir scratch("mfpsim-config");
    const std::string folder = scratch.str();
    const std::string path = scratch.file("profile.bin");
    const std::vector<uint8_t> bytes = pattern(4099);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete before the first read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    // The file name is pasted into the JSON unescaped, so it must hold no quotes or backslashes.
    // The lambda returns the table by value, as the list of states it comes from is gone once the
    // call ends.
    auto table = [&](const std::string& file, const std::string& base) {
        const std::string json = R"({"devices":[{"tables":{"5":"file:)" + file + R"("}}]})";
        return mfpsim::readFleetConfig(json, base)[0].tables.at(5);
    };
    EXPECT_EQ(table("profile.bin", folder), bytes);
    EXPECT_EQ(table(path, "/nowhere"), bytes);  // an absolute path ignores the base
    try {
        table("missing.bin", folder);
        // Reached only when no exception came. The message has to name both the file and the key
        // that asked for it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("tables.5"), std::string::npos) << e.what();
    }
}

TEST(SimConfig, ErrorsNameTheDeviceAndTheKey) {
    struct Case {
        const char* json;
        std::vector<std::string> mentions;
    };
    // Several rows sit just past a limit: 256 no longer fits a byte, 67108865 is one more than 64
    // MiB, and 4294967296 is 2^32, which would turn into 0 if it were cut to 32 bits. Devices are
    // counted from 0, so the second one in the list is "device 1". A nested key is named by its
    // full path, such as "tables.5.fill".
    const Case cases[] = {
        {"{", {"not valid JSON"}},
        {"[]", {"top level"}},
        {R"({"device": []})", {"unknown key", "\"device\""}},
        {R"({"devices": {}})", {"\"devices\""}},
        {R"({"devices": [7]})", {"device 0"}},
        {R"({"devices": [{"colour": 1}]})", {"device 0", "unknown key", "\"colour\""}},
        {R"({"devices": [{}, {"productId": "4501"}]})", {"device 1", "\"productId\"", "integer"}},
        {R"({"devices": [{"productId": 4501.5}]})", {"device 0", "\"productId\""}},
        {R"({"devices": [{"status": 4294967296}]})", {"device 0", "\"status\""}},
        {R"({"devices": [{"name": 3}]})", {"device 0", "\"name\"", "text"}},
        {R"({"devices": [{"faults": {"refuse": 1}}]})", {"device 0", "\"faults.refuse\""}},
        {R"({"devices": [{"faults": {"slow": true}}]})", {"unknown key", "\"faults.slow\""}},
        {R"({"devices": [{"faults": {"closeAfterBytes": -2}}]})", {"\"faults.closeAfterBytes\""}},
        {R"({"devices": [{"faults": {"length": "3"}}]})", {"\"faults.length\""}},
        {R"({"devices": [{"faults": []}]})", {"\"faults\""}},
        {R"({"devices": [{"tables": {"five": null}}]})", {"\"tables.five\""}},
        {R"({"devices": [{"tables": {"5": "profile.bin"}}]})", {"\"tables.5\"", "file:"}},
        {R"({"devices": [{"tables": {"5": {"fill": 256, "size": 1}}}]})", {"\"tables.5.fill\""}},
        {R"({"devices": [{"tables": {"5": {"size": 67108865}}}]})", {"\"tables.5.size\""}},
        {R"({"devices": [{"tables": {"5": {"fill": 1}}}]})", {"\"tables.5\"", "size"}},
        {R"({"devices": [{"tables": {"5": {"size": 1, "step": 2}}}]})", {"unknown key", "\"tables.5.step\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            // Reaching the next line means the text was accepted. ADD_FAILURE does not end the
            // test, so the remaining rows still run.
            mfpsim::readFleetConfig(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // Only fragments are compared, so the wording around them may change as long as the
            // device, the key and the expected type stay in the message.
            for (const std::string& m : c.mentions)
                EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << e.what() << " lacks " << m;
        }
    }
}

}  // namespace
