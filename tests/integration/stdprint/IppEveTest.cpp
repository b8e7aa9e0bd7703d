// The IPP query against ippeveprinter (cups-ipp-utils), its supplies set through its own web
// form and through its print command's ATTR: lines, compared with what ipptool reports.
#include "StandardPeers.h"
#include "Targets.h"
#include "mfpsim/Fleet.h"
#include "stdprint/Ipp.h"
#include "stdprint/Printer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>

using namespace orvane::stdprint;

namespace {

// The value text ipptool -tv prints for one attribute ("name (type) = value").
std::string ipptoolValue(const std::string& uri, const std::string& attribute) {
    // Every call runs ipptool again, so the value is the printer's current one, read without the
    // code under test.
    testrun::Result r = testrun::run("ipptool", {"-tv", uri, "get-printer-attributes.test"});
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        size_t start = line.find_first_not_of(' ');
        // The name is compared together with the " (" after it, two characters more. Without that,
        // "printer-supply" would also match the line of "printer-supply-description".
        if (start == std::string::npos || line.compare(start, attribute.size() + 2, attribute + " (") != 0)
            continue;
        size_t eq = line.find(" = ");
        // Skips the three characters of " = ". A line without a value gives an empty string, just
        // like an attribute the printer does not report, so callers cannot tell the two apart.
        return eq == std::string::npos ? "" : line.substr(eq + 3);
    }
    return "";
}

// Follows getline: empty text gives no items and a trailing separator adds none, but an empty item
// in the middle is kept, so "a,,b" gives three.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, at))
        out.push_back(item);
    return out;
}

class IppEve : public ::testing::Test {
  protected:
    // A skip in SetUp also keeps the test body from running, so a machine without these tools
    // reports the tests as skipped, not failed.
    void SetUp() override {
        if (!stdpeers::onPath("ippeveprinter") || !stdpeers::onPath("ipptool") || !stdpeers::onPath("dbus-daemon"))
            GTEST_SKIP() << "ippeveprinter, ipptool (cups-ipp-utils) or dbus-daemon are not installed";
        bus = std::make_unique<stdpeers::PrivateBus>();
    }
    // A member of the fixture, so it exists before the printers that the test bodies create and is
    // destroyed after them.
    std::unique_ptr<stdpeers::PrivateBus> bus;
};

TEST_F(IppEve, SuppliesSetThroughItsWebFormMatchIpptool) {
    stdpeers::IppEvePrinter printer;
    // The levels are set before the query, so both QueryIpp and ipptool read the printer with the
    // same values.
    ASSERT_EQ(stdpeers::httpGet(printer.port, "/supplies?supply0=90&supply1=5"), 200);
    QueryResult r = QueryIpp(printer.uri());
    ASSERT_TRUE(r.ok()) << r.message;

    // ipptool: "index=1;class=receptacleThatIsFilled;type=wasteToner;...;level=90;...,index=2;..."
    std::vector<std::string> supplies = split(ipptoolValue(printer.uri(), "printer-supply"), ',');
    std::vector<std::string> descriptions = split(ipptoolValue(printer.uri(), "printer-supply-description"), ',');
    ASSERT_EQ(supplies.size(), 2u);
    ASSERT_EQ(r.report.supplies.size(), supplies.size());
    // The report keeps the printer's order, so one index pairs a supply with its ipptool entry and
    // its description.
    for (size_t i = 0; i < supplies.size(); ++i) {
        const Supply& s = r.report.supplies[i];
        // The semicolons on both sides make the whole field match: a level of 9 would not pass for
        // 90.
        EXPECT_NE(supplies[i].find(";level=" + std::to_string(s.level) + ";"), std::string::npos) << supplies[i];
        EXPECT_NE(supplies[i].find(";maxcapacity=" + std::to_string(s.max) + ";"), std::string::npos);
        EXPECT_EQ(s.name, descriptions[i]);
    }
    EXPECT_EQ(r.report.supplies[0].type, "waste-toner");
    EXPECT_TRUE(r.report.supplies[0].receptacle);
    EXPECT_EQ(r.report.supplies[0].percent, 10);  // 90 % full: a tenth of its room left
    EXPECT_EQ(r.report.supplies[0].state, SupplyState::Low);
    EXPECT_EQ(r.report.supplies[1].type, "toner");
    EXPECT_EQ(r.report.supplies[1].colour, "black");
    // Toner is used up, so its level is already what is left and 5 stays 5, whereas the waste
    // container above is turned round, from 90 to 10.
    EXPECT_EQ(r.report.supplies[1].percent, 5);
    EXPECT_EQ(r.report.supplies[1].state, SupplyState::Low);

    EXPECT_EQ(r.report.identity.model, ipptoolValue(printer.uri(), "printer-make-and-model"));
    EXPECT_EQ(r.report.identity.model, "Karst Test Laser");
    EXPECT_EQ(r.report.identity.uuid, ipptoolValue(printer.uri(), "printer-uuid"));
    // rfind with position 0 can only match at the start, so this is a test for the prefix.
    EXPECT_EQ(r.report.identity.uuid.rfind("urn:uuid:", 0), 0u);
    EXPECT_EQ(r.report.identity.name, ipptoolValue(printer.uri(), "printer-name"));
    EXPECT_EQ(r.report.state, PrinterState::Idle);
    // The low toner is one of its state reasons, and so an alert.
    std::string reasons = ipptoolValue(printer.uri(), "printer-state-reasons");
    EXPECT_EQ(r.report.reasons, split(reasons, ','));
    ASSERT_FALSE(r.report.alerts.empty());
    EXPECT_EQ(r.report.alerts[0].code, "toner-low");
    EXPECT_EQ(r.report.alerts[0].severity, AlertSeverity::Info);
}

