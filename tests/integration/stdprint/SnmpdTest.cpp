// The SNMP queries against Debian's snmpd serving a Printer MIB, compared with what snmpwalk
// reports for the same agent.
#include "StandardPeers.h"
#include "Targets.h"
#include "stdprint/Snmp.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace orvane::stdprint;

namespace {

// Serves a made-up printer through Debian's snmpd and checks that the client's report agrees with
// these rows and with what snmpwalk reads from the same agent. SetUp starts an agent with this
// table; v2c() and v3() build targets for it, and walk() turns snmpwalk's output into a map to
// compare with. Expected values in the tests come either from that map or from the rows here, so
// changing a row can mean changing a check. The host test at the end starts an agent with rows of
// its own, where the printer is not the first device.
const std::vector<std::string> kPrinterMib = {
    ".1.3.6.1.2.1.1.1.0 octet_str \"Karst Laser 9000 firmware 2.1\"",
    ".1.3.6.1.2.1.1.5.0 octet_str \"Second Floor\"",
    ".1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"Karst Laser 9000\"",
    ".1.3.6.1.2.1.25.3.2.1.5.1 integer 3",
    ".1.3.6.1.2.1.25.3.5.1.1.1 integer 4",
    ".1.3.6.1.2.1.25.3.5.1.2.1 octet_str \"$\"",  // 0x24: lowToner and jammed
    ".1.3.6.1.2.1.43.10.2.1.4.1.1 counter 4242",
    // Three supplies: a toner counted in its own units, a waste container, a drum of unknown size.
    ".1.3.6.1.2.1.43.11.1.1.3.1.1 integer 1",
    ".1.3.6.1.2.1.43.11.1.1.3.1.2 integer 0",
    ".1.3.6.1.2.1.43.11.1.1.3.1.3 integer 0",
    ".1.3.6.1.2.1.43.11.1.1.4.1.1 integer 3",
    ".1.3.6.1.2.1.43.11.1.1.4.1.2 integer 4",
    ".1.3.6.1.2.1.43.11.1.1.4.1.3 integer 3",
    ".1.3.6.1.2.1.43.11.1.1.5.1.1 integer 21",
    ".1.3.6.1.2.1.43.11.1.1.5.1.2 integer 4",
    ".1.3.6.1.2.1.43.11.1.1.5.1.3 integer 9",
    ".1.3.6.1.2.1.43.11.1.1.6.1.1 octet_str \"Toner Cartridge\"",
    ".1.3.6.1.2.1.43.11.1.1.6.1.2 octet_str \"Waste Toner Box\"",
    ".1.3.6.1.2.1.43.11.1.1.6.1.3 octet_str \"Imaging Drum\"",
    ".1.3.6.1.2.1.43.11.1.1.8.1.1 integer 12000",
    ".1.3.6.1.2.1.43.11.1.1.8.1.2 integer 100",
    ".1.3.6.1.2.1.43.11.1.1.8.1.3 integer -2",
    ".1.3.6.1.2.1.43.11.1.1.9.1.1 integer 900",
    ".1.3.6.1.2.1.43.11.1.1.9.1.2 integer 40",
    ".1.3.6.1.2.1.43.11.1.1.9.1.3 integer -3",
    ".1.3.6.1.2.1.43.12.1.1.4.1.1 octet_str \"black\"",
    ".1.3.6.1.2.1.43.18.1.1.2.1.7 integer 3",
    ".1.3.6.1.2.1.43.18.1.1.7.1.7 integer 8",
    ".1.3.6.1.2.1.43.18.1.1.8.1.7 octet_str \"Jam in tray 2\"",
    ".1.3.6.1.2.1.43.18.1.1.2.1.9 integer 4",
    ".1.3.6.1.2.1.43.18.1.1.7.1.9 integer 1104",
    ".1.3.6.1.2.1.43.18.1.1.8.1.9 octet_str \"Toner low\"",
};

class SnmpdPrinter : public ::testing::Test {
  protected:
    // The skip leaves SetUp before the agent exists. GoogleTest then passes over the test body, so
    // the helpers below never meet a null agent.
    void SetUp() override {
        if (!stdpeers::onPath("snmpd") || !stdpeers::onPath("snmpwalk"))
            GTEST_SKIP() << "snmpd and snmpwalk (Debian's snmpd and snmp) are not installed";
        agent = std::make_unique<stdpeers::Snmpd>("sesame", "orvane", "authpass1", "privpass1", kPrinterMib);
    }
    SnmpTarget v2c(const std::string& community = "sesame") const {
        return stdtargets::v2c(agent->address, agent->port, community);
    }
    // The defaults are the agent's real credentials, so a test can get one of them wrong and leave
    // the others right.
    SnmpTarget v3(const std::string& auth = "authpass1", const std::string& priv = "privpass1",
                  const std::string& user = "orvane") const {
        return stdtargets::v3(agent->address, agent->port, user, auth, priv);
    }
    static SnmpOptions quick() { return stdtargets::quick(); }
    // What snmpwalk reports under a column: index suffix -> value text.
    std::map<std::string, std::string> walk(const std::string& column) const {
        // -Oe prints enumerations as numbers and -OU drops units, so the values compare directly
        // with std::to_string of the report's numbers.
        testrun::Result r =
            testrun::run("snmpwalk", {"-v2c", "-c", "sesame", "-On", "-Oq", "-Oe", "-OU", agent->endpoint(), column});
        std::map<std::string, std::string> out;
        std::istringstream in(r.out);
        std::string line;
        while (std::getline(in, line)) {
            size_t blank = line.find(' ');
            // The added dot keeps a column ending in .1 from matching one ending in .10. Lines
            // without a value, or from elsewhere in the tree, are passed over.
            if (line.rfind(column + ".", 0) != 0 || blank == std::string::npos)
                continue;
            std::string value = line.substr(blank + 1);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // The key is what follows the column and its dot: walking .1.3.6.1.2.1.43.10.2.1.4,
            // the row ending in .4.1.1 is stored under "1.1".
            out[line.substr(column.size() + 1, blank - column.size() - 1)] = value;
        }
        return out;
    }
    std::unique_ptr<stdpeers::Snmpd> agent;
};

TEST_F(SnmpdPrinter, ReportMatchesWhatSnmpwalkSees) {
    QueryResult r = QuerySnmp(v2c(), quick());
    ASSERT_TRUE(r.ok()) << r.message;
    std::map<std::string, std::string> names = walk(".1.3.6.1.2.1.43.11.1.1.6");
    std::map<std::string, std::string> levels = walk(".1.3.6.1.2.1.43.11.1.1.9");
    std::map<std::string, std::string> maxima = walk(".1.3.6.1.2.1.43.11.1.1.8");
    ASSERT_EQ(names.size(), 3u);
    ASSERT_EQ(r.report.supplies.size(), names.size());
    size_t i = 0;
    // The map sorts its keys as text, which agrees with the agent's order for 1.1 to 1.3. With ten
    // supplies, "1.10" would come before "1.2" and the pairs would no longer match.
    for (const auto& [index, name] : names) {
        const Supply& s = r.report.supplies[i++];
        EXPECT_EQ(s.name, name);
        EXPECT_EQ(std::to_string(s.level), levels[index]);
        EXPECT_EQ(std::to_string(s.max), maxima[index]);
    }
    // 900 * 100 / 12000 is 7.5, and the fraction is dropped.
    EXPECT_EQ(r.report.supplies[0].percent, 7);  // 900 of 12000
    EXPECT_EQ(r.report.supplies[0].state, SupplyState::Low);
    EXPECT_EQ(r.report.supplies[0].colour, "black");
    EXPECT_EQ(r.report.supplies[0].type, "toner-cartridge");
    // A receptacle again counts what is left: 100 - 40 = 60.
    EXPECT_EQ(r.report.supplies[1].percent, 60);
    EXPECT_TRUE(r.report.supplies[1].receptacle);
    EXPECT_EQ(r.report.supplies[2].state, SupplyState::Ok);
    EXPECT_FALSE(r.report.supplies[2].percent);

    EXPECT_EQ(r.report.identity.name, walk(".1.3.6.1.2.1.1.5")["0"]);
    // This is the text of the printer's hrDevice row. The system description also carries
    // "firmware 2.1", which must not end up in the model.
    EXPECT_EQ(r.report.identity.model, "Karst Laser 9000");
    // Printer status 4 is printing in the Host Resources MIB. It decides the state here, although
    // the alert table holds a critical jam.
    EXPECT_EQ(r.report.state, PrinterState::Processing);
    // 0x24 is 0010 0100 in binary. Counted from the highest bit, as SNMP does, bits 2 and 5 are
    // set, and the reasons follow in that order.
    EXPECT_EQ(r.report.reasons, (std::vector<std::string>{"toner-low", "media-jam"}));
    EXPECT_EQ(std::to_string(*r.report.counters.total), walk(".1.3.6.1.2.1.43.10.2.1.4")["1.1"]);
    ASSERT_EQ(r.report.alerts.size(), 2u);
    EXPECT_EQ(r.report.alerts[0].code, "media-jam");
    EXPECT_EQ(r.report.alerts[0].severity, AlertSeverity::Critical);
    // The alert rows are numbered 7 and 9, so a client that counted up from 1 instead of walking
    // the table would miss them.
    EXPECT_EQ(r.report.alerts[0].description, walk(".1.3.6.1.2.1.43.18.1.1.8")["1.7"]);
    EXPECT_EQ(r.report.alerts[1].code, "toner-low");
    EXPECT_EQ(r.report.alerts[1].severity, AlertSeverity::Warning);
}

TEST_F(SnmpdPrinter, SmallRequestsWalkTheSameTables) {
    SnmpOptions o = quick();
    // Each request now brings one row per column at most, so the tables take many round trips.
    // Nothing may be lost or repeated where one answer ends and the next begins.
    o.maxRepetitions = 1;
    QueryResult small = QuerySnmp(v2c(), o);
    QueryResult big = QuerySnmp(v2c(), quick());
    ASSERT_TRUE(small.ok()) << small.message;
    // Must hold before the loop, which indexes both lists by the size of one.
    ASSERT_EQ(small.report.supplies.size(), big.report.supplies.size());
    for (size_t i = 0; i < big.report.supplies.size(); ++i)
        EXPECT_EQ(small.report.supplies[i].level, big.report.supplies[i].level);
    EXPECT_EQ(small.report.alerts.size(), big.report.alerts.size());
}

TEST_F(SnmpdPrinter, V3AuthPrivAndItsRefusals) {
    QueryResult ok = QuerySnmp(v3(), quick());
    ASSERT_TRUE(ok.ok()) << ok.message;
    EXPECT_EQ(ok.report.supplies.size(), 3u);

    QueryResult wrongAuth = QuerySnmp(v3("wrongpass1"), quick());
    EXPECT_EQ(wrongAuth.error, QueryError::AuthFailed) << wrongAuth.message;
    // The message has to name the user whose password was refused.
    EXPECT_NE(wrongAuth.message.find("orvane"), std::string::npos) << wrongAuth.message;
    EXPECT_TRUE(wrongAuth.report.supplies.empty());

    // A password put right is taken at once, in the same process.
    EXPECT_TRUE(QuerySnmp(v3(), quick()).ok());

    QueryResult wrongPriv = QuerySnmp(v3("authpass1", "wrongpass2"), quick());
    // An agent that cannot decrypt the request may not answer at all.
    EXPECT_TRUE(wrongPriv.error == QueryError::AuthFailed || wrongPriv.error == QueryError::NoAnswer)
        << wrongPriv.message;
    // Whichever error comes back, the message must point to the privacy password.
    EXPECT_NE(wrongPriv.message.find("privacy password"), std::string::npos) << wrongPriv.message;
    EXPECT_TRUE(wrongPriv.report.supplies.empty());

    // A user the agent does not know gives the same error as a wrong password.
    QueryResult unknownUser = QuerySnmp(v3("authpass1", "privpass1", "nobody"), quick());
    EXPECT_EQ(unknownUser.error, QueryError::AuthFailed) << unknownUser.message;
}

TEST_F(SnmpdPrinter, WrongCommunityAndAStoppedAgentGetNoAnswer) {
    QueryResult wrong = QuerySnmp(v2c("public"), quick());
    EXPECT_EQ(wrong.error, QueryError::NoAnswer) << wrong.message;
    agent->pause();
    QueryResult stopped = QuerySnmp(v2c(), quick());
    // Resumed before the result is checked, so that the agent is running again for the last query,
    // which shows that the silence left nothing behind.
    agent->resume();
    EXPECT_EQ(stopped.error, QueryError::NoAnswer) << stopped.message;
    EXPECT_TRUE(QuerySnmp(v2c(), quick()).ok());
}

}  // namespace

