// Address changes across the veth pair: the device confirms, restarts after its reboot delay
// and answers on its new address only; refusals and silence reach the caller as such.
#include "WirescanNet.h"

#include "internal.h"

using namespace wstest;

namespace {

// Byte forms of the MACs that the tests give device() as text, such as 020000000001.
const wirescan::Mac kMac1 = {0x02, 0, 0, 0, 0, 0x01};
const wirescan::Mac kMac2 = {0x02, 0, 0, 0, 0, 0x02};

}  // namespace

TEST(SetAddress, TheDeviceMovesAfterItsRebootDelay) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    DevicesSide sim(net);
    mfpsim::Device& moving = sim.add(device("127.0.1.1", "020000000001", "255.0.0.0", "127.0.0.1", 300));
    sim.add(device("127.0.1.2", "020000000002"));
    sim.listen();
    ASSERT_TRUE(sim.answersOn("127.0.1.1"));

    // Address, mask and gateway all differ from the device's present ones, so each of the three
    // can be seen to change.
    ChangeOutcome o = changeFrom(net, changeRecord(kMac1, {127, 0, 3, 9}, {255, 255, 0, 0}, {127, 0, 0, 254}));
    ASSERT_EQ(o.result, 1) << o.text;
    EXPECT_EQ(o.error, WIRESCAN_OK);
    // Until its restart the device keeps its old address.
    EXPECT_TRUE(sim.answersOn("127.0.1.1"));
    // Has to come before the checks on the new address, because the confirmation arrives before
    // the device restarts.
    ASSERT_TRUE(sim.port().waitUntilSettled(5000));
    EXPECT_TRUE(sim.answersOn("127.0.3.9")) << "the device answers on its new address";
    EXPECT_FALSE(sim.answersOn("127.0.1.1")) << "and no longer on the old one";
    EXPECT_TRUE(sim.answersOn("127.0.1.2")) << "the other device stays";

    mfpsim::DeviceState s = moving.state();
    EXPECT_EQ(s.address, "127.0.3.9");
    EXPECT_EQ(s.discovery.mask, "255.255.0.0");
    EXPECT_EQ(s.discovery.gateway, "127.0.0.254");
    ASSERT_EQ(s.discovery.changes.size(), 1u) << "a request sent again is one change";
    EXPECT_TRUE(s.discovery.changes[0].accepted);

    // A new search shows it with its new values.
    SearchOutcome found = searchFrom(net);
    std::sort(found.devices.begin(), found.devices.end());
    EXPECT_EQ(found.devices, (std::vector<std::string>{"02:00:00:00:00:01 127.0.3.9 255.255.0.0 127.0.0.254",
                                                       "02:00:00:00:00:02 127.0.1.2 255.0.0.0 127.0.0.1"}));
}

TEST(SetAddress, AnAddressTheDeviceCannotTakeIsRefused) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    DevicesSide sim(net);
    mfpsim::Device& first = sim.add(device("127.0.1.1", "020000000001"));
    sim.add(device("127.0.1.2", "020000000002"));
    sim.listen();

    ChangeOutcome o = changeFrom(net, changeRecord(kMac1, {127, 0, 1, 2}, {255, 0, 0, 0}, {127, 0, 0, 1}));
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.error, WIRESCAN_ERR_REFUSED);
    EXPECT_NE(o.text.find("02:00:00:00:00:01"), std::string::npos) << o.text;
    // Waiting first gives a wrongly accepted move time to happen, so that the checks below would
    // see it.
    EXPECT_TRUE(sim.port().waitUntilSettled(1000));
    EXPECT_EQ(first.state().address, "127.0.1.1");
    EXPECT_TRUE(sim.answersOn("127.0.1.1"));
    ASSERT_EQ(first.state().discovery.changes.size(), 1u);
    EXPECT_FALSE(first.state().discovery.changes[0].accepted);
}