TEST_F(IppEve, MarkerLevelsFromItsPrintCommandMatchIpptool) {
    testsupport::ScratchDir scratch;
    std::string command = scratch.file("print.sh");
    {
        // The block closes the script before it is run: its text has to be on disk, and Linux
        // refuses to execute a file still open for writing.
        std::ofstream script(command);
        // The pieces join into one ATTR: line, which goes to standard error, where the printer
        // reads it. The single quotes keep the shell from touching the # signs.
        script << "#!/bin/sh\n"
                  "echo 'ATTR: marker-names=Cyan,Magenta,Waste marker-levels=40,-3,95 "
                  "marker-colors=#00FFFF,#FF00FF,none marker-types=toner,toner,waste-toner "
                  "marker-low-levels=10,50,0 marker-high-levels=100,100,90' >&2\n";
    }
    ::chmod(command.c_str(), 0700);
    std::string job = scratch.file("job.ps");
    std::ofstream(job) << "%!PS\nshowpage\n";
    stdpeers::IppEvePrinter printer(command);
    // Printing a job is what makes the printer run the command; until then it has no marker values
    // to report.
    testrun::Result printed =
        testrun::run("ipptool", {"-tf", job, "-d", "filetype=application/postscript", printer.uri(), "print-job.test"});
    ASSERT_EQ(printed.exitCode, 0) << printed.out << printed.err;
    // The command runs after the job is taken: wait until the printer reports its lines.
    std::string levels;
    // Polls up to 500 times with 10 ms between tries, so it waits at least five seconds before
    // giving up, and stops at the first value that is not empty. If none comes, the ASSERT after
    // the loop fails on the empty text.
    for (int i = 0; i < 500 && levels.empty(); ++i) {
        levels = ipptoolValue(printer.uri(), "marker-levels");
        if (levels.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(levels, "40,-3,95");
    QueryResult r = QueryIpp(printer.uri());
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(r.report.supplies.size(), 3u);
    std::vector<std::string> names = split(ipptoolValue(printer.uri(), "marker-names"), ',');
    std::vector<std::string> level = split(levels, ',');
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.report.supplies[i].name, names[i]);
        // The raw level is kept as sent, -3 included; only the percentage is worked out from it.
        EXPECT_EQ(std::to_string(r.report.supplies[i].level), level[i]);
    }
    EXPECT_EQ(r.report.supplies[0].colour, "cyan");
    EXPECT_EQ(r.report.supplies[0].percent, 40);
    EXPECT_EQ(r.report.supplies[0].state, SupplyState::Ok);
    EXPECT_EQ(r.report.supplies[1].colour, "magenta");
    EXPECT_FALSE(r.report.supplies[1].percent);  // -3: some remaining
    // The script gives magenta a low mark of 50. Taken as an amount, -3 would lie below it and
    // give Low, so the special value must not be compared with the mark.
    EXPECT_EQ(r.report.supplies[1].state, SupplyState::Ok);
    // The script's colour "none" becomes an empty string, not a colour name.
    EXPECT_EQ(r.report.supplies[2].colour, "");
    EXPECT_TRUE(r.report.supplies[2].receptacle);
    EXPECT_EQ(r.report.supplies[2].percent, 5);  // 95 % full
    // Its low mark is 0, so a test against that alone would call 95 fine. A container that fills
    // up is low when little room is left.
    EXPECT_EQ(r.report.supplies[2].state, SupplyState::Low);
    // The script sends no page count, so the total stays unset and is not reported as 0.
    EXPECT_EQ(r.report.counters.total, std::nullopt);
}

