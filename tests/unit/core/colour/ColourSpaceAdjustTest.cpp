// The adjustment dialog's rules: sliders and values per colour space, the lock channel and its
// coupled sliders, the arrow keys, Reset and OK.
#include "core/colour/ColourSpaceAdjust.h"

#include <gtest/gtest.h>

using namespace orvane::colour;

namespace {

AdjustmentValues distinct() { return {1100, 1200, 1300, 900, 800, 700, 600, 1400}; }

}  // namespace

TEST(ColourSpaceAdjustment, StartsAtTheCurrentValuesAndRendersBothPictures) {
    const AdjustmentValues loaded = kNeutralValues;
    const AdjustmentValues current = distinct();
    ColourSpaceAdjustment rgb(COLOR_SPACE_RGB, loaded, current);
    EXPECT_EQ(rgb.sliderPosition(0), 1100);
    EXPECT_EQ(rgb.sliderPosition(3), 1400);  // saturation in the fourth row
    EXPECT_EQ(rgb.valueText(0), "100");
    EXPECT_EQ(rgb.valueText(3), "400");
    EXPECT_FALSE(rgb.lockChecked());
    PreviewPicture neutral{};
    ColourTransform t;
    RenderPreview(SamplePicture(), kNeutralValues, neutral, t);
    EXPECT_EQ(rgb.originalPicture(), neutral);
    EXPECT_NE(rgb.modifiedPicture(), neutral);

    ColourSpaceAdjustment cmyk(COLOR_SPACE_CMYK, loaded, current);
    EXPECT_EQ(cmyk.sliderPosition(0), 900);
    EXPECT_EQ(cmyk.sliderPosition(3), 600);
    EXPECT_EQ(cmyk.valueText(1), "-200");
    // Matrix, code and curves are those of the current values after the start.
    EXPECT_EQ(cmyk.curves()[3], BuildToneCurve(600));

    // A slider keeps its position within its range; the text shows the value as it is.
    AdjustmentValues wild = kNeutralValues;
    wild[ADJ_RED] = 2000;
    ColourSpaceAdjustment clamped(COLOR_SPACE_RGB, loaded, wild);
    EXPECT_EQ(clamped.sliderPosition(0), 1667);
    EXPECT_EQ(clamped.valueText(0), "1000");
}

TEST(ColourSpaceAdjustment, LabelsPerColourSpace) {
    const orvane::StringTable& s = orvane::strings();
    EXPECT_EQ(SliderLabel(COLOR_SPACE_RGB, 0, s), "Red:");
    EXPECT_EQ(SliderLabel(COLOR_SPACE_RGB, 3, s), "Saturation:");
    EXPECT_EQ(SliderLabel(COLOR_SPACE_CMYK, 0, s), "Cyan:");
    EXPECT_EQ(SliderLabel(COLOR_SPACE_CMYK, 2, s), "Yellow:");
    EXPECT_EQ(SliderLabel(COLOR_SPACE_CMYK, 3, s), "Black:");
}

TEST(ColourSpaceAdjustment, MovingASliderSetsOnlyTheValuesOfTheMode) {
    ColourSpaceAdjustment adj(COLOR_SPACE_CMYK, kNeutralValues, distinct());
    adj.sliderMoved(2, 1500);
    EXPECT_EQ(adj.currentValues()[ADJ_YELLOW], 1500);
    EXPECT_EQ(adj.valueText(2), "500");
    EXPECT_EQ(adj.curves()[2], BuildToneCurve(1500));
    // The RGB values pass through unchanged.
    EXPECT_EQ(adj.currentValues()[ADJ_RED], 1100);
    EXPECT_EQ(adj.currentValues()[ADJ_SATURATION], 1400);
    // Positions outside the range are held at its ends.
    adj.sliderMoved(0, 100);
    EXPECT_EQ(adj.sliderPosition(0), 333);
    EXPECT_EQ(adj.valueText(0), "-667");
}

TEST(ColourSpaceAdjustment, LockInRgbModeLeavesSaturationAlone) {
    ColourSpaceAdjustment adj(COLOR_SPACE_RGB, kNeutralValues, distinct());
    adj.setLockChecked(true);
    // Checking the lock brings green and blue to red's position and disables them; saturation stays.
    EXPECT_EQ(adj.sliderPosition(1), 1100);
    EXPECT_EQ(adj.sliderPosition(2), 1100);
    EXPECT_FALSE(adj.sliderEnabled(1));
    EXPECT_FALSE(adj.sliderEnabled(2));
    EXPECT_TRUE(adj.sliderEnabled(3));
    EXPECT_EQ(adj.sliderPosition(3), 1400);

    adj.sliderMoved(0, 1250);
    // While the mouse is down only the first slider has moved.
    EXPECT_EQ(adj.currentValues()[ADJ_GREEN], 1100);
    adj.sliderReleased(0);
    EXPECT_EQ(adj.currentValues()[ADJ_RED], 1250);
    EXPECT_EQ(adj.currentValues()[ADJ_GREEN], 1250);
    EXPECT_EQ(adj.currentValues()[ADJ_BLUE], 1250);
    EXPECT_EQ(adj.valueText(2), "250");
    EXPECT_EQ(adj.sliderPosition(3), 1400);
    EXPECT_EQ(adj.currentValues()[ADJ_SATURATION], 1400);
    EXPECT_EQ(adj.valueText(3), "400");

    adj.setLockChecked(false);
    for (int row = 0; row < SLIDER_ROWS; ++row)
        EXPECT_TRUE(adj.sliderEnabled(row)) << row;
}

