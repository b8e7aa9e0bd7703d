// The sample picture of the colour preview, drawn here rather than stored: colour bars across
// the top, five skin tones, a hue sweep and a grey ramp along the bottom, so that a change of
// saturation, of a channel's gain or of a tone curve shows at once.
#include "core/colour/ColourMath.h"

namespace orvane::colour {

namespace {

struct Rgb {
    int r, g, b;
};

constexpr Rgb kBars[] = {
    {255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0}, {255, 0, 255}, {255, 0, 0}, {0, 0, 255}, {0, 0, 0},
};
constexpr Rgb kSkin[] = {
    {255, 224, 196}, {241, 194, 125}, {224, 172, 105}, {198, 134, 66}, {141, 85, 36},
};

constexpr int kBarsEnd = 30;
constexpr int kSkinEnd = 60;
constexpr int kHueEnd = 80;

Rgb hue(int x) {
    // Six segments of the colour wheel over the picture's width.
    const int position = x * 6 * 255 / (PREVIEW_WIDTH - 1);
    const int segment = position / 255 < 6 ? position / 255 : 5;
    const int rise = position - segment * 255;
    const int fall = 255 - rise;
    switch (segment) {
    case 0: return {255, rise, 0};
    case 1: return {fall, 255, 0};
    case 2: return {0, 255, rise};
    case 3: return {0, fall, 255};
    case 4: return {rise, 0, 255};
    default: return {255, 0, fall};
    }
}

Rgb pixel(int x, int y) {
    if (y < kBarsEnd)
        return kBars[x * 8 / PREVIEW_WIDTH];
    if (y < kSkinEnd) {
        // Each tone a little lighter at the top of its patch than at the bottom, as a face in light.
        const Rgb& s = kSkin[x * 5 / PREVIEW_WIDTH];
        const int shade = (y - kBarsEnd) * 2;
        auto darker = [shade](int v) { return v > shade ? v - shade : 0; };
        return {darker(s.r), darker(s.g), darker(s.b)};
    }
    if (y < kHueEnd)
        return hue(x);
    const int grey = x * 255 / (PREVIEW_WIDTH - 1);
    return {grey, grey, grey};
}

PreviewPicture draw() {
    PreviewPicture p{};
    for (int y = 0; y < PREVIEW_HEIGHT; ++y) {
        for (int x = 0; x < PREVIEW_WIDTH; ++x) {
            const Rgb c = pixel(x, y);
            const size_t at = (static_cast<size_t>(y) * PREVIEW_WIDTH + x) * 4;
            p[at + 0] = static_cast<uint8_t>(c.b);
            p[at + 1] = static_cast<uint8_t>(c.g);
            p[at + 2] = static_cast<uint8_t>(c.r);
            p[at + 3] = 0;
        }
    }
    return p;
}

}  // namespace

const PreviewPicture& SamplePicture() {
    static const PreviewPicture picture = draw();
    return picture;
}

}  // namespace orvane::colour
