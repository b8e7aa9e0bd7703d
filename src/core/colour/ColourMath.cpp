#include "core/colour/ColourMath.h"

#include <cmath>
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

ToneCurve BuildToneCurve(int value) {
    const double exponent = 1.0 / (value * 0.001);
    ToneCurve curve{};
    for (size_t i = 0; i < TONE_CURVE_SIZE; ++i) {
        double y = std::pow(static_cast<double>(i) * kOneOver255, exponent) * 255;
        // Only values at or below 0 leave the range (or give no number at all).
        if (!(y >= 0))
            y = 0;
        else if (y > 255)
            y = 255;
        curve[i] = static_cast<uint8_t>(static_cast<int>(y));
    }
    return curve;
}

void RenderPreview(const PreviewPicture& sample, const AdjustmentValues& values, PreviewPicture& target,
                   ColourTransform& transform) {
    transform.curves[0] = BuildToneCurve(values[ADJ_CYAN]);
    transform.curves[1] = BuildToneCurve(values[ADJ_MAGENTA]);
    transform.curves[2] = BuildToneCurve(values[ADJ_YELLOW]);
    transform.curves[3] = BuildToneCurve(values[ADJ_BLACK]);
    ComputeColorMatrix(values[ADJ_SATURATION], values[ADJ_RED], values[ADJ_GREEN], values[ADJ_BLUE],
                       transform.matrix, transform.code);

    const ColorMatrix& f = transform.matrix;
    const ToneCurve& C = transform.curves[0];
    const ToneCurve& M = transform.curves[1];
    const ToneCurve& Y = transform.curves[2];
    const ToneCurve& K = transform.curves[3];
    auto clamp = [](float v) { return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v); };
    for (size_t at = 0; at < PREVIEW_BYTES; at += 4) {
        const float c = static_cast<float>(255 - sample[at + 2]);
        const float m = static_cast<float>(255 - sample[at + 1]);
        const float y = static_cast<float>(255 - sample[at + 0]);
        const float c1 = clamp(f[0] * c + f[1] * m + f[2] * y);
        const float m1 = clamp(f[3] * c + f[4] * m + f[5] * y);
        const float y1 = clamp(f[6] * c + f[7] * m + f[8] * y);
        const int r1 = static_cast<int>(255.0f - c1);
        const int g1 = static_cast<int>(255.0f - m1);
        const int b1 = static_cast<int>(255.0f - y1);
        target[at + 2] = static_cast<uint8_t>(255 - K[C[255 - r1]]);
        target[at + 1] = static_cast<uint8_t>(255 - K[M[255 - g1]]);
        target[at + 0] = static_cast<uint8_t>(255 - K[Y[255 - b1]]);
        target[at + 3] = sample[at + 3];
    }
}

}  // namespace orvane::colour
