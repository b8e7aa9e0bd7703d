// The simulator's side of LAN discovery that needs no second namespace: a device moving to
// another address with all its ports, the "discovery" keys of a fleet description, MAC
// texts, and the refusals of the discovery port.
#include "NetnsPair.h"
#include "RunProgram.h"
#include "SimTest.h"

#include "devxfer.h"
#include "mfpsim/DiscoveryPort.h"

using namespace simtest;

TEST(SimMove, TheDeviceMovesWithItsStateAndLeavesItsOldAddress) {
    mfpsim::Fleet fleet;
    mfpsim::DeviceState s;
    s.name = "Moving";
    mfpsim::Device& d = fleet.add(s);
    std::string old = d.address();
    int id = 0;
    // Leaves one request in the device's record before the move; the count after the move relies
    // on it.
    ASSERT_EQ(GetProductID(old.c_str(), &id), 1);
    // Searched while the device is still listening on its old address, so the result is a
    // different one.
    std::string target = mfpsim::findFreeLoopbackAddress(7777);

    fleet.move(d, target);
    EXPECT_EQ(d.address(), target);
    EXPECT_EQ(d.state().address, target);
    // ConnectionTest gives 1 when it can connect and 0 when it cannot.
    EXPECT_EQ(ConnectionTest(old.c_str()), 0) << "nothing listens on the old address";
    // The caller owns both text buffers. They start zeroed, so they hold valid empty strings
    // before the call fills them.
    char mac[260] = {}, name[260] = {};
    int w1 = 0, w2 = 0;
    ASSERT_EQ(GetDeviceInfo(target.c_str(), &w1, &w2, mac, name), 1);
    EXPECT_STREQ(name, "Moving");
    // One request from before the move and one after it; the failed connection test in between
    // adds none.
    EXPECT_EQ(d.state().requests.size(), 2u) << "the records of before the move stay";
    // A state change cannot claim another address than the one it listens on.
    d.update([](mfpsim::DeviceState& st) { st.address = "127.9.9.9"; });
    // The address is put back after the update, so the state keeps agreeing with the listeners.
    // Only a move changes it.
    EXPECT_EQ(d.state().address, target);
}

TEST(SimMove, AMoveThatCannotHappenLeavesTheDeviceWhereItWas) {
    mfpsim::Fleet fleet;
    mfpsim::Device& a = fleet.add();
    mfpsim::Device& b = fleet.add();
    std::string reason;
    // canMoveTo() answers false with a reason and changes nothing, while move() throws for the
    // same obstacle.
    EXPECT_FALSE(fleet.canMoveTo(b.address(), reason));
    EXPECT_NE(reason.find("in use"), std::string::npos) << reason;
    EXPECT_THROW(fleet.move(a, b.address()), std::runtime_error);
    EXPECT_THROW(fleet.move(a, "not an address"), std::runtime_error);
    EXPECT_FALSE(fleet.canMoveTo("300.1.1.1", reason));
    // Both devices must still answer after the failed moves: the target has to be checked before
    // the old listeners are given up.
    EXPECT_EQ(ConnectionTest(a.address().c_str()), 1);
    EXPECT_EQ(ConnectionTest(b.address().c_str()), 1);

    // Onto its own address: the listeners restart in place.
    std::string own = a.address();
    // The address is in use, but by the device itself, so this must not be refused as another
    // device's address is.
    fleet.move(a, own);
    EXPECT_EQ(ConnectionTest(own.c_str()), 1);

    mfpsim::Fleet other;
    EXPECT_THROW(other.move(a, mfpsim::findFreeLoopbackAddress(7777)), std::runtime_error) << "not its fleet";
    fleet.stop();
    EXPECT_THROW(fleet.move(a, mfpsim::findFreeLoopbackAddress(7777)), std::runtime_error) << "a stopped fleet";
}

