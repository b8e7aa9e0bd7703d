// Throughput of UpLoad type 5 (a 3 MiB firmware image: file read, image check, the exchange
// in 1024-byte pieces) to a simulated device, against a bare exchange of the same bytes in
// the same pieces, sent from memory to the same kind of device. Both run in this process on
// loopback and both end when the device has filed the upload and answered, so the ratio at
// the end is what the file and the check cost (target: at least 0.9).
#include "Comparison.h"
#include "ScratchDir.h"
#include "devxfer.h"
#include "mfpsim/Fleet.h"
#include "transport.h"

#include <benchmark/benchmark.h>


#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr size_t kImageSize = 3145728;
constexpr size_t kPiece = 1024;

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

bool uploadOnce(mfpsim::Device& device) {
    int error = -1;
    bool ok = UpLoad(device.address().c_str(), 5, image().path.c_str(), &error) == 1;
    device.update([](mfpsim::DeviceState& s) { s.requests.clear(); });  // keep memory flat
    return ok;
}

// The same exchange with the same kind of device, spoken by hand from memory: no file, no check.
bool bareSendOnce(mfpsim::Device& device) {
    const Image& img = image();
    devxfer::Connection c;
    int32_t accept = 0, status = -1;
    bool ok = c.open(device.address().c_str()) && c.sendWord(XFER_UPLOAD) && c.sendWord(8) &&
              c.recvWord(60, accept) == devxfer::Wait::Ready && accept != 0 &&
              c.sendWord(static_cast<int32_t>(kImageSize));
    for (size_t at = 0; ok && at < kImageSize; at += kPiece)
        ok = c.sendAll(img.bytes.data() + at, kPiece);
    ok = ok && c.recvWord(60, status) == devxfer::Wait::Ready && status == 0;
    c.close();
    device.update([](mfpsim::DeviceState& s) { s.requests.clear(); });
    return ok;
}

void BM_UploadType5(benchmark::State& state) {
    mfpsim::Fleet fleet;
    mfpsim::Device& device = fleet.add();
    for (auto _ : state) {
        if (!uploadOnce(device)) {
            state.SkipWithError("UpLoad failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageSize));
}

void BM_BareSend(benchmark::State& state) {
    mfpsim::Fleet fleet;
    mfpsim::Device& device = fleet.add();
    for (auto _ : state) {
        if (!bareSendOnce(device)) {
            state.SkipWithError("bare send failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kImageSize));
}

BENCHMARK(BM_UploadType5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareSend)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

constexpr int kRounds = 40;

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::benchMain(argc, argv, "bench_upload", [] {
        mfpsim::Fleet fleet;
        mfpsim::Device& uploadDevice = fleet.add();
        mfpsim::Device& bareDevice = fleet.add();
        benchsupport::Comparison c = benchsupport::compareInTurns([&] { return uploadOnce(uploadDevice); },
                                                                  [&] { return bareSendOnce(bareDevice); }, kRounds);
        if (!c.ok)
            throw std::runtime_error("a compared run failed");
        std::printf("UpLoad type 5: %.1f ms, bare exchange: %.1f ms (medians of %d rounds in turns), "
                    "ratio %.2f (target at least 0.90)\n",
                    c.operationMs, c.bareMs, kRounds, c.ratio);
    });
}
