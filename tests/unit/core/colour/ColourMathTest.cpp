// The colour matrix, its packed code, the tone curves and the preview, to the bit.
#include "core/colour/ColourMath.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvane::colour;

namespace {

ColorMatrixCode codeOf(int saturation, int red, int green, int blue) {
    ColorMatrix matrix{};
    ColorMatrixCode code{};
    ComputeColorMatrix(saturation, red, green, blue, matrix, code);
    return code;
}

// Mantissa and nibble of one coefficient, packed alone (as coefficient 0 of nine equal ones).
std::pair<int, int> packOne(int32_t coefficient) {
    std::array<int32_t, 9> c;
    c.fill(coefficient);
    ColorMatrixCode code{};
    EXPECT_TRUE(PackColorMatrix(c, code));
    return {code[0], code[9] >> 4};
}

AdjustmentValues values(int red, int green, int blue, int cyan, int magenta, int yellow, int black, int saturation) {
    return {static_cast<int16_t>(red),     static_cast<int16_t>(green),  static_cast<int16_t>(blue),
            static_cast<int16_t>(cyan),    static_cast<int16_t>(magenta), static_cast<int16_t>(yellow),
            static_cast<int16_t>(black),   static_cast<int16_t>(saturation)};
}

// A picture of one colour, with the fourth byte set to show that it is carried through.
PreviewPicture plain(uint8_t r, uint8_t g, uint8_t b, uint8_t x = 0xA5) {
    PreviewPicture p{};
    for (size_t at = 0; at < PREVIEW_BYTES; at += 4) {
        p[at] = b;
        p[at + 1] = g;
        p[at + 2] = r;
        p[at + 3] = x;
    }
    return p;
}

}  // namespace

TEST(ColorMatrix, NeutralValuesGiveTheIdentityAndItsKnownCode) {
    ColorMatrix matrix{};
    ColorMatrixCode code{};
    ComputeColorMatrix(1000, 1000, 1000, 1000, matrix, code);
    const ColorMatrixCode expected = {0x80, 0, 0, 0, 0x80, 0, 0, 0, 0x80, 0x27, 0x77, 0x27, 0x77, 0x02};
    EXPECT_EQ(code, expected);
    EXPECT_EQ(ColorMatrixCoefficients(1000, 1000, 1000, 1000),
              (std::array<int32_t, 9>{4096, 0, 0, 0, 4096, 0, 0, 0, 4096}));
    EXPECT_EQ(matrix, (ColorMatrix{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}));
}

TEST(ColorMatrix, FullSaturationWithNeutralGainsHasNegativeNeighbours) {
    EXPECT_EQ(ColorMatrixCoefficients(1667, 1000, 1000, 1000),
              (std::array<int32_t, 9>{6828, -1366, -1366, -1366, 6828, -1366, -1366, -1366, 6828}));
    // 6828 halves once (n = 1): 3414 + 8 -> mantissa 213, e = 2. -1366 doubles once (n = -1):
    // 2732 + 8 -> mantissa 171, sign bit and e = 4.
    const ColorMatrixCode expected = {213, 171, 171, 171, 213, 171, 171, 171, 213, 0x2C, 0xCC, 0x2C, 0xCC, 0x02};
    EXPECT_EQ(codeOf(1667, 1000, 1000, 1000), expected);
}

TEST(ColorMatrix, LargestSliderCoefficientPacksWithTwoHalvings) {
    const auto c = ColorMatrixCoefficients(1667, 333, 333, 333);
    EXPECT_EQ(c[0], 11382);
    EXPECT_EQ(c[1], -2277);  // -1366 x 1667 / 1000 = -2277.1, truncated towards zero
    const ColorMatrixCode code = codeOf(1667, 333, 333, 333);
    EXPECT_EQ(code[0], 178);            // 11382 / 4 = 2845, + 8, / 16
    EXPECT_EQ(code[9] >> 4, 3 - 2);     // n = 2
    EXPECT_EQ(code[1], 142);            // 2277 needs no shift: (2277 + 8) / 16
    EXPECT_EQ(code[9] & 0xF, 8 + 3);    // negative, n = 0
}

TEST(ColorMatrix, PackingEdgeCases) {
    struct Case {
        int32_t coefficient;
        int mantissa;
        int nibble;
    };
    const Case cases[] = {
        {0, 0, 7},          // a zero coefficient: mantissa 0, nibble 7
        {4096, 128, 2},     // 1.0
        {4090, 128, 2},     // rounding carries over 4096: halved once more
        {2048, 128, 3},     // 0.5
        {-1, 1, 8 + 7},     // the smallest: four doublings at most
        {-4096, 128, 8 + 2},
        {32700, 255, 0},    // three halvings: 4087 + 8 -> mantissa 255, n = 3
    };
    for (const Case& c : cases) {
        auto [mantissa, nibble] = packOne(c.coefficient);
        EXPECT_EQ(mantissa, c.mantissa) << c.coefficient;
        EXPECT_EQ(nibble, c.nibble) << c.coefficient;
    }
}

