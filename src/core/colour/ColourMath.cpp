#include "core/colour/ColourMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <cstdlib>

namespace orvane::colour {

namespace {

constexpr int kOne = 4096;                     // 1.0 in the integer coefficients
constexpr float kCoefficientScale = 0.000244140625f;  // 1 / 4096
constexpr double kOneOver255 = 0.00392156862745098;

}  // namespace

std::array<int32_t, 9> ColorMatrixCoefficients(int saturation, int red, int green, int blue) {
    // 64-bit products: a profile may hold any 16-bit values; for the sliders' range the results
    // are those of 32-bit arithmetic. Every division truncates towards zero.
    const int64_t s = int64_t{kOne} * saturation / 1000;
    const int64_t h = (kOne - s) / 2;
    const int64_t gR = 2000 - red, gG = 2000 - green, gB = 2000 - blue;
    std::array<int32_t, 9> c{};
    c[0] = static_cast<int32_t>(s * gR / 1000);
    c[1] = c[2] = static_cast<int32_t>(h * gR / 1000);
    c[3] = c[5] = static_cast<int32_t>(h * gG / 1000);
    c[4] = static_cast<int32_t>(s * gG / 1000);
    c[6] = c[7] = static_cast<int32_t>(h * gB / 1000);
    c[8] = static_cast<int32_t>(s * gB / 1000);
    return c;
}

bool PackColorMatrix(const std::array<int32_t, 9>& coefficients, ColorMatrixCode& code) {
    uint8_t mantissa[9];
    uint8_t nibble[9];
    for (int k = 0; k < 9; ++k) {
        const int sign = coefficients[k] < 0 ? 1 : 0;
        int64_t v = std::llabs(static_cast<long long>(coefficients[k]));
        int n = 0;
        if (v >= kOne) {
            while (v >= kOne && n < 3) {
                v /= 2;
                ++n;
            }
        } else {
            while (v < kOne / 2 && n > -4) {
                v *= 2;
                --n;
            }
        }
        v += 8;  // rounds the mantissa to the nearest sixteenth
        if (v >= kOne) {
            v = (v - 8) / 2 + 8;
            if (++n > 3)
                return false;
        }
        mantissa[k] = static_cast<uint8_t>(v / 16);
        nibble[k] = static_cast<uint8_t>(8 * sign + (3 - n));
    }
    for (int k = 0; k < 9; ++k)
        code[k] = mantissa[k];
    code[9] = static_cast<uint8_t>(nibble[0] << 4 | nibble[1]);
    code[10] = static_cast<uint8_t>(nibble[2] << 4 | nibble[3]);
    code[11] = static_cast<uint8_t>(nibble[4] << 4 | nibble[5]);
    code[12] = static_cast<uint8_t>(nibble[6] << 4 | nibble[7]);
    code[13] = nibble[8];
    return true;
}

void ComputeColorMatrix(int saturation, int red, int green, int blue, ColorMatrix& matrix, ColorMatrixCode& code) {
    const std::array<int32_t, 9> c = ColorMatrixCoefficients(saturation, red, green, blue);
    for (int k = 0; k < 9; ++k)
        matrix[k] = static_cast<float>(c[k]) * kCoefficientScale;
    PackColorMatrix(c, code);
}

namespace {

// The curve's entry exactly as the recipe computes it.
uint8_t toneCurveEntry(size_t i, double exponent) {
    double y = std::pow(static_cast<double>(i) * kOneOver255, exponent) * 255;
    // Only values at or below 0 leave the range (or give no number at all).
    if (!(y >= 0))
        y = 0;
    else if (y > 255)
        y = 255;
    return static_cast<uint8_t>(static_cast<int>(y));
}

// ln(i x 0.00392156862745098) for every entry, worked out once.
const std::array<double, TONE_CURVE_SIZE>& logOfSteps() {
    static const std::array<double, TONE_CURVE_SIZE> logs = [] {
        std::array<double, TONE_CURVE_SIZE> l{};
        for (size_t i = 1; i < TONE_CURVE_SIZE; ++i)
            l[i] = std::log(static_cast<double>(i) * kOneOver255);
        return l;
    }();
    return logs;
}

}  // namespace

ToneCurve BuildToneCurve(int value) {
    const double exponent = 1.0 / (value * 0.001);
    ToneCurve curve{};
    // exp(exponent x ln x) is within 1e-10 of the true power for exponents up to 100 (values from
    // 10 up), and costs half of pow. Where it lies that close to a whole number that truncation
    // could go either way, the entry is worked out the recipe's way; everywhere else both give
    // the same whole part, so the curve is the recipe's to the bit.
    if (!(exponent > 0) || !std::isfinite(exponent) || exponent > 100) {
        for (size_t i = 0; i < TONE_CURVE_SIZE; ++i)
            curve[i] = toneCurveEntry(i, exponent);
        return curve;
    }
    const std::array<double, TONE_CURVE_SIZE>& logs = logOfSteps();
    curve[0] = toneCurveEntry(0, exponent);
    for (size_t i = 1; i < TONE_CURVE_SIZE; ++i) {
        const double y = std::exp(exponent * logs[i]) * 255;
        const double whole = std::floor(y);
        if (y - whole < 1e-9 || whole + 1 - y < 1e-9 || y > 255)
            curve[i] = toneCurveEntry(i, exponent);
        else
            curve[i] = static_cast<uint8_t>(static_cast<int>(whole));
    }
    return curve;
}

PreviewSample::PreviewSample(const PreviewPicture& bits) : m_bits(bits), m_index(PREVIEW_BYTES / 4) {
    std::unordered_map<uint32_t, uint16_t> seen;
    for (size_t i = 0; i < m_index.size(); ++i) {
        uint32_t pixel;
        std::memcpy(&pixel, m_bits.data() + 4 * i, 4);
        auto [it, added] = seen.emplace(pixel, static_cast<uint16_t>(m_palette.size()));
        if (added)
            m_palette.push_back(pixel);
        m_index[i] = it->second;
    }
}

const PreviewSample& BuiltinPreviewSample() {
    static const PreviewSample sample(SamplePicture());
    return sample;
}

void RenderPreview(const PreviewSample& sample, const AdjustmentValues& values, PreviewPicture& target,
                   ColourTransform& transform) {
    static constexpr int kCurveValue[4] = {ADJ_CYAN, ADJ_MAGENTA, ADJ_YELLOW, ADJ_BLACK};
    for (int k = 0; k < 4; ++k) {
        const int v = values[kCurveValue[k]];
        if (transform.curveValues[k] != v) {
            transform.curves[k] = BuildToneCurve(v);
            transform.curveValues[k] = v;
        }
    }
    ComputeColorMatrix(values[ADJ_SATURATION], values[ADJ_RED], values[ADJ_GREEN], values[ADJ_BLUE],
                       transform.matrix, transform.code);

    // Each channel's two look-ups, ink curve then black, folded into one table indexed by the
    // channel value after the matrix: out = 255 - K[X[255 - v]].
    uint8_t tableR[256], tableG[256], tableB[256];
    const ToneCurve& C = transform.curves[0];
    const ToneCurve& M = transform.curves[1];
    const ToneCurve& Y = transform.curves[2];
    const ToneCurve& K = transform.curves[3];
    for (int v = 0; v < 256; ++v) {
        tableR[v] = static_cast<uint8_t>(255 - K[C[255 - v]]);
        tableG[v] = static_cast<uint8_t>(255 - K[M[255 - v]]);
        tableB[v] = static_cast<uint8_t>(255 - K[Y[255 - v]]);
    }
    const ColorMatrix f = transform.matrix;
    // Clamped to 0...255 without a branch (the values are never NaN).
    auto clamp = [](float v) { return std::min(std::max(v, 0.0f), 255.0f); };

    // Every distinct pixel once: B, G, R and the fourth byte, which is carried through.
    std::vector<uint32_t> rendered(sample.m_palette.size());
    for (size_t p = 0; p < rendered.size(); ++p) {
        uint8_t px[4];
        std::memcpy(px, &sample.m_palette[p], 4);
        const float c = static_cast<float>(255 - px[2]);
        const float m = static_cast<float>(255 - px[1]);
        const float y = static_cast<float>(255 - px[0]);
        const float c1 = clamp(f[0] * c + f[1] * m + f[2] * y);
        const float m1 = clamp(f[3] * c + f[4] * m + f[5] * y);
        const float y1 = clamp(f[6] * c + f[7] * m + f[8] * y);
        const uint8_t out[4] = {tableB[static_cast<int>(255.0f - y1)], tableG[static_cast<int>(255.0f - m1)],
                                tableR[static_cast<int>(255.0f - c1)], px[3]};
        std::memcpy(&rendered[p], out, 4);
    }
    uint8_t* out = target.data();
    const uint16_t* index = sample.m_index.data();
    for (size_t i = 0; i < sample.m_index.size(); ++i)
        std::memcpy(out + 4 * i, &rendered[index[i]], 4);
}

}  // namespace orvane::colour
