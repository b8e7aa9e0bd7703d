// SNMPv3 against the mfpsim program: its devices' users, set in --config.
#include "StandardPeers.h"
#include "Targets.h"
#include "stdprint/Snmp.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace orvane::stdprint;

namespace {

// Runs the mfpsim program with two devices and queries them over SNMPv3, checking good and bad
// passwords, a device without the user, and several queries at once. SetUp writes the addresses
// and users to a config file, starts the program on it and reads its first line before a test goes
// on. The first device has a v3 user and a community of its own, while the second is given
// neither. Running the agent as a separate process keeps its SNMP user table apart from that of
// the queries.
class SimSnmpV3 : public ::testing::Test {
  protected:
    void SetUp() override {
        first = stdpeers::freeAddress(16161, true);
        second = stdpeers::freeAddress(16161, true);
        std::ofstream config(scratch.file("fleet.json"));
        config << R"({"devices": [
            {"address": ")"
               << first << R"(", "name": "Secure",
             "snmp": {"community": "private-one", "v3User": "admin", "v3AuthPassword": "authpass1",
                      "v3PrivPassword": "privpass1"}},
            {"address": ")"
               << second << R"(", "name": "Open"}]})";
        // Closing flushes the config to disk; the program started next could otherwise read a file
        // cut short.
        config.close();
        sim = std::make_unique<testrun::BackgroundProgram>(
            MFPSIM_PATH, std::vector<std::string>{"--config", scratch.file("fleet.json"), "--snmp-port", "16161",
                                                  "--web-port", "0"});
        // The line must count both devices, so a config that was not taken in full stops the test
        // here.
        ASSERT_EQ(sim->firstLine().rfind("mfpsim: 2 devices", 0), 0u) << sim->err();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp has failed, so the program may never have
        // been created.
        if (sim)
            sim->signal(SIGTERM);
    }
    // The user is fixed to the one in the config, so tests vary just the device and the passwords.
    static SnmpTarget v3(const std::string& address, const std::string& auth, const std::string& priv) {
        return stdtargets::v3(address, 16161, "admin", auth, priv);
    }
    static SnmpOptions quick() { return stdtargets::quick(); }
    testsupport::ScratchDir scratch;
    std::string first, second;
    std::unique_ptr<testrun::BackgroundProgram> sim;
};

TEST_F(SimSnmpV3, TheDevicesUserWithAuthenticationAndPrivacy) {
    QueryResult r = QuerySnmp(v3(first, "authpass1", "privpass1"), quick());
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.report.identity.name, "Secure");
    EXPECT_EQ(r.report.supplies.size(), 4u);
}

TEST_F(SimSnmpV3, WrongPasswordsAndADeviceWithoutTheUserAreRefused) {
    QueryResult wrongAuth = QuerySnmp(v3(first, "wrongpass1", "privpass1"), quick());
    EXPECT_EQ(wrongAuth.error, QueryError::AuthFailed) << wrongAuth.message;
    // The authentication password is right here, so the fault shows only at decryption. An agent
    // may report that or stay silent, and both outcomes pass.
    QueryResult wrongPriv = QuerySnmp(v3(first, "authpass1", "wrongpass2"), quick());
    EXPECT_TRUE(wrongPriv.error == QueryError::AuthFailed || wrongPriv.error == QueryError::NoAnswer)
        << wrongPriv.message;
    // The second device has no v3 user: the engine knows the user, the device refuses it.
    QueryResult other = QuerySnmp(v3(second, "authpass1", "privpass1"), quick());
    EXPECT_EQ(other.error, QueryError::AuthFailed) << other.message;
    // Its community is its own.
    EXPECT_EQ(QuerySnmp(stdtargets::v2c(first, 16161, "public"), quick()).error, QueryError::NoAnswer);
    EXPECT_TRUE(QuerySnmp(stdtargets::v2c(first, 16161, "private-one"), quick()).ok());
}

TEST_F(SimSnmpV3, ManyV3QueriesSideBySideEachWithItsOwnKeys) {
    std::vector<SnmpTarget> targets;
    // Even indexes carry the right password and odd ones a wrong one, all for the same user on the
    // same device. Keys kept by user name alone would let one query succeed or fail with another's
    // password.
    for (int i = 0; i < 6; ++i)
        targets.push_back(v3(first, i % 2 ? "wrongpass1" : "authpass1", "privpass1"));
    std::vector<QueryResult> r = QuerySnmpMany(targets, quick(), 3);
    for (int i = 0; i < 6; ++i) {
        if (i % 2)
            EXPECT_EQ(r[static_cast<size_t>(i)].error, QueryError::AuthFailed) << i;
        else
            EXPECT_TRUE(r[static_cast<size_t>(i)].ok()) << i << ": " << r[static_cast<size_t>(i)].message;
    }
}

}  // namespace
