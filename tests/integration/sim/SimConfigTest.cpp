// The fleet description of `mfpsim --config`.
#include "ScratchDir.h"
#include "SimTest.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>

using namespace simtest;

namespace {

TEST(SimConfig, ReadsEveryKey) {
    // Neighbouring keys hold different values, so two fields filled the wrong way round would
    // show. The second device is an empty object and brings out the defaults.
    const std::vector<mfpsim::DeviceState> states = mfpsim::readFleetConfig(R"({"devices": [
        {"address": "127.0.1.1", "name": "Front", "mac": "00 AA", "productId": 4600, "productFirst": 2,
         "productSecond": 3, "infoFirst": 4, "infoSecond": 5, "status": 16, "statusText": "Printing",
         "capacity": 12, "tables": {"19": {"fill": 7, "size": 10}, "5": null},
         "faults": {"refuse": true, "stall": false, "closeAfterBytes": 9, "replyDelayMs": 20, "byteDelayMs": 30,
                    "length": 3,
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
    // A fill of 7 with a size of 10 becomes ten bytes of value 7. The parentheses matter here:
    // braces would make a vector of the two bytes 10 and 7.
    EXPECT_EQ(s.tables.at(19), std::vector<uint8_t>(10, 7));
    // A null table is stored as an empty entry and not dropped; at() would throw if the key were
    // absent.
    EXPECT_TRUE(s.tables.at(5).empty());
    EXPECT_TRUE(s.faults.refuse);
    EXPECT_FALSE(s.faults.stall);
    EXPECT_EQ(s.faults.closeAfterBytes, 9);
    EXPECT_EQ(s.faults.replyDelayMs, 20);
    EXPECT_EQ(s.faults.byteDelayMs, 30);
    EXPECT_EQ(s.faults.length, 3);
    EXPECT_EQ(s.faults.finalStatus, 5);

    // Keys left out keep a new device's values.
    const mfpsim::DeviceState defaults;
    // Reading does not choose an address. An empty one stays empty in the state that is returned.
    EXPECT_EQ(states[1].address, "");
    EXPECT_EQ(states[1].name, defaults.name);
    // Written as numbers and not taken from the default object, so a change of these defaults
    // fails here and is noticed.
    EXPECT_EQ(states[1].productId, 4501);
    EXPECT_EQ(states[1].capacity, 300);
    EXPECT_TRUE(states[1].tables.empty());
    // The length is optional, and "not set" differs from any number, zero included.
    EXPECT_FALSE(states[1].faults.length.has_value());
    // A description without a device list is an empty fleet and not an error, unlike one with a
    // misspelt key at the top level.
    EXPECT_TRUE(mfpsim::readFleetConfig("{}").empty());
    // An explicit null means the same as leaving the key out.
    EXPECT_FALSE(mfpsim::readFleetConfig(R"({"devices":[{"faults":{"length":null}}]})")[0].faults.length);
}

TEST(SimConfig, ReadsTheManagementPortKeys) {
    // The element is copied out of the temporary list, which is gone at the end of the statement;
    // a reference in its place would dangle.
    const mfpsim::DeviceState s = mfpsim::readFleetConfig(R"({"devices": [{
        "identity1": "SN-1", "identity2": "REV-A",
        "addressEntries": [{"id": 1, "name": "Anna", "kind": "e", "localUser": -2, "address": "a@x.org",
                            "password": "pw", "description": "d"}, {"id": 2, "kind": "f"}],
        "addressGroups": [{"id": 1, "name": "All", "kind": "e", "members": [1, 2], "description": "g"}],
        "phoneEntries": [{"name": "Lab", "number": "200", "id": 1, "count": 3}],
        "phoneExtra": [{"name": "X"}],
        "phoneGroups": [{"name": "G", "members": [1], "count": 1}],
        "phoneEntryPrefix": [1, 2, 3, 4], "phoneExtraPrefix": [5, 6, 7, 8], "phoneGroupPrefix": [0, 0, 0, 255],
        "profiles": [{"name": "Scans", "protocol": 1, "value20": 9, "url": "http://x/", "text216": "u",
                      "text277": "p", "text360": "a", "text376": "b", "text408": "c"}],
        "sessionFaults": {"refuseStep": 2, "stall": true, "closeAfterBytes": 100, "replyDelayMs": 5,
                          "byteDelayMs": 6, "length": 7}
    }]})")[0];
    EXPECT_EQ(s.identity1, "SN-1");
    EXPECT_EQ(s.identity2, "REV-A");
    ASSERT_EQ(s.addressEntries.size(), 2u);
    // Negative values must survive, so the field is read as a signed number.
    EXPECT_EQ(s.addressEntries[0].localUser, -2);
    EXPECT_EQ(s.addressEntries[0].password, "pw");
    // The one-letter text of the description is kept as a single character. This entry gives
    // nothing but its ID and kind, so the other keys may be left out.
    EXPECT_EQ(s.addressEntries[1].kind, 'f');
    // Member IDs are 16 bits wide, which is why the next test expects 70000 to be refused.
    EXPECT_EQ(s.addressGroups.at(0).members, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(s.addressGroups[0].kind, 'e');
    EXPECT_EQ(s.phoneEntries.at(0).count, 3u);
    EXPECT_EQ(s.phoneExtra.at(0).id, 200u);  // left out: a free row's ID
    EXPECT_EQ(s.phoneGroups.at(0).members, std::vector<uint16_t>{1});
    EXPECT_EQ(s.phoneEntryPrefix, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    // The last number of the list lands in the last byte, and 255 is the largest value that a byte
    // can hold.
    EXPECT_EQ(s.phoneGroupPrefix[3], 255);
    EXPECT_EQ(s.profiles.at(0).protocol, 1u);
    EXPECT_EQ(s.profiles[0].text408, "c");
    EXPECT_EQ(s.sessionFaults.refuseStep, 2);
    EXPECT_TRUE(s.sessionFaults.stall);
    EXPECT_EQ(s.sessionFaults.closeAfterBytes, 100);
    EXPECT_EQ(s.sessionFaults.replyDelayMs, 5);
    EXPECT_EQ(s.sessionFaults.byteDelayMs, 6);
    EXPECT_EQ(s.sessionFaults.length, 7u);
}

TEST(SimConfig, ManagementPortErrorsNameTheItem) {
    struct Case {
        const char* json;
        const char* message;
    };
    std::string many = R"({"devices":[{"profiles":[)";
    // Builds 41 empty profiles, one more than the 40 that fit, with a comma before each but the
    // first.
    for (int i = 0; i < 41; ++i)
        many += std::string(i ? "," : "") + "{}";
    many += "]}]}";
    // The last case points into the text built above, so that string must stay alive and unchanged
    // while the cases run. List items are named by their index from 0, and 70000 fails because 16
    // bits end at 65535.
    const Case cases[] = {
        {R"({"devices":[{"addressEntries":[{"kind":"x"}]}]})", R"("addressEntries[0].kind" must be one of)"},
        {R"({"devices":[{"addressGroups":[{"members":[70000]}]}]})", R"("addressGroups[0].members[0]" must)"},
        {R"({"devices":[{"phoneGroups":[{"colour":1}]}]})", R"(unknown key "phoneGroups[0].colour")"},
        {R"({"devices":[{"phoneEntryPrefix":[1,2,3]}]})", R"("phoneEntryPrefix" must be a list of 4)"},
        {R"({"devices":[{"sessionFaults":{"slow":true}}]})", R"(unknown key "sessionFaults.slow")"},
        {many.c_str(), R"("profiles" holds 41 items, more than the 40)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            mfpsim::readFleetConfig(c.json);
            // Records the failure and lets the loop go on, so one accepted description does not
            // hide the cases after it.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // Only a part of the message is compared, so it may carry more text, such as the
            // number of the device.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(SimConfig, SnmpStateAndItsErrors) {
    std::vector<mfpsim::DeviceState> states = mfpsim::readFleetConfig(R"({"devices":[{"snmp":{
        "community":"c1","v3User":"admin","v3AuthPassword":"authpass1","v3PrivPassword":"privpass1",
        "model":"M","lifeCount":7,"pagesPerMinute":60,"pagesPerUnit":5,"answerRequests":3,
        "supplies":[{"name":"Drum","type":9,"class":3,"colour":"","max":-2,"level":-3}],
        "alerts":[{"severity":4,"code":501,"description":"Door"}]}}, {}]})");
    ASSERT_EQ(states.size(), 2u);
    const mfpsim::SnmpState& n = states[0].snmp;
    EXPECT_EQ(n.community, "c1");
    EXPECT_EQ(n.v3User, "admin");
    EXPECT_EQ(n.lifeCount, 7u);
    EXPECT_EQ(n.pagesPerUnit, 5);
    EXPECT_EQ(n.answerRequests, 3);
    // The device starts out with four supplies, and the list given here replaces them instead of
    // adding to them.
    ASSERT_EQ(n.supplies.size(), 1u);
    // Negative levels are taken down to -3; the same key with -4 is among the errors below.
    EXPECT_EQ(n.supplies[0].level, -3);
    EXPECT_EQ(n.supplies[0].max, -2);
    ASSERT_EQ(n.alerts.size(), 1u);
    EXPECT_EQ(n.alerts[0].code, 501);
    EXPECT_EQ(states[1].snmp.supplies.size(), 4u);  // the four toners of a new device
    EXPECT_EQ(states[1].snmp.community, "public");

    // In the first case both passwords are there, but the five characters of "short" do not
    // satisfy the reader, and the message names the user key that depends on them.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"devices":[{"snmp":{"v3User":"u","v3AuthPassword":"short","v3PrivPassword":"privpass1"}}]})",
         R"("snmp.v3User" needs v3AuthPassword and v3PrivPassword)"},
        {R"({"devices":[{"snmp":{"supplies":[{"level":-4}]}}]})", R"("snmp.supplies[0].level")"},
        {R"({"devices":[{"snmp":{"loud":true}}]})", R"(unknown key "snmp.loud")"},
    };
    for (const auto& [json, message] : bad) {
        SCOPED_TRACE(json);
        try {
            mfpsim::readFleetConfig(json);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(SimConfig, PrintedPagesMoveTheLevels) {
    mfpsim::DeviceState s;
    s.snmp.pagesPerUnit = 10;
    s.snmp.lifeCount = 5;
    // The values are name, type, class, colour, maximum and level, as in the description. The
    // first supply, of class 3, goes down with the pages and the second, of class 4, goes up; the
    // third has a negative maximum and level, which are no amounts to count with.
    s.snmp.supplies = {{"Black", 3, 3, "black", 100, 2}, {"Waste", 4, 4, "", 100, 99}, {"Drum", 9, 3, "", -2, -3}};
    // Three units are used: the first level would be 2 - 3 = -1 and stops at 0, the second 99 + 3
    // = 102 and stops at its maximum of 100.
    mfpsim::printPages(s, 30);  // 5 -> 35: the counts 10, 20 and 30 pass
    EXPECT_EQ(s.snmp.lifeCount, 35u);
    EXPECT_EQ(s.snmp.supplies[0].level, 0);    // never below empty
    EXPECT_EQ(s.snmp.supplies[1].level, 100);  // never above full
    EXPECT_EQ(s.snmp.supplies[2].level, -3);   // special levels stay
    // Ten more pages would wrap a 32-bit counter round to 8. It has to stay at the largest value
    // instead.
    s.snmp.lifeCount = UINT32_MAX - 1;
    mfpsim::printPages(s, 10);
    EXPECT_EQ(s.snmp.lifeCount, UINT32_MAX);
}

TEST(SimConfig, TableFromAFileIsReadRelativeToTheBaseFolder) {
    testsupport::ScratchDir scratch("mfpsim-config");
    const std::string folder = scratch.str();
    const std::string path = scratch.file("profile.bin");
    // Three bytes more than 4096, so a reader that took only whole blocks of that size would lose
    // the end.
    const std::vector<uint8_t> bytes = pattern(4099);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // file is read back. Binary mode keeps the bytes as they are.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    // Puts the file name into a description with the single table 5 and returns a copy of the
    // bytes, as the list of states lives only for that statement.
    auto table = [&](const std::string& file, const std::string& base) {
        const std::string json = R"({"devices":[{"tables":{"5":"file:)" + file + R"("}}]})";
        return mfpsim::readFleetConfig(json, base)[0].tables.at(5);
    };
    EXPECT_EQ(table("profile.bin", folder), bytes);
    EXPECT_EQ(table(path, "/nowhere"), bytes);  // an absolute path ignores the base
    try {
        // The lookup throws while the description is read, so the missing file shows up at once
        // and not when a client asks for the table.
        table("missing.bin", folder);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos) << e.what();
        // The file name alone would not tell which entry to correct, so the key must be in the
        // message too.
        EXPECT_NE(std::string(e.what()).find("tables.5"), std::string::npos) << e.what();
    }
}

TEST(SimConfig, ErrorsNameTheDeviceAndTheKey) {
    struct Case {
        const char* json;
        std::vector<std::string> mentions;
    };
    // Several values lie just past a limit: 4294967296 is 2 to the power of 32 and would become 0
    // if cut to 32 bits, 256 does not fit a byte, and 67108865 is one byte more than 64 MiB.
    // Devices are counted from 0, so the bad entry after an empty one is reported as device 1.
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
            mfpsim::readFleetConfig(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // Each fragment is searched for by itself, so the wording between them may change as
            // long as the device, the key and the expected type are still named.
            for (const std::string& m : c.mentions)
                EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << e.what() << " lacks " << m;
        }
    }
}

}  // namespace