TEST(IppTargets, RefusedSilentAndWrongAddresses) {
    // These targets are turned down for their text alone: a wrong scheme, a host name in place of
    // a numeric address, an octet with a leading zero, and text that is no URI.
    struct Case {
        const char* uri;
        QueryError error;
    } const bad[] = {
        {"http://127.21.0.1/ipp/print", QueryError::BadTarget},
        {"ipp://printer.example/ipp/print", QueryError::BadTarget},
        {"ipp://127.021.0.1/ipp/print", QueryError::BadTarget},
        {"not a uri", QueryError::BadTarget},
    };
    for (const Case& c : bad)
        EXPECT_EQ(QueryIpp(c.uri).error, c.error) << c.uri;

    // Nothing listens: refused at once.
    std::string address = stdpeers::freeAddress(16161);
    uint16_t closed = stdpeers::freeTcpPort(address);
    QueryResult refused = QueryIpp("ipp://" + address + ":" + std::to_string(closed) + "/ipp/print");
    EXPECT_EQ(refused.error, QueryError::Refused) << refused.message;

    // A listener that takes the connection and never answers: no answer within the bound.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces zero the port, so bind lets the system choose a free one, and getsockname below
    // reads back which it was.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // accept is never called. The kernel still completes the connection from the backlog, so the
    // client gets through, sends its request and then waits: the error has to be NoAnswer and not
    // Refused.
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    IppOptions o;
    o.timeoutMs = 400;
    // A steady clock, so a change of the system time cannot disturb the measured wait.
    auto start = std::chrono::steady_clock::now();
    QueryResult silent = QueryIpp("ipp://" + address + ":" + std::to_string(ntohs(a.sin_port)) + "/ipp/print", o);
    auto took = std::chrono::steady_clock::now() - start;
    ::close(fd);
    EXPECT_EQ(silent.error, QueryError::NoAnswer) << silent.message;
    EXPECT_LT(took, std::chrono::milliseconds(900));  // the bound and a slice of libcups' wait
}

}  // namespace

namespace {

TEST_F(IppEve, PrintersOfBothKindsSideBySide) {
    stdpeers::IppEvePrinter printer;
    mfpsim::FleetOptions o;
    o.snmpPort = 16161;
    mfpsim::Fleet fleet(o);
    mfpsim::DeviceState s;
    s.address = stdpeers::freeAddress(16161, true);
    s.name = "Over SNMP";
    fleet.add(s);
    // One list mixes an SNMP device, an IPP printer and a target that cannot be used.
    std::vector<PrinterTarget> targets{PrinterTarget::overSnmp(stdtargets::v2c(s.address, 16161, "public")),
                                       PrinterTarget::overIpp(printer.uri()),
                                       PrinterTarget::overIpp("ipp://printer.example/ipp/print")};
    PrinterQueryOptions options;
    options.snmp = stdtargets::quick();
    std::vector<QueryResult> r = QueryPrinters(targets, options);
    // One result per target, in the order of the list. The bad target fills its own place with an
    // error and does not keep the other two from being answered.
    ASSERT_EQ(r.size(), 3u);
    ASSERT_TRUE(r[0].ok()) << r[0].message;
    EXPECT_EQ(r[0].report.identity.name, "Over SNMP");
    ASSERT_TRUE(r[1].ok()) << r[1].message;
    EXPECT_EQ(r[1].report.identity.model, "Karst Test Laser");
    EXPECT_EQ(r[2].error, QueryError::BadTarget);
    EXPECT_EQ(QueryPrinter(targets[1]).report.identity.model, "Karst Test Laser");
}

}  // namespace
