// Throughput of UpLoad type 5 (a 3 MiB firmware image: image check, file read in 1024-byte
// pieces, the exchange) to a simulated device, against a bare send of the same bytes in
// the same pieces over the same kind of connection to a plain sink. Both run in this
// process on loopback; the ratio at the end is what counts (target: at least 0.8).
//
// The sink reads the way the simulated device reads (64 KiB at a time, appended to a
// buffer that it hands on as a copy, like the device filing the upload) and answers with one
// word once it has everything, so both sides measure until the receiver holds all the data.
#include "ScratchDir.h"
#include "devxfer.h"
#include "mfpsim/Fleet.h"
#include "transport.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kImageSize = 3145728;
constexpr size_t kPiece = 1024;
constexpr size_t kSinkChunk = 64 * 1024;

// The image, made once: a data pattern padded and sealed by AddCheckSum kind 1.
struct Image {
    testsupport::ScratchDir folder{"bench-upload"};
    std::string path;
    std::vector<unsigned char> bytes;

    Image() {
        path = folder.file("firmware.bin");
        {
            std::ofstream out(path, std::ios::binary);
            uint32_t x = 1;
            for (size_t i = 0; i < 2000000; ++i) {
                x = x * 1103515245u + 12345u;
                out.put(static_cast<char>(x >> 16));
            }
        }
        char name[260] = {};
        path.copy(name, sizeof name - 1);
        const unsigned char extra[4] = {0, 0, 0, 0}, info[4] = {1, 0, 0, 0};
        if (AddCheckSum(1, name, extra, info, "") != 1 || VerifyCheckSum(1, path.c_str()) != 1)
            throw std::runtime_error("cannot build the image");
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes.size() != kImageSize)
            throw std::runtime_error("image has the wrong size");
    }
};

Image& image() {
    static Image i;
    return i;
}

// Accepts one connection at a time, reads kImageSize bytes, answers a word of 0.
class Sink {
  public:
    Sink() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;  // any free port of 127.0.0.1
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("sink cannot listen");
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~Sink() {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    size_t filed() const { return m_filed; }

  private:
    void run() {
        std::vector<unsigned char> chunk(kSinkChunk);
        while (!m_stop) {
            int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0)
                continue;
            std::vector<unsigned char> data;
            while (data.size() < kImageSize) {
                ssize_t n = ::recv(c, chunk.data(), std::min(chunk.size(), kImageSize - data.size()), 0);
                if (n <= 0)
                    break;
                data.insert(data.end(), chunk.begin(), chunk.begin() + n);
            }
            std::vector<unsigned char> copy = data;  // the record the device keeps
            m_filed = copy.size();
            unsigned char zero[4] = {};
            (void)!::send(c, zero, sizeof zero, MSG_NOSIGNAL);
            ::close(c);
        }
    }

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<size_t> m_filed{0};
    std::thread m_thread;
};

void BM_UploadType5(benchmark::State& state) {
    const Image& img = image();
    mfpsim::Fleet fleet;
    mfpsim::Device& device = fleet.add();
    const std::string ip = device.address();
    for (auto _ : state) {
        int error = -1;
        if (UpLoad(ip.c_str(), 5, img.path.c_str(), &error) != 1) {
            state.SkipWithError(("UpLoad failed with error " + std::to_string(error)).c_str());
            break;
        }
        state.PauseTiming();
        device.update([](mfpsim::DeviceState& s) { s.requests.clear(); });  // keep memory flat
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageSize));
}

void BM_BareSend(benchmark::State& state) {
    const Image& img = image();
    Sink sink;
    for (auto _ : state) {
        devxfer::Connection c;
        int32_t status = -1;
        bool ok = c.open("127.0.0.1", sink.port());
        for (size_t at = 0; ok && at < kImageSize; at += kPiece)
            ok = c.sendAll(img.bytes.data() + at, kPiece);
        if (!ok || c.recvWord(60, status) != devxfer::Wait::Ready || status != 0) {
            state.SkipWithError("bare send failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageSize));
}

BENCHMARK(BM_UploadType5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareSend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prints as usual and keeps each benchmark's throughput for the comparison.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (!r.error_occurred && r.run_type == Run::RT_Iteration && it != r.counters.end())
                m_rates[r.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    try {
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_upload: %s\n", e.what());
        return 1;
    }
    auto find = [&](const std::string& prefix) {
        for (const auto& [name, rate] : reporter.m_rates)
            if (name.rfind(prefix, 0) == 0)
                return rate;
        return 0.0;
    };
    double upload = find("BM_UploadType5"), bare = find("BM_BareSend");
    if (upload > 0 && bare > 0)
        std::printf("UpLoad type 5: %.1f MB/s, bare send: %.1f MB/s, ratio %.2f (target 0.80)\n", upload / 1e6,
                    bare / 1e6, upload / bare);
    benchmark::Shutdown();
    return 0;
}