TEST(ColourSpaceAdjustment, LockInCmykModeCouplesBlackToo) {
    ColourSpaceAdjustment adj(COLOR_SPACE_CMYK, kNeutralValues, distinct());
    adj.setLockChecked(true);
    EXPECT_FALSE(adj.sliderEnabled(3));
    adj.sliderMoved(0, 500);
    adj.sliderReleased(0);
    for (int index : {ADJ_CYAN, ADJ_MAGENTA, ADJ_YELLOW, ADJ_BLACK})
        EXPECT_EQ(adj.currentValues()[index], 500) << index;
    // Clearing the lock sets the coupled ones to the first again, and enables them.
    adj.sliderMoved(0, 600);
    adj.setLockChecked(false);
    EXPECT_EQ(adj.currentValues()[ADJ_BLACK], 600);
    EXPECT_TRUE(adj.sliderEnabled(3));
    // Without the lock, releasing another slider takes only its own position.
    adj.sliderMoved(3, 700);
    adj.sliderReleased(3);
    EXPECT_EQ(adj.currentValues()[ADJ_BLACK], 700);
    EXPECT_EQ(adj.currentValues()[ADJ_CYAN], 600);
}

TEST(ColourSpaceAdjustment, ArrowKeysWithTheLockStepTheCoupledSliders) {
    ColourSpaceAdjustment adj(COLOR_SPACE_RGB, kNeutralValues, kNeutralValues);
    adj.setLockChecked(true);
    adj.arrowKey(+1, 0);
    EXPECT_EQ(adj.sliderPosition(1), 1001);
    EXPECT_EQ(adj.currentValues()[ADJ_BLUE], 1001);
    adj.sliderMoved(0, 1001);  // the key reaches the first slider
    EXPECT_EQ(adj.currentValues()[ADJ_RED], 1001);
    EXPECT_EQ(adj.valueText(1), "1");

    // Focus elsewhere: the coupled sliders follow the first slider without a step.
    adj.arrowKey(-1, 3);
    EXPECT_EQ(adj.sliderPosition(2), 1001);

    // Never past the ends.
    adj.sliderMoved(0, 1667);
    adj.arrowKey(+1, 0);
    EXPECT_EQ(adj.sliderPosition(1), 1667);

    // Without the lock the key changes nothing before the slider moves.
    ColourSpaceAdjustment free(COLOR_SPACE_RGB, kNeutralValues, kNeutralValues);
    free.arrowKey(+1, 0);
    EXPECT_EQ(free.sliderPosition(1), 1000);
    EXPECT_EQ(free.currentValues(), kNeutralValues);
}

TEST(ColourSpaceAdjustment, ResetKeepsTheLockAndTheOtherSpace) {
    ColourSpaceAdjustment adj(COLOR_SPACE_RGB, kNeutralValues, distinct());
    adj.setLockChecked(true);
    adj.reset();
    EXPECT_TRUE(adj.lockChecked());
    for (int row = 0; row < SLIDER_ROWS; ++row) {
        EXPECT_EQ(adj.sliderPosition(row), 1000);
        EXPECT_EQ(adj.valueText(row), "0");
    }
    EXPECT_EQ(adj.currentValues()[ADJ_SATURATION], 1000);
    EXPECT_EQ(adj.currentValues()[ADJ_CYAN], 900);
}

TEST(ColourSpaceAdjustment, AcceptHandsBackValuesCodeCurvesAndPictures) {
    ColourSpaceAdjustment adj(COLOR_SPACE_RGB, kNeutralValues, kNeutralValues);
    adj.sliderMoved(3, 1667);
    adj.sliderReleased(3);
    const AdjustmentResult r = adj.accept();
    EXPECT_EQ(r.current[ADJ_SATURATION], 1667);
    const ColorMatrixCode expected = {213, 171, 171, 171, 213, 171, 171, 171, 213, 0x2C, 0xCC, 0x2C, 0xCC, 0x02};
    EXPECT_EQ(r.matrixCode, expected);
    EXPECT_EQ(r.curves[0], BuildToneCurve(1000));
    EXPECT_EQ(r.original, adj.originalPicture());
    EXPECT_EQ(r.modified, adj.modifiedPicture());
    EXPECT_NE(r.modified, r.original);
}
