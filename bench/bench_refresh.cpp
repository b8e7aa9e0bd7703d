// A refresh pass of the desktop program's list over 250 simulated devices, 10 of which do
// not answer (they take the connection and say nothing, so each costs the reply wait),
// against the 250 single status queries in a row, in the same run. The devices' waits are
// shortened through the transfer library's wait unit (the stall costs 60 units). Target: the
// pass with 8 askers takes at most 1.2 times the sum of the single queries, time-outs
// included, divided by the 8 askers.
//
// Then the same pass with each device's turn bounded as the program bounds it (the setting
// DeviceTimeout; 1 s here, a tenth of its default, so that the benchmark is quick and the
// askers' own overhead weighs ten times more than it would) over 250 devices of which 10
// accept and stall and 10 do not answer at all (their connection requests are dropped). The
// waits are the real ones (60 s for a reply) and the connect time-out is set above the bound,
// so the bound alone ends the slow devices' turns. Target: the pass ends within 1.2 times the
// bound: the slowest device decides, not the sum.
#include "Comparison.h"
#include "DroppingListener.h"

#include "core/devicelist/Refresh.h"
#include "core/devicelist/ViewRules.h"
#include "devxfer.h"
#include "mfpsim/Fleet.h"
#include "transport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <list>
#include <stdexcept>

namespace {

constexpr int kDevices = 250;
constexpr int kSilent = 10;
constexpr unsigned kAskers = 8;
constexpr int kWaitUnitMs = 20;  // a silent device costs 60 units: 1.2 s (5 s is the real connect time-out)

struct FleetUnderTest {
    mfpsim::Fleet fleet;
    std::vector<std::string> ips;
    orvane::RefreshItemsMirror mirror;
    FleetUnderTest() {
        devxfer::setWaitUnitForTesting(kWaitUnitMs);
        std::vector<orvane::RefreshListItem> items;
        for (int i = 0; i < kDevices; ++i) {
            mfpsim::DeviceState s;
            s.status = i % 3;
            s.faults.stall = i % (kDevices / kSilent) == kDevices / kSilent / 2;  // spread through the list
            ips.push_back(fleet.add(s).address());
            items.push_back({std::make_shared<orvane::CCorvid>("", ips.back(), ""), false});
        }
        mirror.Set(items);
    }
};

FleetUnderTest& fleet() {
    static FleetUnderTest f;
    return f;
}

bool statusOf(const std::string& ip, int& status) {
    char text[260] = {};
    return GetRemoteStatus(ip.c_str(), &status, text) == 1;
}

bool pass() {
    int answered = 0, silent = 0;
    orvane::RefreshPassOptions options;
    options.askers = kAskers;
    bool ran = orvane::RunRefreshPass(fleet().mirror, statusOf, [&](const orvane::RefreshOutcome& o) {
        // The sink runs on the askers' threads; counting is enough here.
        static std::mutex m;
        std::lock_guard<std::mutex> lock(m);
        (o.kind == orvane::RefreshOutcome::Answered ? answered : silent)++;
    }, options);
    return ran && answered == kDevices - kSilent && silent == kSilent;
}

bool singleQueriesInARow() {
    int answered = 0;
    for (const std::string& ip : fleet().ips) {
        int status = 0;
        answered += statusOf(ip, status) ? 1 : 0;
    }
    return answered == kDevices - kSilent;
}

// ---- the pass with each device's turn bounded ----

constexpr int kStalled = 10;
constexpr int kDropped = 10;
constexpr int kDeviceBoundMs = 1000;

struct BoundedFleetUnderTest {
    mfpsim::Fleet fleet;
    std::list<testpeer::DroppingListener> dropping;
    orvane::RefreshItemsMirror mirror;
    BoundedFleetUnderTest() {
        std::vector<orvane::RefreshListItem> items;
        const int every = kDevices / (kStalled + kDropped);
        for (int i = 0; i < kDevices; ++i) {
            // Spread through the list, stalled and dropped in turns.
            const bool slow = i % every == every / 2 && i / every < kStalled + kDropped;
            std::string ip;
            if (slow && (i / every) % 2 == 1) {
                ip = dropping.emplace_back().address();
            } else {
                mfpsim::DeviceState s;
                s.status = i % 3;
                s.faults.stall = slow;
                ip = fleet.add(s).address();
            }
            items.push_back({std::make_shared<orvane::CCorvid>("", ip, ""), false});
        }
        mirror.Set(items);
    }
};

BoundedFleetUnderTest& boundedFleet() {
    static BoundedFleetUnderTest f;
    return f;
}

// The pass's time in milliseconds, or a negative value when it did not ask every device.
double boundedPass() {
    std::mutex m;
    int answered = 0, silent = 0;
    orvane::RefreshPassOptions options;
    options.askers = kAskers;
    options.deviceTimeoutMs = kDeviceBoundMs;
    devxfer::setWaitUnitForTesting(1000);
    SetConnectTimeout(3 * kDeviceBoundMs);
    const auto start = std::chrono::steady_clock::now();
    bool ran = orvane::RunRefreshPass(boundedFleet().mirror, statusOf, [&](const orvane::RefreshOutcome& o) {
        std::lock_guard<std::mutex> lock(m);
        (o.kind == orvane::RefreshOutcome::Answered ? answered : silent)++;
    }, options);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    SetConnectTimeout(0);
    devxfer::setWaitUnitForTesting(kWaitUnitMs);
    const bool whole = ran && answered == kDevices - kStalled - kDropped && silent == kStalled + kDropped;
    return whole ? ms : -1;
}

void BM_BoundedRefreshPass(benchmark::State& state) {
    for (auto _ : state)
        if (boundedPass() < 0)
            state.SkipWithError("the bounded pass did not ask every device");
}
BENCHMARK(BM_BoundedRefreshPass)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RefreshPass(benchmark::State& state) {
    for (auto _ : state)
        if (!pass())
            state.SkipWithError("the pass did not ask every device");
}
BENCHMARK(BM_RefreshPass)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::benchMain(argc, argv, "bench_refresh", [] {
        benchsupport::Comparison c = benchsupport::compareInTurns(pass, singleQueriesInARow, 2);
        if (!c.ok)
            throw std::runtime_error("a run failed");
        const double share = c.bareMs / kAskers;  // the sum of the single queries per asker
        const double ratio = c.operationMs / share;
        std::printf("refresh pass over %d devices (%d silent), %u askers: %.0f ms; %d single queries in a row: %.0f ms\n",
                    kDevices, kSilent, kAskers, c.operationMs, kDevices, c.bareMs);
        std::printf("pass / (sum / %u askers) = %.2f (target at most 1.20): %s\n", kAskers, ratio,
                    ratio <= 1.2 ? "met" : "NOT MET");

        std::vector<double> times;
        for (int round = 0; round < 3; ++round) {
            const double ms = boundedPass();
            if (ms < 0)
                throw std::runtime_error("a bounded pass did not ask every device");
            times.push_back(ms);
        }
        const double bounded = benchsupport::median(times);
        const double overBound = bounded / kDeviceBoundMs;
        std::printf("refresh pass over %d devices (%d stalled, %d not answering), %u askers, each turn bounded at "
                    "%d ms: %.0f ms\n",
                    kDevices, kStalled, kDropped, kAskers, kDeviceBoundMs, bounded);
        std::printf("pass / bound = %.2f (target at most 1.20): %s\n", overBound, overBound <= 1.2 ? "met" : "NOT MET");
    });
}
