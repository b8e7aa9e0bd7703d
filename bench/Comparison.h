// The comparison at the end of a benchmark program that measures one operation against a
// bare exchange of the same bytes. The Google Benchmark runs show each side's throughput;
// the ratio comes from runs of the two sides taken in turns, one of each per round, and the
// median of the rounds' ratios. Other work on a shared machine then slows both sides of a
// round alike, and one disturbed round does not decide.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <vector>

namespace benchsupport {

struct Comparison {
    double ratio = 0;         // median over the rounds of (bare time / operation time)
    double operationMs = 0;   // median time of one operation
    double bareMs = 0;        // median time of one bare exchange
    bool ok = false;          // false when a run failed
};

inline double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs `rounds` rounds of one operation and one bare exchange (each returns false on a
// failure), after one unmeasured round of each to warm caches and connections.
inline Comparison compareInTurns(const std::function<bool()>& operation, const std::function<bool()>& bare,
                                 int rounds) {
    Comparison c;
    auto timed = [](const std::function<bool()>& f, double& ms) {
        auto start = std::chrono::steady_clock::now();
        bool ok = f();
        ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return ok;
    };
    double ms = 0;
    if (!timed(operation, ms) || !timed(bare, ms))
        return c;
    std::vector<double> ratios, operationTimes, bareTimes;
    for (int i = 0; i < rounds; ++i) {
        double a = 0, b = 0;
        // Alternate which side goes first, so that neither always finds the other's leftovers.
        bool ok = i % 2 ? timed(bare, b) && timed(operation, a) : timed(operation, a) && timed(bare, b);
        if (!ok || a <= 0)
            return c;
        ratios.push_back(b / a);
        operationTimes.push_back(a);
        bareTimes.push_back(b);
    }
    c.ratio = median(ratios);
    c.operationMs = median(operationTimes);
    c.bareMs = median(bareTimes);
    c.ok = true;
    return c;
}

// The main of a comparing benchmark program: the registered benchmarks, then `compare`, which
// measures in turns and prints its lines (and throws when a run fails).
inline int benchMain(int argc, char** argv, const char* program, const std::function<void()>& compare) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    try {
        benchmark::RunSpecifiedBenchmarks();
        compare();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
