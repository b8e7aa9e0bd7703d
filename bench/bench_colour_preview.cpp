// RenderPreview (four tone curves, the colour matrix and the 10,300 pixels of the sample
// picture) beside a plain copy of the same 41,200 bytes in the same run. The preview is
// rendered on every slider notification; the target is under 0.1 ms per render.
#include "core/colour/ColourMath.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace orvane::colour;

namespace {

// A set of values that moves every curve and every matrix coefficient away from neutral,
// changed a little between iterations so that nothing can be carried over.
AdjustmentValues adjusted(int step) {
    const int16_t d = static_cast<int16_t>(step & 63);
    return {static_cast<int16_t>(1200 + d), static_cast<int16_t>(900 - d), static_cast<int16_t>(1100 + d),
            static_cast<int16_t>(1300 - d), static_cast<int16_t>(800 + d), static_cast<int16_t>(1050 + d),
            static_cast<int16_t>(950 - d),  static_cast<int16_t>(1500 + d)};
}

// Every value changes from one render to the next: all four curves are built again.
void BM_RenderPreview(benchmark::State& state) {
    const PreviewSample& sample = BuiltinPreviewSample();
    PreviewPicture target{};
    ColourTransform transform;
    int step = 0;
    for (auto _ : state) {
        RenderPreview(sample, adjusted(step++), target, transform);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PREVIEW_BYTES));
}
BENCHMARK(BM_RenderPreview)->Unit(benchmark::kMicrosecond);

// One slider moving, as in the dialog: one value changes from render to render.
void BM_RenderPreviewOneSlider(benchmark::State& state) {
    const PreviewSample& sample = BuiltinPreviewSample();
    PreviewPicture target{};
    ColourTransform transform;
    AdjustmentValues values = adjusted(0);
    int step = 0;
    for (auto _ : state) {
        values[ADJ_CYAN] = static_cast<int16_t>(ADJUSTMENT_MIN + step++ % (ADJUSTMENT_MAX - ADJUSTMENT_MIN + 1));
        RenderPreview(sample, values, target, transform);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PREVIEW_BYTES));
}
BENCHMARK(BM_RenderPreviewOneSlider)->Unit(benchmark::kMicrosecond);

void BM_CopyPreviewBytes(benchmark::State& state) {
    const PreviewPicture& sample = SamplePicture();
    PreviewPicture target{};
    for (auto _ : state) {
        std::memcpy(target.data(), sample.data(), PREVIEW_BYTES);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(PREVIEW_BYTES));
}
BENCHMARK(BM_CopyPreviewBytes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
