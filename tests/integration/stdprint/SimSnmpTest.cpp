// The SNMP queries against mfpsim's agent in this process (v2c: the agent and the queries
// share the process's SNMP library, which v3's process-wide user table does not allow; v3 runs
// against the mfpsim program in SimSnmpV3Test.cpp).
#include "StandardPeers.h"
#include "Targets.h"
#include "mfpsim/Fleet.h"
#include "stdprint/Snmp.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane::stdprint;

namespace {

// Sets up printers simulated by mfpsim inside the test process, queries them with the SNMP client
// under test, and checks the reports, errors and timing that come back. A test fills a
// DeviceState, and add() gives it a free address and hands it to the fixture's fleet; target() and
// quick() then supply what QuerySnmp or QuerySnmpMany needs. Fleet, targets and the search for
// free addresses share one port, so the devices differ by address alone. The last test uses no
// device, because its targets are refused before anything is sent.
constexpr uint16_t kPort = 16161;

class SimSnmp : public ::testing::Test {
  protected:
    // options() is static, so it can be called here while the fixture itself is still being built.
    SimSnmp() : fleet(options()) {}
    static mfpsim::FleetOptions options() {
        mfpsim::FleetOptions o;
        o.snmpPort = kPort;
        return o;
    }
    // Replaces whatever address the state carries, so setting one in a test has no effect. The
    // fleet holds the device; tests keep a reference for later update(), state() or move() calls.
    mfpsim::Device& add(mfpsim::DeviceState s = {}) {
        s.address = stdpeers::freeAddress(kPort, true);
        return fleet.add(std::move(s));
    }
    static SnmpTarget target(const mfpsim::Device& d, const std::string& community = "public") {
        return stdtargets::v2c(d.address(), kPort, community);
    }
    // Gives 300 ms for an answer, no retries, and ten times the wait, 3000 ms, for the whole
    // query.
    static SnmpOptions quick() { return stdtargets::quick(300); }
    mfpsim::Fleet fleet;
};

TEST_F(SimSnmp, ReportOfADeviceWithItsFourToners) {
    mfpsim::DeviceState s;
    s.name = "MFP-Hall";
    s.mac = "0011223344AB";
    s.snmp.lifeCount = 12345;
    mfpsim::Device& d = add(s);
    QueryResult r = QuerySnmp(target(d), quick());
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.report.identity.name, "MFP-Hall");
    EXPECT_EQ(r.report.identity.model, "Orvane MFP 4501");
    EXPECT_EQ(r.report.identity.mac, "0011223344AB");
    EXPECT_EQ(r.report.state, PrinterState::Idle);
    EXPECT_TRUE(r.report.reasons.empty());
    EXPECT_EQ(r.report.counters.total, 12345);
    EXPECT_FALSE(r.report.counters.colour);
    ASSERT_EQ(r.report.supplies.size(), 4u);
    const char* colours[] = {"black", "cyan", "magenta", "yellow"};
    // These are the levels a default DeviceState starts with. Each maximum is 100, so level and
    // percent are the same number below.
    const int levels[] = {80, 60, 40, 20};
    for (size_t i = 0; i < 4; ++i) {
        const Supply& su = r.report.supplies[i];
        EXPECT_EQ(su.colour, colours[i]);
        EXPECT_EQ(su.type, "toner");
        EXPECT_EQ(su.level, levels[i]);
        EXPECT_EQ(su.max, 100);
        EXPECT_EQ(su.percent, levels[i]);
        EXPECT_EQ(su.state, SupplyState::Ok);
    }
    EXPECT_EQ(r.report.supplies[0].name, "Black Toner");
    EXPECT_TRUE(r.report.alerts.empty());
}

