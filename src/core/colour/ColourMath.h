// What a copier colour profile stores of an adjustment, and the preview of it: the packed 3 x 3
// colour matrix computed from saturation, red, green and blue, the four tone curves computed
// from cyan, magenta, yellow and black, and the rendering of the sample picture through both.
// The recipes are exact to the bit: the device reads what they produce.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::colour {

// The eight adjustment values, in profile order. 1000 is neutral; the sliders give 333 to 1667.
enum AdjustmentIndex {
    ADJ_RED = 0,
    ADJ_GREEN = 1,
    ADJ_BLUE = 2,
    ADJ_CYAN = 3,
    ADJ_MAGENTA = 4,
    ADJ_YELLOW = 5,
    ADJ_BLACK = 6,
    ADJ_SATURATION = 7,
};
constexpr int ADJUSTMENT_VALUES = 8;
constexpr int16_t ADJUSTMENT_NEUTRAL = 1000;
constexpr int16_t ADJUSTMENT_MIN = 333;
constexpr int16_t ADJUSTMENT_MAX = 1667;
using AdjustmentValues = std::array<int16_t, ADJUSTMENT_VALUES>;
constexpr AdjustmentValues kNeutralValues = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};

// ColorMatrixCode: bytes 0-8 the mantissas of coefficients 0 to 8 (row by row); bytes 9-13 their
// exponent nibbles, two to a byte, the even coefficient in the high half (coefficient 8 alone in
// the low half of byte 13). A nibble holds the sign in bit 3 and e in bits 0-2; the coefficient is
// +-mantissa x 2^-(5 + e), so 1.0 is mantissa 128 with e = 2.
constexpr size_t COLOR_MATRIX_CODE_SIZE = 14;
using ColorMatrixCode = std::array<uint8_t, COLOR_MATRIX_CODE_SIZE>;
using ColorMatrix = std::array<float, 9>;

// The integer coefficients (4096 stands for 1.0) of a saturation and three gains.
std::array<int32_t, 9> ColorMatrixCoefficients(int saturation, int red, int green, int blue);

// Packs nine integer coefficients; false (and code untouched) when one is too large to pack,
// which the sliders' values never produce.
bool PackColorMatrix(const std::array<int32_t, 9>& coefficients, ColorMatrixCode& code);

// Fills the single-precision matrix (coefficient / 4096) and, when the coefficients pack, the code.
void ComputeColorMatrix(int saturation, int red, int green, int blue, ColorMatrix& matrix, ColorMatrixCode& code);

constexpr size_t TONE_CURVE_SIZE = 256;
using ToneCurve = std::array<uint8_t, TONE_CURVE_SIZE>;
// Cyan, magenta, yellow, black.
using ToneCurves = std::array<ToneCurve, 4>;

// curve[i] = (i / 255)^(1000 / value) x 255, truncated. Values at or below 0, which no slider
// gives, still make a curve within 0 to 255.
ToneCurve BuildToneCurve(int value);

// The preview pictures: 100 x 103 pixels, top row first, 4 bytes a pixel (blue, green, red and
// a fourth byte that is carried through).
constexpr int PREVIEW_WIDTH = 100;
constexpr int PREVIEW_HEIGHT = 103;
constexpr size_t PREVIEW_BYTES = static_cast<size_t>(PREVIEW_WIDTH) * PREVIEW_HEIGHT * 4;  // 41,200
using PreviewPicture = std::array<uint8_t, PREVIEW_BYTES>;

// The built-in sample picture: colour bars, skin tones, a grey ramp and a hue sweep.
const PreviewPicture& SamplePicture();

struct ColourTransform;

// A picture prepared for rendering, once: its distinct pixels and, for each pixel, which of them
// it is. A render then works out each distinct pixel once (the sample has a few hundred) and
// copies the results, which is what keeps it within a slider notification's time.
class PreviewSample {
public:
    PreviewSample(const PreviewPicture& bits);  // NOLINT: every picture can be a sample
    const PreviewPicture& bits() const { return m_bits; }
    size_t distinctPixels() const { return m_palette.size(); }

private:
    friend void RenderPreview(const PreviewSample&, const AdjustmentValues&, PreviewPicture&, ColourTransform&);
    PreviewPicture m_bits;
    std::vector<uint32_t> m_palette;  // the 4 bytes of each distinct pixel, as stored
    std::vector<uint16_t> m_index;    // the palette entry of each pixel
};

// The built-in sample picture, prepared.
const PreviewSample& BuiltinPreviewSample();

// What RenderPreview leaves behind besides the picture: the matrix, its code and the curves of
// the values it rendered.
struct ColourTransform {
    ColorMatrix matrix{};
    ColorMatrixCode code{};
    ToneCurves curves{};
    // The values the four curves were built from; a render builds again only those that changed.
    std::array<int, 4> curveValues = {INT_MIN, INT_MIN, INT_MIN, INT_MIN};
};

// Renders sample under values into target: the curves from cyan, magenta, yellow and black,
// the matrix from saturation, red, green and blue, then each pixel through the matrix (on
// c = 255 - R, m = 255 - G, y = 255 - B, clamped to 0..255) and the curves, black last.
void RenderPreview(const PreviewSample& sample, const AdjustmentValues& values, PreviewPicture& target,
                   ColourTransform& transform);

}  // namespace orvane::colour