TEST(SimDiscoveryConfig, ReadsTheKeysAndNamesWrongOnes) {
    auto states = mfpsim::readFleetConfig(R"({"devices": [{"discovery": {"answers": false, "modelCode": "2aFF",
        "model": "KT451", "mask": "255.255.0.0", "gateway": "127.0.0.254", "rebootDelayMs": 50}}, {}]})");
    ASSERT_EQ(states.size(), 2u);
    const mfpsim::DiscoveryState& d = states[0].discovery;
    EXPECT_FALSE(d.answers);
    // The four hexadecimal digits become two bytes, and small and capital letters may be mixed.
    EXPECT_EQ(d.modelCode, (std::array<uint8_t, 2>{0x2A, 0xFF}));
    EXPECT_EQ(d.model, "KT451");
    EXPECT_EQ(d.mask, "255.255.0.0");
    EXPECT_EQ(d.gateway, "127.0.0.254");
    EXPECT_EQ(d.rebootDelayMs, 50);
    EXPECT_EQ(states[1].discovery.modelCode, (std::array<uint8_t, 2>{0x20, 0x23}));
    EXPECT_EQ(states[1].discovery.model, "KT450F");

    // The model codes fail for different reasons, "202" for its three digits and "20g3" for a
    // letter that is not hexadecimal. The mask has only three of its four parts.
    const std::pair<const char*, const char*> wrong[] = {
        {R"({"answers": 1})", "\"discovery.answers\""},
        {R"({"modelCode": "202"})", "\"discovery.modelCode\""},
        {R"({"modelCode": "20g3"})", "\"discovery.modelCode\""},
        {R"({"model": ""})", "\"discovery.model\""},
        {R"({"mask": "255.255.0"})", "\"discovery.mask\""},
        {R"({"gateway": 7})", "\"discovery.gateway\""},
        {R"({"rebootDelayMs": -1})", "\"discovery.rebootDelayMs\""},
        {R"({"slow": true})", "unknown key \"discovery.slow\""},
        {R"([])", "\"discovery\" must be an object"},
    };
    for (const auto& [json, expected] : wrong) {
        try {
            // The bad object sits in the second device, so the message must count to "device 1"
            // and cannot pass with a fixed 0.
            mfpsim::readFleetConfig(std::string(R"({"devices": [{}, {"discovery": )") + json + "}]}");
            ADD_FAILURE() << json << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("device 1"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}

TEST(SimDiscoveryPort, MacTexts) {
    std::array<uint8_t, 6> mac{};
    // Twelve digits in one run, or pairs with the same separator between them, all give the same
    // six bytes.
    for (const char* text : {"001122334455", "00:11:22:33:44:55", "00-11-22-33-44-55", "00 11 22 33 44 55"}) {
        ASSERT_TRUE(mfpsim::parseMacText(text, mac)) << text;
        EXPECT_EQ(mac, (std::array<uint8_t, 6>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55})) << text;
    }
    // These have no digits at all, eleven, thirteen, other text, a separator after the last pair,
    // and a separator that splits a pair.
    for (const char* text : {"", "00112233445", "0011223344556", "Orvane MFP", "00:11:22:33:44:55:", "0:011223344556"})
        EXPECT_FALSE(mfpsim::parseMacText(text, mac)) << text;
}

TEST(SimDiscoveryPort, RefusesInterfacesItCannotAnswerOn) {
    mfpsim::Fleet fleet;
    try {
        mfpsim::DiscoveryPort port(fleet, "no-such-if7");
        FAIL() << "an interface that is not there";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-if7: there is no such network interface"), std::string::npos)
            << e.what();
    }
    // The same refusal through the program: it must end with exit code 1 and name the option with
    // its value, and not go on without discovery.
    auto run = testrun::run(MFPSIM_PATH, {"--devices", "1", "--base", mfpsim::findFreeLoopbackAddress(7777), "--l2",
                                          "no-such-if7"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("--l2 no-such-if7"), std::string::npos) << run.err;

    testsupport::NetnsPair net;
    if (!net.available())
        GTEST_SKIP() << "the loopback case needs a network namespace of its own: " << net.whyNot();
    net.onDevices([] {
        // Made inside the callback, so that the fleet belongs to the same network namespace as the
        // loopback interface being tried.
        mfpsim::Fleet inside;
        EXPECT_THROW(mfpsim::DiscoveryPort(inside, "lo"), std::runtime_error) << "loopback is no Ethernet interface";
    });
}