TEST_F(SimSnmp, SpecialLevelsAlertsAndTheStateTheyGive) {
    mfpsim::DeviceState s;
    // The same status word stands for a working device in LevelsFallAsTheDevicePrints. Here the
    // empty toner outranks it, and the report must say Stopped.
    s.status = 16;
    // The last two numbers of a row are maximum and level. Negative ones are the Printer MIB's
    // special values: -1 other, -2 unknown, -3 some remaining.
    s.snmp.supplies = {
        {"Black Toner", 3, 3, "black", 100, 0}, {"Cyan Toner", 3, 3, "cyan", 100, 5}, {"Drum", 9, 3, "", -2, -3},
        {"Staples", 32, 3, "", -1, -2},         {"Waste Toner", 4, 4, "", 100, 95},   {"Fuser", 15, 3, "", -1, -1}};
    s.snmp.alerts = {{4, 501, "Front door open"}};
    mfpsim::Device& d = add(s);
    QueryResult r = QuerySnmp(target(d), quick());
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(r.report.supplies.size(), 6u);
    const auto& su = r.report.supplies;
    EXPECT_EQ(su[0].state, SupplyState::Empty);
    EXPECT_EQ(su[0].percent, 0);
    EXPECT_EQ(su[1].state, SupplyState::Low);
    EXPECT_EQ(su[2].level, kLevelSomeRemaining);
    EXPECT_EQ(su[2].max, kLevelUnknown);
    // "Some remaining" is enough for Ok even though the capacity is unknown, but no percentage can
    // be worked out from it.
    EXPECT_EQ(su[2].state, SupplyState::Ok);
    EXPECT_FALSE(su[2].percent);
    EXPECT_EQ(su[2].type, "opc");
    EXPECT_EQ(su[2].colour, "");
    EXPECT_EQ(su[3].state, SupplyState::Unknown);
    EXPECT_EQ(su[3].type, "staples");
    EXPECT_TRUE(su[4].receptacle);
    // For a receptacle the percentage is what is left of the maximum: 100 - 95 = 5, which counts
    // as Low just as a toner at 5 does.
    EXPECT_EQ(su[4].percent, 5);
    EXPECT_EQ(su[4].state, SupplyState::Low);
    EXPECT_EQ(su[5].level, kLevelOther);
    EXPECT_EQ(su[5].state, SupplyState::Unknown);
    // An empty toner stops the printer; the reasons and alerts say why.
    EXPECT_EQ(r.report.state, PrinterState::Stopped);
    // The order is that of the bits in hrPrinterDetectedErrorState (lowToner 2, noToner 3,
    // doorOpen 4), not that of the supplies, where the empty toner comes first.
    EXPECT_EQ(r.report.reasons, (std::vector<std::string>{"toner-low", "toner-empty", "door-open"}));
    // The state was given one alert, the open door. The two toner alerts come from the supply
    // levels and stand ahead of it; the waste toner is Low too but adds none.
    ASSERT_EQ(r.report.alerts.size(), 3u);
    EXPECT_EQ(r.report.alerts[0].severity, AlertSeverity::Critical);
    EXPECT_EQ(r.report.alerts[0].code, "toner-empty");
    EXPECT_EQ(r.report.alerts[0].description, "Black Toner empty");
    EXPECT_EQ(r.report.alerts[1].severity, AlertSeverity::Warning);
    EXPECT_EQ(r.report.alerts[1].code, "toner-low");
    EXPECT_EQ(r.report.alerts[2].code, "door-open");
    EXPECT_EQ(r.report.alerts[2].description, "Front door open");
}

TEST_F(SimSnmp, LevelsFallAsTheDevicePrints) {
    mfpsim::DeviceState s;
    // At 20 pages a unit, the 200 pages printed below take 10 units off each toner, for example
    // black from 80 to 70.
    s.snmp.pagesPerUnit = 20;
    mfpsim::Device& d = add(s);
    QueryResult before = QuerySnmp(target(d), quick());
    ASSERT_TRUE(before.ok()) << before.message;
    // Prints in one step under update(), so the second query sees exactly 200 more pages and no
    // waiting is needed.
    d.update([](mfpsim::DeviceState& st) { mfpsim::printPages(st, 200); });
    QueryResult after = QuerySnmp(target(d), quick());
    ASSERT_TRUE(after.ok()) << after.message;
    EXPECT_EQ(*after.report.counters.total, *before.report.counters.total + 200);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(after.report.supplies[i].level, before.report.supplies[i].level - 10);

    // While its status word says it works, pages go by on their own.
    d.update([](mfpsim::DeviceState& st) {
        st.status = 16;
        // 600000 pages a minute are 10 each millisecond, so one 5 ms sleep is already worth about
        // 50 pages.
        st.snmp.pagesPerMinute = 600000;
    });
    int64_t first = *QuerySnmp(target(d), quick()).report.counters.total;
    int64_t later = first;
    // Polls until the counter moves, instead of trusting one fixed sleep. The 200 rounds bound the
    // sleeping to about a second, after which the check below fails.
    for (int i = 0; i < 200 && later == first; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QueryResult again = QuerySnmp(target(d), quick());
        ASSERT_TRUE(again.ok()) << again.message;
        later = *again.report.counters.total;
        EXPECT_EQ(again.report.state, PrinterState::Processing);
    }
    EXPECT_GT(later, first);
}