TEST(SetAddress, NoAnswerFromAnUnknownMacOrAnotherModel) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    DevicesSide sim(net);
    mfpsim::DeviceState other = device("127.0.1.2", "020000000002");
    other.discovery.model = "KT999";
    sim.add(other);
    sim.listen();
    // Shortens the wait for a confirmation that does not come, once per MAC. The setting lives
    // outside this test's objects, so it is set back to 0 after the loop; the checks in the loop
    // use EXPECT, which does not leave the test early.
    wirescan::internal::setAddressWaitForTesting(300);
    // No device has kMac1, and kMac2 belongs to one of another model. Both cases are silence,
    // which the caller sees as NO_ANSWER and not as REFUSED.
    for (const wirescan::Mac& mac : {kMac1, kMac2}) {
        ChangeOutcome o = changeFrom(net, changeRecord(mac, {127, 0, 5, 5}, {255, 0, 0, 0}, {127, 0, 0, 1}));
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.error, WIRESCAN_ERR_NO_ANSWER);
        EXPECT_NE(o.text.find("confirmed"), std::string::npos) << o.text;
    }
    wirescan::internal::setAddressWaitForTesting(0);
    EXPECT_TRUE(sim.answersOn("127.0.1.2"));
}

TEST(SetAddress, ARecordWithoutADeviceMacIsRefusedAtOnce) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    // All zeros, broadcast and a multicast address: none names a single device. No simulator runs
    // here, so a request that went out would end in NO_ANSWER; the argument error shows that the
    // record was rejected before that.
    for (const wirescan::Mac& mac : {wirescan::Mac{}, wirescan::Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                     wirescan::Mac{0x01, 0x00, 0x5E, 0, 0, 1}}) {
        ChangeOutcome o = changeFrom(net, changeRecord(mac, {127, 0, 5, 5}, {255, 0, 0, 0}, {127, 0, 0, 1}));
        EXPECT_EQ(o.error, WIRESCAN_ERR_ARGUMENT);
    }
}

TEST(HelperPath, SearchAndChangeThroughTheHelper) {
    NetnsPair net;
    SKIP_WITHOUT_NAMESPACES(net);
    DevicesSide sim(net);
    sim.add(device("127.0.1.1", "020000000001"));
    sim.add(device("127.0.1.2", "020000000002"));
    sim.listen();
    // With HelperOnly the library has to go through the program at this path, even if the process
    // could open the socket itself. Both settings outlast the test's objects and are therefore set
    // again at the end.
    wirescan::internal::setHelperPathForTesting(WIRESCAN_HELPER_PATH);
    wirescan::internal::setAccessForTesting(wirescan::internal::Access::HelperOnly);

    SearchOutcome o = searchFrom(net);
    ASSERT_TRUE(o.opened) << o.text;
    EXPECT_EQ(o.firstCount, 2u);
    std::sort(o.devices.begin(), o.devices.end());
    EXPECT_EQ(o.devices, (std::vector<std::string>{"02:00:00:00:00:01 127.0.1.1 255.0.0.0 127.0.0.1",
                                                   "02:00:00:00:00:02 127.0.1.2 255.0.0.0 127.0.0.1"}));

    ChangeOutcome changed = changeFrom(net, changeRecord(kMac2, {127, 0, 4, 4}, {255, 0, 0, 0}, {127, 0, 0, 1}));
    EXPECT_EQ(changed.result, 1) << changed.text;
    // Asks for the address just granted to the other device. The wait comes later, so the refusal
    // must not depend on that device having restarted. With the two changes swapped, kMac1 would
    // be the one to get the address.
    ChangeOutcome refused = changeFrom(net, changeRecord(kMac1, {127, 0, 4, 4}, {255, 0, 0, 0}, {127, 0, 0, 1}));
    EXPECT_EQ(refused.error, WIRESCAN_ERR_REFUSED) << "the helper hands the device's refusal on";
    ASSERT_TRUE(sim.port().waitUntilSettled(5000));
    EXPECT_TRUE(sim.answersOn("127.0.4.4"));

    // A helper that is not there: the reason says what to do.
    wirescan::internal::setHelperPathForTesting("/nonexistent/orvane-wirescan-helper");
    // The simulated devices are still there, so what makes this open fail is the helper path.
    SearchOutcome missing = searchFrom(net);
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.error, WIRESCAN_ERR_PERMISSION);
    EXPECT_NE(missing.text.find("CAP_NET_RAW"), std::string::npos) << missing.text;
    wirescan::internal::setAccessForTesting(wirescan::internal::Access::Automatic);
    wirescan::internal::setHelperPathForTesting("");
}
