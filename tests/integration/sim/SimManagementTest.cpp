// The management port as a device serves it, spoken to byte by byte: the simulator's own
// layouts, checked without the client's converters.
#include "SimTest.h"

#include <sys/socket.h>

#include <cstring>
#include <mutex>

using namespace simtest;

namespace {

// Builds management requests by hand, sends them to port 5548 and checks the raw replies, the
// device's state and its log. A message is a 20-byte header with service, command and section at
// offsets 0, 1 and 14 and a big-endian data length at 16, followed by that data. A reply has the
// same layout with a status at offset 2, where 1 is success and 3 a refusal. Several requests can
// share one connection; their replies come back joined, so after a reply without data the next
// status is at offset 22.
std::vector<uint8_t> request(uint8_t service, uint8_t command, uint8_t section, uint32_t length = 0) {
    std::vector<uint8_t> h(20, 0);
    h[0] = service, h[1] = command, h[14] = section;
    devxfer::putBE32(h.data() + 16, length);
    return h;
}

// Sends requests on one connection, closes the sending side, and returns all the device said.
std::vector<uint8_t> exchange(const std::string& ip, const std::vector<uint8_t>& bytes) {
    devxfer::Connection c;
    EXPECT_TRUE(c.open(ip.c_str(), 5548));
    EXPECT_TRUE(c.sendAll(bytes.data(), bytes.size()));
    ::shutdown(c.fd(), SHUT_WR);
    // Only the sending side is closed, so the device sees the end of the requests while its
    // replies can still come in. Its own close ends the read.
    return readToEnd(c);
}

}  // namespace

TEST(SimManagement, DeviceInformationInTheDevicesLayout) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.name = "A name longer than fifteen";
    s.mac = "00-11-22-AA-BB-CC";
    s.identity1 = "SN-1";
    s.identity2 = "0123456789ABCDEFXYZ";
    mfpsim::Device& d = fleet.add(s);
    std::vector<uint8_t> reply = exchange(d.address(), request(0x20, 0x21, 0x80));
    ASSERT_EQ(reply.size(), 20u + 884u);
    EXPECT_EQ(reply[0], 0x20);
    EXPECT_EQ(reply[1], 0x21);
    EXPECT_EQ(reply[2], 1);  // success
    EXPECT_EQ(reply[14], 0x80);
    EXPECT_EQ(devxfer::getBE32(reply.data() + 16), 884u);
    const uint8_t* r = reply.data() + 20;
    // The name field runs from offset 4 to 19, 16 bytes with the terminator, so the 26 characters
    // are cut to 15. Reading up to the zero byte also checks that the terminator is there.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 4)), "A name longer t");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 20)), "SN-1");
    // This field holds 16 characters and the value has 19, so "XYZ" is dropped. The length is
    // given because no terminator can be counted on.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 180), 16), "0123456789ABCDEF");
    // The address travels as six raw bytes, not as the text with dashes.
    EXPECT_EQ(std::vector<uint8_t>(r + 298, r + 304), (std::vector<uint8_t>{0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}));
}