TEST_F(SimSnmp, WrongCommunityGetsNoAnswerWithinTheWait) {
    mfpsim::Device& d = add();
    SnmpOptions o = quick();
    auto start = std::chrono::steady_clock::now();
    QueryResult r = QuerySnmp(target(d, "wrong"), o);
    auto took = std::chrono::steady_clock::now() - start;
    // An agent drops a v2c request with the wrong community in silence, so the client cannot tell
    // this from an absent printer. The message therefore has to mention the community.
    EXPECT_EQ(r.error, QueryError::NoAnswer);
    EXPECT_NE(r.message.find("community"), std::string::npos) << r.message;
    // One unanswered wait takes 300 ms. The 900 ms limit leaves room for a slow machine yet stays
    // far below the 3000 ms deadline.
    EXPECT_LT(took, std::chrono::milliseconds(o.timeoutMs * 3));
    EXPECT_TRUE(r.report.supplies.empty());
}

TEST_F(SimSnmp, PrinterThatStopsAnsweringMidWalkKeepsWhatCame) {
    mfpsim::DeviceState s;
    s.name = "Half";
    // The device answers the first request and is silent from the second on.
    s.snmp.answerRequests = 1;
    mfpsim::Device& d = add(s);
    SnmpOptions o = quick();
    o.maxRepetitions = 2;  // four supplies take more than one request
    QueryResult r = QuerySnmp(target(d), o);
    // StoppedAnswering, unlike NoAnswer, means that something had arrived, and the partial report
    // must survive: the name and the two supplies that fit into the first answer.
    EXPECT_EQ(r.error, QueryError::StoppedAnswering);
    EXPECT_NE(r.message.find("stopped answering"), std::string::npos) << r.message;
    EXPECT_EQ(r.report.identity.name, "Half");
    EXPECT_EQ(r.report.supplies.size(), 2u);
    // The device also counts the request it left unanswered: one answered, one ignored, and no
    // retry after that.
    EXPECT_EQ(d.state().snmp.requestsSeen, 2u);
}

TEST_F(SimSnmp, TheBoundOfAQueryEndsAWalkOfMany) {
    mfpsim::DeviceState s;
    s.snmp.answerRequests = 1;
    mfpsim::Device& d = add(s);
    SnmpOptions o = quick();
    // The second request goes unanswered and would hold the query for 2000 ms. The 1500 ms limit
    // below can be met only if the 300 ms deadline cuts that wait short.
    o.timeoutMs = 2000;  // longer than the bound
    o.deadlineMs = 300;
    o.maxRepetitions = 1;
    auto start = std::chrono::steady_clock::now();
    QueryResult r = QuerySnmp(target(d), o);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(r.error, QueryError::StoppedAnswering);
}

TEST_F(SimSnmp, ManyPrintersSideBySideInTheirOrder) {
    std::vector<SnmpTarget> targets;
    for (int i = 0; i < 12; ++i) {
        mfpsim::DeviceState s;
        s.name = "P" + std::to_string(i);
        targets.push_back(target(add(s)));
    }
    // An address where a socket takes the requests and never answers.
    std::string silent = stdpeers::freeAddress(kPort);
    // Holding the port open matters: on a closed UDP port the kernel would send back an ICMP
    // error, and the query might end early instead of waiting out its time.
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kPort);
    ::inet_pton(AF_INET, silent.c_str(), &a.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    SnmpTarget quiet;
    quiet.address = silent;
    quiet.port = kPort;
    // Puts the silent address among the working ones. P0 to P4 keep their places and the later
    // devices move up by one, so index 6 holds P5.
    targets.insert(targets.begin() + 5, quiet);
    SnmpTarget bad;
    // The leading zero in 021 gets the address refused; parsers such as inet_aton would read it as
    // octal 17.
    bad.address = "127.021.0.1";
    targets.push_back(bad);

    // Filled without a lock, so the test relies on the callback never running in two threads at
    // once.
    std::vector<size_t> heard;
    std::vector<QueryResult> results =
        QuerySnmpMany(targets, quick(), 4, [&](size_t index, const QueryResult&) { heard.push_back(index); });
    ::close(fd);
    ASSERT_EQ(results.size(), targets.size());
    // The callback is due once for every target, failed ones included. The order of its calls is
    // not checked, while results must follow the order of targets.
    EXPECT_EQ(heard.size(), targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        if (i == 5) {
            EXPECT_EQ(results[i].error, QueryError::NoAnswer);
        } else if (i == targets.size() - 1) {
            EXPECT_EQ(results[i].error, QueryError::BadTarget);
        } else {
            ASSERT_TRUE(results[i].ok()) << i << ": " << results[i].message;
            EXPECT_EQ(results[i].report.identity.name, "P" + std::to_string(i < 5 ? i : i - 1));
            EXPECT_EQ(results[i].report.supplies.size(), 4u);
        }
    }
    // Of the 14 targets, the silent one and the malformed one do not count as answered.
    EXPECT_EQ(SnmpGetMany(targets, {"1.3.6.1.2.1.1.5.0"}, quick(), 4), 12u);
}

