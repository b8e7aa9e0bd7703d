// The exporter's scrape with 250 simulated devices: one pass over them (ten do not answer),
// then GET /metrics over a fresh connection each time, as Prometheus scrapes, answered from
// that pass. Beside it the rendering of the pass's text alone. Target: a scrape under 10 ms.
// Then the server under attack, in one run:
// - a header flood (8 KB header lines, reconnecting whenever the server closes; 420 MB in all):
//   the process's resident memory grows by at most 20 MB;
// - 40 connections that send one header byte every 3 s: the median scrape stays within 2 times
//   the median without them;
// - 50 clients scraping side by side on kept-alive connections for 30 s: the 99th percentile
//   under 10 ms, and no error.
#include "Comparison.h"
#include "HttpProbe.h"
#include "MetricsServer.h"
#include "Monitor.h"
#include "mfpsim/Fleet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

constexpr int kDevices = 250;
constexpr int kSilent = 10;
const char kAddress[] = "127.19.250.1";

double elapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// The process's resident memory in MB (the server runs in this process).
double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

struct ExporterUnderTest {
    mfpsim::Fleet fleet;
    orvanectl::FleetWatch watch{orvanectl::FleetWatch::Options{}};
    orvanectl::MetricsServer server;
    size_t size = 0;

    ExporterUnderTest() {
        std::vector<orvanectl::WatchTarget> targets;
        for (int i = 0; i < kDevices - kSilent; ++i) {
            mfpsim::DeviceState s;
            s.status = (i % 5) * 8;
            s.name = "Floor " + std::to_string(i);
            targets.push_back({fleet.add(s).address(), s.name, "00 11 22 33 44 55", i % 40 == 0});
        }
        for (int i = 0; i < kSilent; ++i) {
            mfpsim::Fleet gone;
            targets.push_back({gone.add().address(), "Gone", "", false});
        }
        watch.setTargets(targets);
        if (!watch.runPass())
            throw std::runtime_error("the pass did not run");
        std::string error;
        if (!server.bind(kAddress, 0, error))
            throw std::runtime_error(error);
        server.publish(orvanectl::RenderMetrics(watch.last(), true));
        if (!server.start(error))
            throw std::runtime_error(error);
    }
    ~ExporterUnderTest() { server.stop(); }
    bool scrape() {
        httpprobe::Connection c(kAddress, server.port());
        const httpprobe::Reply r = c.get("/metrics", "Connection: close\r\n");
        if (r.status != 200)
            return false;
        size = r.body.size();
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

// Scrapes on fresh connections for the time given; their times.
std::vector<double> scrapesFor(ExporterUnderTest& e, std::chrono::milliseconds span) {
    std::vector<double> times;
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        if (!e.scrape())
            throw std::runtime_error("a scrape failed");
        times.push_back(elapsedMs(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return times;
}

void headerFlood(ExporterUnderTest& e) {
    constexpr size_t kTotal = 420u << 20;
    constexpr int kFlooders = 8;
    const std::string line = "X-Filler: " + std::string(8 * 1024 - 12, 'x') + "\r\n";
    std::atomic<size_t> sent{0};
    std::atomic<long> closes{0};
    double peak = 0;
    const double before = residentMb();
    std::vector<std::thread> flooders;
    for (int i = 0; i < kFlooders; ++i)
        flooders.emplace_back([&] {
            while (sent < kTotal) {
                httpprobe::Connection c(kAddress, e.server.port());
                if (!c.isOpen() || !c.send("GET /metrics HTTP/1.1\r\nHost: exporter\r\n"))
                    continue;
                while (sent < kTotal && c.send(line, 2000))
                    sent += line.size();
                ++closes;
            }
        });
    while (sent < kTotal) {
        peak = std::max(peak, residentMb());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (std::thread& t : flooders)
        t.join();
    const double after = residentMb();
    peak = std::max(peak, after);
    std::printf("header flood of %zu MB (8 KB lines, %ld connections closed by the server): resident %.1f MB before, "
                "%.1f MB at most, %.1f MB after: growth %.1f MB (target at most 20 MB): %s\n",
                kTotal >> 20, closes.load(), before, peak, after, peak - before,
                peak - before <= 20 ? "met" : "NOT MET");
    std::fflush(stdout);
}

void slowHeaders(ExporterUnderTest& e) {
    constexpr int kSlow = 40;
    const auto span = std::chrono::seconds(20);
    const std::vector<double> alone = scrapesFor(e, std::chrono::seconds(5));
    std::atomic<bool> done{false};
    std::atomic<long> bytes{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < kSlow; ++i)
        slow.emplace_back([&, i] {
            const std::string request = "GET /metrics HTTP/1.1\r\nHost: exporter\r\nX-Slow: " + std::string(4096, 's');
            while (!done) {
                httpprobe::Connection c(kAddress, e.server.port());
                // Spread over the 3 s, so that a byte arrives every 75 ms somewhere.
                std::this_thread::sleep_for(std::chrono::milliseconds(75 * i));
                for (size_t k = 0; k < request.size() && !done && c.send(request.substr(k, 1), 1000); ++k) {
                    ++bytes;
                    for (int w = 0; w < 30 && !done; ++w)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::seconds(4));  // all of them connected
    const std::vector<double> attacked = scrapesFor(e, span);
    done = true;
    for (std::thread& t : slow)
        t.join();
    const double a = benchsupport::median(alone), b = benchsupport::median(attacked);
    std::printf("40 connections sending a header byte every 3 s (%ld bytes): median scrape %.2f ms against %.2f ms "
                "without them, %.2f times (target within 2 times): %s\n",
                bytes.load(), b, a, b / a, b <= 2 * a ? "met" : "NOT MET");
    std::fflush(stdout);
}

void keepAliveClients(ExporterUnderTest& e) {
    constexpr int kClients = 50;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::mutex mutex;
    std::vector<double> all;
    std::atomic<long> errors{0}, reconnects{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            std::vector<double> mine;
            httpprobe::Connection c(kAddress, e.server.port());
            while (std::chrono::steady_clock::now() < end) {
                if (!c.isOpen()) {
                    ++reconnects;
                    c.open(kAddress, e.server.port());
                }
                const auto start = std::chrono::steady_clock::now();
                const httpprobe::Reply r = c.get("/metrics");
                mine.push_back(elapsedMs(start));
                if (r.status != 200 || r.body.size() != e.size) {
                    ++errors;
                    c.close();
                } else if (r.closes) {
                    c.close();  // the connection's life is over: the next request opens another
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::lock_guard<std::mutex> lock(mutex);
            all.insert(all.end(), mine.begin(), mine.end());
        });
    for (std::thread& t : clients)
        t.join();
    const double p50 = percentile(all, 0.5), p99 = percentile(all, 0.99);
    std::printf("50 keep-alive clients for 30 s: %zu requests (%ld new connections), %ld errors, median %.2f ms, 99th "
                "percentile %.2f ms (target under 10 ms and no error): %s\n",
                all.size(), reconnects.load(), errors.load(), p50, p99, p99 < 10 && errors == 0 ? "met" : "NOT MET");
}

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::benchMain(argc, argv, "bench_exporter", [] {
        ExporterUnderTest& e = exporter();
        std::vector<double> times;
        for (int i = 0; i < 200; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!e.scrape())
                throw std::runtime_error("a scrape failed");
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(times.begin(), times.end());
        const double median = benchsupport::median(times), worst = times[times.size() * 99 / 100];
        std::printf("scrape of %d devices (%zu bytes): median %.2f ms, 99th percentile %.2f ms (target under 10 ms): %s\n",
                    kDevices, e.size, median, worst, worst < 10 ? "met" : "NOT MET");
        std::fflush(stdout);
        headerFlood(e);
        slowHeaders(e);
        keepAliveClients(e);
    });
}
