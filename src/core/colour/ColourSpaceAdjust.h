// The colour space adjustment (dialog 308, CColorSpaceAdjustDlg) as a state machine: four
// sliders that set four of the eight adjustment values in RGB or CMYK mode, the lock channel,
// Reset, the arrow keys, and the two previews rendered after every event. The dialog shows what
// this holds and forwards its events here; `orvanectl colour adjust` drives the same object.
#pragma once

#include "core/Services.h"
#include "core/colour/ColourMath.h"

#include <array>
#include <string>

namespace orvane::colour {

// The colour spaces, numbered as the tool's list and the dialog number them.
constexpr int COLOR_SPACE_RGB = 1;
constexpr int COLOR_SPACE_CMYK = 2;

// Controls of dialog 308, one row per slider.
struct SliderRowControls {
    int slider;
    int label;
    int valueText;
};
constexpr int SLIDER_ROWS = 4;
constexpr SliderRowControls g_sliderRows[SLIDER_ROWS] = {
    {1578, 1521, 1678}, {1579, 1522, 1679}, {1580, 1523, 1680}, {1581, 1524, 1681}};
constexpr int IDD_COLOR_SPACE_ADJUST = 308;
constexpr int IDC_LOCK_CHANNEL = 1603;
constexpr int IDC_RESET = 1583;
constexpr int IDC_LESS_4 = 1616;
constexpr int IDC_MORE_4 = 1617;
constexpr int IDC_ORIGINAL_LABEL = 1660;
constexpr int IDC_MODIFIED_LABEL = 1661;
constexpr int SLIDER_TICK = 50;
// 61806: the notice for a display of fewer than 32 bits per pixel; the dialog shows it at start.
constexpr uint32_t IDS_PREVIEW_QUALITY = 61806;

// The value (index into AdjustmentValues) that slider row `row` sets in a colour space.
int SliderValueIndex(int colourSpace, int row);
// The label of a slider row: "Red:", "Green:", "Blue:", "Saturation:" in RGB mode; 61808-61810
// and "Black:" in CMYK mode.
std::string SliderLabel(int colourSpace, int row, const StringTable& strings);
// How the dialog shows a value: value - 1000 ("-667" to "667", "0" for neutral).
std::string ValueText(int value);

// What the tool takes back when the dialog ends with OK (or its close box).
struct AdjustmentResult {
    AdjustmentValues current{};
    ColorMatrixCode matrixCode{};
    ToneCurves curves{};
    PreviewPicture original{};
    PreviewPicture modified{};
};

class ColourSpaceAdjustment {
public:
    // Start: the sliders at their values of `current` (kept within 333 to 1667, as a slider
    // keeps its position), the value texts at value - 1000, the lock cleared, and both previews
    // rendered (original under `loaded`, modified under `current`).
    ColourSpaceAdjustment(int colourSpace, const AdjustmentValues& loaded, const AdjustmentValues& current,
                          const PreviewSample& sample = BuiltinPreviewSample());

    int colourSpace() const { return m_nColorSpace; }
    int sliderPosition(int row) const { return m_position[row]; }
    bool sliderEnabled(int row) const { return m_enabled[row]; }
    const std::string& valueText(int row) const { return m_valueText[row]; }
    bool lockChecked() const { return m_bLocked; }
    // Whether `row` follows the first slider while the lock is checked (rows 1 and 2 in RGB mode,
    // 1 to 3 in CMYK mode).
    bool coupled(int row) const;
    const AdjustmentValues& loadedValues() const { return m_nLoaded; }
    const AdjustmentValues& currentValues() const { return m_nCurrent; }
    const ColorMatrix& matrix() const { return m_transform.matrix; }
    const ColorMatrixCode& matrixCode() const { return m_transform.code; }
    const ToneCurves& curves() const { return m_transform.curves; }
    const PreviewPicture& originalPicture() const { return m_original; }
    const PreviewPicture& modifiedPicture() const { return m_modified; }

    // A slider moved (its scroll notification, by mouse or key): every slider's position is
    // read into the values of the mode and the value texts are written.
    void sliderMoved(int row, int position);
    // The mouse was released on a slider. The first slider with the lock checked carries the
    // coupled sliders, their values and texts to its position.
    void sliderReleased(int row);
    // "Lock channel" clicked: checked disables the coupled sliders, cleared enables rows 1 to 3;
    // either way the coupled sliders, their values and texts go to the first slider's position.
    void setLockChecked(bool checked);
    // Left (-1) or right (+1) arrow, seen before the focused slider handles it (focusedRow -1
    // when no slider has the focus). With the lock checked the coupled sliders and their values
    // go to the first slider's position, moved one step when the first slider has the focus.
    // The key then goes on to the slider, whose movement arrives through sliderMoved.
    void arrowKey(int direction, int focusedRow);
    // "Reset": every slider and the values of the mode to 1000, the texts to "0"; the lock stays.
    void reset();
    // OK, and the close box: the slider positions into the values of the mode (in RGB mode the
    // matrix computed from them), and what the tool takes back.
    AdjustmentResult accept();

private:
    void setRow(int row, int position);  // slider, value and text
    void readSliders();
    void render();

    int m_nColorSpace;
    AdjustmentValues m_nLoaded;
    AdjustmentValues m_nCurrent;
    const PreviewSample* m_sample;
    std::array<int, SLIDER_ROWS> m_position{};
    std::array<bool, SLIDER_ROWS> m_enabled{{true, true, true, true}};
    std::array<std::string, SLIDER_ROWS> m_valueText;
    bool m_bLocked = false;
    ColourTransform m_transform;
    PreviewPicture m_original{};
    PreviewPicture m_modified{};
};

}  // namespace orvane::colour