TEST_F(SimSnmp, SnmpwalkWalksTheWholeMibToItsEnd) {
    if (!stdpeers::onPath("snmpwalk"))
        GTEST_SKIP() << "snmpwalk (Debian's snmp) is not installed";
    mfpsim::Device& d = add();
    // -On prints numeric names and -Oq leaves out the equals sign and the type, which gives the
    // "name value" lines searched for below.
    testrun::Result r = testrun::run("snmpwalk", {"-v2c", "-c", "public", "-On", "-Oq", "-t", "1", "-r", "0",
                                                  d.address() + ":" + std::to_string(kPort), ".1.3.6.1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Column 9 holds the supply levels. The closing newline keeps 80 from matching a longer number
    // such as 800.
    EXPECT_NE(r.out.find(".1.3.6.1.2.1.43.11.1.1.9.1.1 80\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(".1.3.6.1.2.1.43.11.1.1.9.1.4 20\n"), std::string::npos);
    EXPECT_NE(r.out.find(".1.3.6.1.2.1.43.12.1.1.4.1.2 \"cyan\""), std::string::npos);
    // GETBULK walks the same names in the same order (the up-time aside).
    testrun::Result bulk = testrun::run("snmpbulkwalk", {"-v2c", "-c", "public", "-On", "-Oq", "-t", "1", "-r", "0",
                                                         d.address() + ":" + std::to_string(kPort), ".1.3.6.1"});
    // Cuts out the whole sysUpTime line, since its value moves on between the two walks. Text
    // without that line comes back unchanged.
    auto withoutUptime = [](const std::string& text) {
        size_t at = text.find(".1.3.6.1.2.1.1.3.0 ");
        return at == std::string::npos ? text : text.substr(0, at) + text.substr(text.find('\n', at) + 1);
    };
    EXPECT_EQ(withoutUptime(bulk.out), withoutUptime(r.out));
}

TEST_F(SimSnmp, AMovedDeviceAnswersAtItsNewAddress) {
    mfpsim::DeviceState s;
    s.name = "Mover";
    mfpsim::Device& d = add(s);
    // Copied before the move, because the old address is still needed afterwards.
    const std::string before = d.address();
    const std::string after = stdpeers::freeAddress(kPort, true);
    fleet.move(d, after);
    EXPECT_EQ(QuerySnmp(stdtargets::v2c(before, kPort, "public"), quick()).error, QueryError::NoAnswer);
    QueryResult r = QuerySnmp(stdtargets::v2c(after, kPort, "public"), quick());
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.report.identity.name, "Mover");
}

TEST(SnmpTargets, RefusedBeforeAnythingIsSent) {
    SnmpTarget t;
    // A host name is refused; the cases after this one use a numeric address, so that something
    // else is at fault.
    t.address = "printer.example";
    EXPECT_EQ(QuerySnmp(t).error, QueryError::BadTarget);
    t.address = "127.21.0.1";
    t.port = 0;
    EXPECT_EQ(QuerySnmp(t).error, QueryError::BadTarget);
    t.port = 161;
    t.credentials.version = SnmpCredentials::Version::V3;
    t.credentials.user = "admin";
    // Five characters, where SNMPv3 passwords need at least eight. The privacy password is long
    // enough, so the message is about this one.
    t.credentials.authPassword = "short";
    t.credentials.privPassword = "long enough";
    QueryResult r = QuerySnmp(t);
    EXPECT_EQ(r.error, QueryError::BadTarget);
    EXPECT_NE(r.message.find("8 characters"), std::string::npos);
    t.credentials.user.clear();
    EXPECT_EQ(QuerySnmp(t).error, QueryError::BadTarget);
}

}  // namespace