namespace {

// A host whose first hrDevice row is not the printer: the printer's own row is asked for.
TEST(SnmpdHost, ThePrintersOwnDeviceRow) {
    if (!stdpeers::onPath("snmpd"))
        GTEST_SKIP() << "snmpd (Debian's snmpd) is not installed";
    // Device row 1 is a processor and row 3 the printer, whose supply is indexed 3.1. A client
    // that always read row 1 would report "Processor" as the model and find no printer status
    // there.
    stdpeers::Snmpd agent("sesame", "orvane", "authpass1", "privpass1",
                          {".1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"Processor\"", ".1.3.6.1.2.1.25.3.2.1.5.1 integer 2",
                           ".1.3.6.1.2.1.25.3.2.1.3.3 octet_str \"Karst Laser 9000\"",
                           ".1.3.6.1.2.1.25.3.2.1.5.3 integer 5", ".1.3.6.1.2.1.25.3.5.1.1.3 integer 1",
                           ".1.3.6.1.2.1.43.11.1.1.6.3.1 octet_str \"Toner\"",
                           ".1.3.6.1.2.1.43.11.1.1.8.3.1 integer 100", ".1.3.6.1.2.1.43.11.1.1.9.3.1 integer 0"});
    QueryResult r = QuerySnmp(stdtargets::v2c(agent.address, agent.port, "sesame"), stdtargets::quick());
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.report.identity.model, "Karst Laser 9000");
    // Device status 5 means down in the Host Resources MIB, while printer status 1 is merely
    // "other". The toner is also at 0 of 100.
    EXPECT_EQ(r.report.state, PrinterState::Stopped);
    // The agent serves no type, class or colorant rows for this supply, and it must be listed all
    // the same.
    ASSERT_EQ(r.report.supplies.size(), 1u);
    EXPECT_EQ(r.report.supplies[0].state, SupplyState::Empty);
}

}  // namespace
