// The exporter's scrape with 250 simulated devices: one pass over them (ten do not answer),
// then GET /metrics over a fresh connection each time, as Prometheus scrapes, answered from
// that pass. Beside it the rendering of the pass's text alone. Target: a scrape under 10 ms.
#include "Comparison.h"
#include "Monitor.h"
#include "mfpsim/Fleet.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int kDevices = 250;
// These are part of the 250, not extra: 240 devices answer and 10 do not.
constexpr int kSilent = 10;

// Built once and shared by both benchmarks and the final timing. The pass over the devices ends in
// the constructor, so a scrape measures only HTTP and the delivery of text already rendered.
struct ExporterUnderTest {
    mfpsim::Fleet fleet;
    orvanectl::FleetWatch watch{orvanectl::FleetWatch::Options{}};
    orvanectl::MetricsServer server;
    std::thread http;
    size_t size = 0;

    ExporterUnderTest() {
        std::vector<orvanectl::WatchTarget> targets;
        for (int i = 0; i < kDevices - kSilent; ++i) {
            mfpsim::DeviceState s;
            // Cycles through 0, 8, 16, 24 and 32, so the answering devices differ in status.
            s.status = (i % 5) * 8;
            s.name = "Floor " + std::to_string(i);
            targets.push_back({fleet.add(s).address(), s.name, "00 11 22 33 44 55", i % 40 == 0});
        }
        for (int i = 0; i < kSilent; ++i) {
            // This fleet ends with the loop body, so the target list keeps an address whose
            // simulated device is gone.
            mfpsim::Fleet gone;
            targets.push_back({gone.add().address(), "Gone", "", false});
        }
        watch.setTargets(targets);
        if (!watch.runPass())
            throw std::runtime_error("the pass did not run");
        std::string error;
        // Port 0 lets the system pick a free port; scrape() asks the server which one it got.
        if (!server.bind("127.0.0.1", 0, error))
            throw std::runtime_error(error);
        server.publish(orvanectl::RenderMetrics(watch.last(), true));
        http = std::thread([this] { server.run(); });
    }
    // The stop must come before the join, which waits for run() to return; a thread still joinable
    // when destroyed would terminate the program.
    ~ExporterUnderTest() {
        server.stop();
        http.join();
    }
    bool scrape() {
        httplib::Client client("127.0.0.1", server.port());
        auto res = client.Get("/metrics");
        if (!res || res->status != 200)
            return false;
        size = res->body.size();
        return true;
    }
};

ExporterUnderTest& exporter() {
    static ExporterUnderTest e;
    return e;
}

void BM_Scrape(benchmark::State& state) {
    ExporterUnderTest& e = exporter();
    for (auto _ : state)
        if (!e.scrape())
            state.SkipWithError("the scrape failed");
    state.counters["bytes"] = double(e.size);
}
// The server answers on its own thread, so the CPU time of the benchmark thread would miss that
// work.
BENCHMARK(BM_Scrape)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderPass(benchmark::State& state) {
    // Fetched before the loop, so only the rendering is timed.
    const orvanectl::WatchPass pass = exporter().watch.last();
    for (auto _ : state)
        benchmark::DoNotOptimize(orvanectl::RenderMetrics(pass, true));
}
BENCHMARK(BM_RenderPass)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::benchMain(argc, argv, "bench_exporter", [] {
        // Taken before the clock starts, so a first call that builds the fixture does not count as
        // a scrape.
        ExporterUnderTest& e = exporter();
        std::vector<double> times;
        for (int i = 0; i < 200; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!e.scrape())
                throw std::runtime_error("a scrape failed");
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        // With 200 sorted times the index is 198, the second slowest, so a single outlier does not
        // decide the verdict, which rests on this value and not on the median.
        const double median = benchsupport::median(times), worst = times[times.size() * 99 / 100];
        std::printf("scrape of %d devices (%zu bytes): median %.2f ms, 99th percentile %.2f ms (target under 10 ms): %s\n",
                    kDevices, e.size, median, worst, worst < 10 ? "met" : "NOT MET");
    });
}
