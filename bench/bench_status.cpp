// Round trip of GetRemoteStatus against one simulated device, beside a bare exchange of
// the same bytes (connect, send the head, read the whole reply, close) against the same
// device in the same run. The library's own cost is the difference; the target is a
// ratio of at most 1.5.
#include "devxfer.h"
#include "mfpsim/Fleet.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

mfpsim::Fleet& fleet() {
    static mfpsim::Fleet f;
    return f;
}
const std::string& deviceIp() {
    static std::string ip = fleet().add().address();
    return ip;
}

// Connect, send the two head words, read until the device closes, close.
bool bareExchange(const std::string& ip) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(7777);
    a.sin_addr.s_addr = inet_addr(ip.c_str());
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    const unsigned char head[8] = {2, 0, 0, 0, 30, 0, 0, 0};
    ok = ok && ::send(fd, head, 4, 0) == 4 && ::send(fd, head + 4, 4, 0) == 4;
    char buf[512];
    size_t got = 0;
    while (ok) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok && got >= 12;
}

bool libraryExchange(const std::string& ip) {
    int status = 0;
    char text[260];
    return GetRemoteStatus(ip.c_str(), &status, text) == 1;
}

void BM_GetRemoteStatus(benchmark::State& state) {
    const std::string& ip = deviceIp();
    for (auto _ : state)
        if (!libraryExchange(ip))
            state.SkipWithError("GetRemoteStatus failed");
}
BENCHMARK(BM_GetRemoteStatus)->UseRealTime();

void BM_BareExchange(benchmark::State& state) {
    const std::string& ip = deviceIp();
    for (auto _ : state)
        if (!bareExchange(ip))
            state.SkipWithError("bare exchange failed");
}
BENCHMARK(BM_BareExchange)->UseRealTime();

template <typename F>
double medianMicros(F f, int rounds) {
    std::vector<double> t;
    t.reserve(static_cast<size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(t.begin(), t.begin() + rounds / 2, t.end());
    return t[static_cast<size_t>(rounds / 2)];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Medians, interleaved so that both see the same machine.
    const std::string& ip = deviceIp();
    const int rounds = 2000;
    std::vector<double> lib, bare;
    for (int block = 0; block < 10; ++block) {
        lib.push_back(medianMicros([&] { libraryExchange(ip); }, rounds / 10));
        bare.push_back(medianMicros([&] { bareExchange(ip); }, rounds / 10));
    }
    std::sort(lib.begin(), lib.end());
    std::sort(bare.begin(), bare.end());
    double l = lib[lib.size() / 2], b = bare[bare.size() / 2];
    std::printf("median GetRemoteStatus round trip: %.1f us\n", l);
    std::printf("median bare exchange:              %.1f us\n", b);
    std::printf("ratio: %.2f (target: at most 1.5)\n", l / b);
    benchmark::Shutdown();
    return 0;
}
