// A range discovery of a /24 on loopback (127.42.0.0/24: 254 addresses): 4 simulated devices
// answer, and on the other 250 addresses nothing answers (each holds a listener whose queue is
// full, so a connect waits as it would for a switched-off device). Every address is asked side
// by side, each within a bound of 1 s (a third of the command's default); the connect time-out
// (5 s) is above the bound, so the bound alone ends the silent addresses' turns. The transfer
// library is the program's own shared one: the benchmark calls none of it directly. Target: the
// search ends within 1.2 times the per-address bound, and finds the 4 devices.
#include "Comparison.h"

#include "core/IPAddress.h"
#include "core/discovery/RangeDiscovery.h"
#include "mfpsim/Fleet.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <list>
#include <stdexcept>
#include <string>

namespace {

constexpr int kBoundMs = 1000;
constexpr unsigned kAskers = 256;
const char* const kRange = "127.42.0.0/24";

// A listener at ip:7777 whose one-place queue is taken by a connection of its own: further
// connection requests are dropped.
class Silent {
public:
    explicit Silent(const std::string& ip) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(7777);
        ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 0) != 0)
            throw std::runtime_error("cannot listen at " + ip);
        m_filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("filler cannot connect to " + ip);
    }
    ~Silent() {
        ::close(m_filler);
        ::close(m_listen);
    }
    Silent(const Silent&) = delete;
    Silent& operator=(const Silent&) = delete;

private:
    int m_listen = -1;
    int m_filler = -1;
};

struct RangeUnderTest {
    mfpsim::Fleet fleet;
    std::list<Silent> silent;
    orvane::AddressRange range;
    RangeUnderTest() {
        if (!orvane::ParseAddressRange(kRange, range))
            throw std::runtime_error("range");
        for (uint32_t a = range.first; a <= range.last; ++a) {
            const std::string ip = orvane::FormatIPText(a);
            const uint32_t host = a & 0xFF;
            if (host % 64 == 10) {  // .10, .74, .138, .202
                mfpsim::DeviceState s;
                s.address = ip;
                s.name = "Device " + std::to_string(host);
                fleet.add(s);
            } else {
                silent.emplace_back(ip);
            }
        }
    }
};

RangeUnderTest& underTest() {
    static RangeUnderTest r;
    return r;
}

// The search's time in milliseconds, or a negative value when it did not find the 4 devices.
double search() {
    RangeUnderTest& r = underTest();
    orvane::RangeScanOptions options;
    options.limit = kAskers;
    options.perAddressMs = kBoundMs;
    const auto start = std::chrono::steady_clock::now();
    const std::vector<orvane::FoundPrinter> found = orvane::ScanAddressRange(r.range, {orvane::MfpProbe()}, options);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return found.size() == 4 ? ms : -1;
}

void BM_RangeSearch(benchmark::State& state) {
    for (auto _ : state)
        if (search() < 0)
            state.SkipWithError("the search did not find the 4 devices");
}
BENCHMARK(BM_RangeSearch)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::benchMain(argc, argv, "bench_range", [] {
        std::vector<double> times;
        for (int round = 0; round < 3; ++round) {
            const double ms = search();
            if (ms < 0)
                throw std::runtime_error("a search did not find the 4 devices");
            times.push_back(ms);
        }
        const double median = benchsupport::median(times);
        const double overBound = median / kBoundMs;
        std::printf("range search of %s (254 addresses, 250 not answering), %u side by side, each address bounded at "
                    "%d ms: %.0f ms\n",
                    kRange, kAskers, kBoundMs, median);
        std::printf("search / bound = %.2f (target at most 1.20): %s\n", overBound, overBound <= 1.2 ? "met" : "NOT MET");
    });
}