TEST(ColorMatrix, CoefficientTooLargeLeavesTheCodeAsItWas) {
    // 65536 halves three times to 8192 and still cannot be held.
    std::array<int32_t, 9> c{4096, 0, 0, 0, 65536, 0, 0, 0, 4096};
    ColorMatrixCode code;
    code.fill(0xEE);
    EXPECT_FALSE(PackColorMatrix(c, code));
    ColorMatrixCode untouched;
    untouched.fill(0xEE);
    EXPECT_EQ(code, untouched);

    // Through ComputeColorMatrix the float matrix is still updated.
    ColorMatrix matrix{};
    ComputeColorMatrix(20000, -10000, 1000, 1000, matrix, code);
    EXPECT_EQ(code, untouched);
    EXPECT_FLOAT_EQ(matrix[0], static_cast<float>(ColorMatrixCoefficients(20000, -10000, 1000, 1000)[0]) / 4096);
}

TEST(ToneCurve, EndsHoldForEveryValueAndTheMiddleFollowsTheValue) {
    for (int v = ADJUSTMENT_MIN; v <= ADJUSTMENT_MAX; ++v) {
        const ToneCurve c = BuildToneCurve(v);
        ASSERT_EQ(c[0], 0) << v;
        ASSERT_EQ(c[255], 255) << v;
    }
    // The neutral curve is straight but for the truncation: i x 0.00392156862745098 x 255 falls
    // just short of i for 24 of the 256 steps (33 is the first).
    const ToneCurve neutral = BuildToneCurve(1000);
    int below = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_TRUE(neutral[i] == i || neutral[i] == i - 1) << i;
        below += neutral[i] != i;
    }
    EXPECT_EQ(below, 24);
    EXPECT_EQ(neutral[32], 32);
    EXPECT_EQ(neutral[33], 32);
    EXPECT_EQ(neutral[244], 243);
    EXPECT_GT(BuildToneCurve(1500)[128], 128);
    EXPECT_LT(BuildToneCurve(500)[128], 128);
}

TEST(ToneCurve, EveryEntryIsTheRecipesForEveryValue) {
    // curve[i] = (i x 0.00392156862745098)^(1 / (v x 0.001)) x 255, truncated, computed here the
    // plain way for every slider value and a few beyond.
    for (int v = 1; v <= 4000; v += (v >= ADJUSTMENT_MIN && v <= ADJUSTMENT_MAX) ? 1 : 37) {
        const double exponent = 1.0 / (v * 0.001);
        const ToneCurve c = BuildToneCurve(v);
        for (int i = 0; i < 256; ++i) {
            const double y = std::pow(i * 0.00392156862745098, exponent) * 255;
            ASSERT_EQ(c[i], static_cast<int>(y > 255 ? 255 : y)) << "value " << v << " entry " << i;
        }
    }
}

TEST(ToneCurve, ValuesAreTruncatedNotRounded) {
    // exponent 0.5: sqrt(1/255) x 255 = 15.97 -> 15; exponent 2: (128/255)^2 x 255 = 64.25 -> 64;
    // (200/255)^2 x 255 = 156.86 -> 156.
    EXPECT_EQ(BuildToneCurve(2000)[1], 15);
    EXPECT_EQ(BuildToneCurve(500)[128], 64);
    EXPECT_EQ(BuildToneCurve(500)[200], 156);
}

TEST(ToneCurve, ValuesNoSliderGivesStayInRange) {
    for (int v : {0, -1, -32768, 1, 32767}) {
        const ToneCurve c = BuildToneCurve(v);
        EXPECT_EQ(c[255], 255) << v;
        if (v >= 0) {
            EXPECT_EQ(c[0], 0) << v;
        }
    }
}

TEST(RenderPreview, NeutralValuesGiveTheSampleBackUpToTheCurvesTruncation) {
    PreviewPicture out{};
    ColourTransform t;
    RenderPreview(SamplePicture(), kNeutralValues, out, t);
    // The identity matrix is exact; the two truncating curves can only take ink away.
    for (size_t at = 0; at < PREVIEW_BYTES; ++at) {
        if (at % 4 == 3) {
            ASSERT_EQ(out[at], SamplePicture()[at]) << at;
        } else {
            ASSERT_GE(out[at], SamplePicture()[at]) << at;
            ASSERT_LE(out[at], SamplePicture()[at] + 2) << at;
        }
    }
    // Ink 33 loses one step in the cyan curve: red 222 comes out as 223.
    RenderPreview(plain(222, 0, 255), kNeutralValues, out, t);
    EXPECT_EQ(out[2], 223);
    EXPECT_EQ(t.code, codeOf(1000, 1000, 1000, 1000));
    EXPECT_EQ(t.curves[3], BuildToneCurve(1000));
}

