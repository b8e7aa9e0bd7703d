// A supplies pass over 1,000 simulated SNMP devices (four supplies each) through the library's
// asynchronous queries from one thread, against the same number of bare snmpget-equivalent
// exchanges (one GET per device of the 36 objects the pass reports, through the same
// asynchronous machinery, nothing decoded) in the same run. The devices are the mfpsim program's, in a process of their
// own as real printers would be. Targets: the pass under 1 s, and within 1.5 times the bare exchanges.
#include "BackgroundProgram.h"
#include "Comparison.h"
#include "stdprint/Snmp.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace orvane::stdprint;

constexpr int kDevices = 1000;
constexpr uint16_t kSnmpPort = 16162;
constexpr const char* kBase = "127.21.240.1";

struct Devices {
    std::unique_ptr<testrun::BackgroundProgram> sim;
    std::vector<SnmpTarget> targets;
    SnmpOptions options;

    Devices() {
        sim = std::make_unique<testrun::BackgroundProgram>(
            MFPSIM_PATH, std::vector<std::string>{"--devices", std::to_string(kDevices), "--base", kBase, "--snmp-port",
                                                  std::to_string(kSnmpPort), "--web-port", "0"});
        if (sim->firstLine(60000).rfind("mfpsim: ", 0) != 0)
            throw std::runtime_error("mfpsim did not start: " + sim->err());
        in_addr first{};
        inet_pton(AF_INET, kBase, &first);
        for (uint32_t i = 0; i < kDevices; ++i) {
            in_addr a{htonl(ntohl(first.s_addr) + i)};
            char text[INET_ADDRSTRLEN];
            inet_ntop(AF_INET, &a, text, sizeof text);
            SnmpTarget t;
            t.address = text;
            t.port = kSnmpPort;
            targets.push_back(t);
        }
        options.timeoutMs = 2000;
        options.retries = 1;
        options.deadlineMs = 10000;
    }
    ~Devices() { sim->signal(SIGTERM); }
};

Devices& devices() {
    static Devices d;
    return d;
}

bool suppliesPass() {
    Devices& d = devices();
    std::vector<QueryResult> results = QuerySnmpMany(d.targets, d.options);
    for (const QueryResult& r : results)
        if (!r.ok() || r.report.supplies.size() != 4 || !r.report.supplies[3].percent)
            return false;
    return true;
}

// What an snmpget of the objects the pass reports would name: the scalars, six cells of each of
// the four supplies, the four colorants.
const std::vector<std::string>& reportedObjects() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n{"1.3.6.1.2.1.1.1.0",           "1.3.6.1.2.1.1.5.0",
                                   "1.3.6.1.2.1.25.3.2.1.3.1",    "1.3.6.1.2.1.25.3.2.1.5.1",
                                   "1.3.6.1.2.1.25.3.5.1.1.1",    "1.3.6.1.2.1.25.3.5.1.2.1",
                                   "1.3.6.1.2.1.43.10.2.1.4.1.1", "1.3.6.1.2.1.2.2.1.6.1"};
        for (int column : {3, 4, 5, 6, 8, 9})
            for (int row = 1; row <= 4; ++row)
                n.push_back("1.3.6.1.2.1.43.11.1.1." + std::to_string(column) + ".1." + std::to_string(row));
        for (int row = 1; row <= 4; ++row)
            n.push_back("1.3.6.1.2.1.43.12.1.1.4.1." + std::to_string(row));
        return n;
    }();
    return names;
}

bool bareExchanges() {
    Devices& d = devices();
    return SnmpGetMany(d.targets, reportedObjects(), d.options) == d.targets.size();
}

void BM_SuppliesPass(benchmark::State& state) {
    for (auto _ : state)
        if (!suppliesPass())
            state.SkipWithError("a device did not report its four supplies");
}
BENCHMARK(BM_SuppliesPass)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_BareExchanges(benchmark::State& state) {
    for (auto _ : state)
        if (!bareExchanges())
            state.SkipWithError("a device did not answer");
}
BENCHMARK(BM_BareExchanges)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    devices();  // the simulator's start is no part of a pass
    return benchsupport::benchMain(argc, argv, "bench_supplies", [] {
        benchsupport::Comparison c = benchsupport::compareInTurns(suppliesPass, bareExchanges, 5);
        if (!c.ok)
            throw std::runtime_error("a pass failed");
        std::printf("supplies pass over %d SNMP devices (4 supplies each): %.0f ms (target under 1000): %s\n", kDevices,
                    c.operationMs, c.operationMs < 1000 ? "met" : "NOT MET");
        std::printf("%d bare GETs of the %zu objects it reports, the same way: %.0f ms\n", kDevices,
                    reportedObjects().size(), c.bareMs);
        double times = 1 / c.ratio;
        std::printf("supplies pass / bare exchanges = %.2f (target at most 1.5): %s\n", times,
                    times <= 1.5 ? "met" : "NOT MET");
    });
}