TEST(SimManagement, WritesReplaceTheStateAndBadOnesAreRefused) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    // An entry that is there beforehand shows whether a write replaces the list or adds to it.
    s.addressEntries = {{9, "Old", 'e', 0, "old@x", "", ""}};
    mfpsim::Device& d = fleet.add(s);

    std::vector<uint8_t> entry(128, 0);
    // Big-endian, this gives the bytes 00 07 00 00. It has to come before the name, which starts
    // at offset 2: the other way round, the last two zeros would wipe out "Ne".
    devxfer::putBE32(entry.data(), 0x00070000);  // ID 7 in the first two bytes
    std::memcpy(entry.data() + 2, "New", 3);
    entry[22] = 'f';
    std::memcpy(entry.data() + 24, "0123", 4);
    std::memcpy(entry.data() + 96, "notpw", 5);  // a fax entry has no password
    // The header announces 138 bytes, one whole record of 128 and 10 more, which are appended
    // below.
    std::vector<uint8_t> bytes = concat(request(0x10, 0x15, 0x80, 128 + 10), entry);
    bytes.resize(bytes.size() + 10, 0xEE);  // the part of a record past the whole ones is ignored
    std::vector<uint8_t> reply = exchange(d.address(), bytes);
    ASSERT_EQ(reply.size(), 20u);
    EXPECT_EQ(reply[2], 1);
    mfpsim::DeviceState after = d.state();
    // One entry, with ID 7: the old entry 9 is gone, so a write replaces the whole list.
    ASSERT_EQ(after.addressEntries.size(), 1u);
    EXPECT_EQ(after.addressEntries[0].id, 7);
    EXPECT_EQ(after.addressEntries[0].name, "New");
    EXPECT_EQ(after.addressEntries[0].kind, 'f');
    EXPECT_EQ(after.addressEntries[0].password, "");

    // A phone table of the wrong size and an unknown request: status 3, nothing changes.
    reply = exchange(d.address(), concat(concat(request(0x50, 0x52, 0x80, 4), {1, 2, 3, 4}), request(0x33, 0x01, 0x80)));
    // Two bare headers. The device also has to read past the four data bytes of the request it
    // refuses, or the second header would be read from the wrong place.
    ASSERT_EQ(reply.size(), 40u);
    EXPECT_EQ(reply[2], 3);
    EXPECT_EQ(reply[22], 3);
    EXPECT_TRUE(d.state().phoneEntries.empty());
}

TEST(SimManagement, FaultsRefuseTheNthRequestAndCutTheReply) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    // Requests are counted from 1 on a connection: the first of the two below succeeds and the
    // second is refused.
    s.sessionFaults.refuseStep = 2;
    mfpsim::Device& d = fleet.add(s);
    const std::vector<uint8_t> twice = concat(request(0x10, 0x14, 0x80), request(0x10, 0x14, 0x81));
    std::vector<uint8_t> reply = exchange(d.address(), twice);
    ASSERT_EQ(reply.size(), 40u);
    EXPECT_EQ(reply[2], 1);
    EXPECT_EQ(reply[22], 3);

    d.update([](mfpsim::DeviceState& st) {
        // Clears the earlier fault first, so that only the cut is in force.
        st.sessionFaults = {};
        st.sessionFaults.closeAfterBytes = 30;
    });
    reply = exchange(d.address(), request(0x20, 0x21, 0x80));
    // The full reply would be 904 bytes. The cut leaves the header and the first ten bytes of the
    // record.
    EXPECT_EQ(reply.size(), 30u);
    mfpsim::DeviceState st = d.state();
    // The device ended this session itself, so it does not count as closed by the client, but its
    // one request does count.
    EXPECT_FALSE(st.sessions.back().closedByClient);
    EXPECT_EQ(st.sessions.back().requests, 1);
}

TEST(SimManagement, OneLogLinePerRequest) {
    std::vector<std::string> lines;
    std::mutex m;
    mfpsim::FleetOptions options;
    options.log = [&](const std::string& line) {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(line);
    };
    mfpsim::Fleet fleet(options);
    mfpsim::Device& d = fleet.add();
    exchange(d.address(), concat(request(0x20, 0x21, 0x80), request(0x20, 0x2F, 0x80)));
    // The client's close is noted after the requests before it were handled, so waiting for it
    // gives both log lines time to be written.
    d.waitUntil([](const mfpsim::DeviceState& s) { return !s.sessions.empty() && s.sessions.back().closedByClient; },
                5000);
    std::lock_guard<std::mutex> lock(m);
    ASSERT_EQ(lines.size(), 2u);
    // Both requests came over one connection and are handled in turn, so here the order of the
    // lines can be checked.
    EXPECT_EQ(lines[0], d.address() + " session 0x20 0x21 0x80 device info -> \"Orvane MFP\"");
    EXPECT_EQ(lines[1], d.address() + " session 0x20 0x2F 0x80 profiles -> 0");
}