TEST(RenderPreview, MatrixWorksOnInkAmountsAndTruncates) {
    // red 1500: gain 500, f0 = 0.5. Cyan ink 255 (red 0) becomes 127.5 -> red 255 - 127.5 = 127.5,
    // truncated to 127; green and blue keep their values (no cross terms at saturation 1000).
    PreviewPicture out{};
    ColourTransform t;
    RenderPreview(plain(0, 200, 255), values(1500, 1000, 1000, 1000, 1000, 1000, 1000, 1000), out, t);
    EXPECT_EQ(out[2], 127);
    EXPECT_EQ(out[1], 200);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[3], 0xA5);
    EXPECT_EQ(out[PREVIEW_BYTES - 2], 127);
}

TEST(RenderPreview, InkAboveFullIsClamped) {
    // red 333: gain 1667 -> f0 = 1.667; cyan ink 255 x 1.667 is clamped to 255 -> red 0.
    PreviewPicture out{};
    ColourTransform t;
    RenderPreview(plain(0, 0, 0), values(333, 1000, 1000, 1000, 1000, 1000, 1000, 1000), out, t);
    EXPECT_EQ(out[2], 0);
    // A light red loses more: ink 55 x 1.6669... = 91.68 -> red 255 - 91.68 = 163.3 -> 163.
    RenderPreview(plain(200, 0, 0), values(333, 1000, 1000, 1000, 1000, 1000, 1000, 1000), out, t);
    EXPECT_EQ(out[2], 163);
}

TEST(RenderPreview, CurvesApplyChannelCurveThenBlack) {
    // A mid grey (128): ink 127 through the straight cyan curve, then black 500 (squared):
    // (127/255)^2 x 255 = 63.25 -> 63 -> red 255 - 63 = 192.
    PreviewPicture out{};
    ColourTransform t;
    RenderPreview(plain(128, 128, 128), values(1000, 1000, 1000, 1000, 1000, 1000, 500, 1000), out, t);
    EXPECT_EQ(out[2], 192);
    EXPECT_EQ(out[1], 192);
    EXPECT_EQ(out[0], 192);
    // Cyan 500 alone touches red only.
    RenderPreview(plain(128, 128, 128), values(1000, 1000, 1000, 500, 1000, 1000, 1000, 1000), out, t);
    EXPECT_EQ(out[2], 192);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[0], 128);
    EXPECT_EQ(t.curves[0], BuildToneCurve(500));
}

TEST(RenderPreview, EveryPixelOfABusyPictureAsIfAlone) {
    // All pixels different (fourth byte included): each must come out as it does on its own.
    PreviewPicture busy{};
    uint32_t x = 12345;
    for (auto& b : busy) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    const PreviewSample sample(busy);
    EXPECT_GT(sample.distinctPixels(), 10000u);
    const AdjustmentValues v = values(1300, 700, 1100, 1200, 900, 1000, 1100, 1600);
    PreviewPicture out{};
    ColourTransform t;
    RenderPreview(sample, v, out, t);
    for (size_t pixel : {size_t{0}, size_t{1}, size_t{5000}, size_t{10299}}) {
        const size_t at = pixel * 4;
        PreviewPicture alone{};
        ColourTransform t2;
        RenderPreview(plain(busy[at + 2], busy[at + 1], busy[at], busy[at + 3]), v, alone, t2);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + at, out.begin() + at + 4),
                  std::vector<uint8_t>(alone.begin(), alone.begin() + 4))
            << pixel;
    }
}

TEST(RenderPreview, CurvesFollowTheValuesWhenTheTransformIsReused) {
    ColourTransform t;
    PreviewPicture out{};
    RenderPreview(SamplePicture(), values(1000, 1000, 1000, 600, 1000, 1000, 1000, 1000), out, t);
    RenderPreview(SamplePicture(), values(1000, 1000, 1000, 1400, 1000, 1000, 1300, 1000), out, t);
    EXPECT_EQ(t.curves[0], BuildToneCurve(1400));
    EXPECT_EQ(t.curves[3], BuildToneCurve(1300));
    PreviewPicture fresh{};
    ColourTransform t2;
    RenderPreview(SamplePicture(), values(1000, 1000, 1000, 1400, 1000, 1000, 1300, 1000), fresh, t2);
    EXPECT_EQ(out, fresh);
}

TEST(SamplePicture, HasBarsSkinAndAGreyRamp) {
    const PreviewPicture& p = SamplePicture();
    auto rgb = [&](int x, int y) {
        const size_t at = (static_cast<size_t>(y) * PREVIEW_WIDTH + x) * 4;
        return std::array<int, 3>{p[at + 2], p[at + 1], p[at]};
    };
    EXPECT_EQ(rgb(0, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(rgb(99, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(rgb(0, 102), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(rgb(99, 102), (std::array<int, 3>{255, 255, 255}));
    const auto skin = rgb(10, 30);
    EXPECT_GT(skin[0], skin[1]);
    EXPECT_GT(skin[1], skin[2]);
}
