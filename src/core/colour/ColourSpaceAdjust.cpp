/*
 * Keeps the slider positions, the adjustment values they set and the value texts in step, and
 * renders the modified preview again after an event. An event first settles the positions, then
 * copies them into the entries of m_nCurrent that belong to the mode, and only then calls
 * render(), which reads m_nCurrent and not the positions. Both previews and accept() share
 * m_transform, so it describes whichever render came last. The four values of the other mode stay
 * as they were passed in.
 */
#include "core/colour/ColourSpaceAdjust.h"

namespace orvane::colour {

namespace {

int clampPosition(int position) {
    return position < ADJUSTMENT_MIN ? ADJUSTMENT_MIN : (position > ADJUSTMENT_MAX ? ADJUSTMENT_MAX : position);
}

// A table is needed because the RGB rows are not consecutive indexes: row 3 gives 7, saturation,
// here and 6, black, in the CMYK table.
constexpr int kRgbRows[SLIDER_ROWS] = {ADJ_RED, ADJ_GREEN, ADJ_BLUE, ADJ_SATURATION};
constexpr int kCmykRows[SLIDER_ROWS] = {ADJ_CYAN, ADJ_MAGENTA, ADJ_YELLOW, ADJ_BLACK};

}  // namespace

int SliderValueIndex(int colourSpace, int row) {
    return colourSpace == COLOR_SPACE_CMYK ? kCmykRows[row] : kRgbRows[row];
}

std::string SliderLabel(int colourSpace, int row, const StringTable& strings) {
    static const char* const rgb[SLIDER_ROWS] = {"Red:", "Green:", "Blue:", "Saturation:"};
    if (colourSpace != COLOR_SPACE_CMYK)
        return rgb[row];
    if (row == 3)
        return "Black:";
    return strings.text(61808 + static_cast<uint32_t>(row));  // "Cyan:", "Magenta:", "Yellow:"
}

std::string ValueText(int value) { return std::to_string(value - ADJUSTMENT_NEUTRAL); }

ColourSpaceAdjustment::ColourSpaceAdjustment(int colourSpace, const AdjustmentValues& loaded,
                                             const AdjustmentValues& current, const PreviewSample& sample)
    : m_nColorSpace(colourSpace == COLOR_SPACE_CMYK ? COLOR_SPACE_CMYK : COLOR_SPACE_RGB),
      m_nLoaded(loaded),
      m_nCurrent(current),
      m_sample(&sample) {
    for (int row = 0; row < SLIDER_ROWS; ++row) {
        const int value = m_nCurrent[SliderValueIndex(m_nColorSpace, row)];
        // Only the position is clamped; m_nCurrent and the text keep the value as passed. A
        // current value of 2000 gives position 1667 and text "1000" until readSliders() writes the
        // position back.
        m_position[row] = clampPosition(value);
        m_valueText[row] = ValueText(value);
    }
    // The original must be rendered first: the second call leaves m_transform holding the matrix
    // and curves of m_nCurrent, which matrix(), matrixCode() and curves() hand out.
    RenderPreview(*m_sample, m_nLoaded, m_original, m_transform);
    RenderPreview(*m_sample, m_nCurrent, m_modified, m_transform);
}

bool ColourSpaceAdjustment::coupled(int row) const {
    return row == 1 || row == 2 || (row == 3 && m_nColorSpace == COLOR_SPACE_CMYK);
}

void ColourSpaceAdjustment::setRow(int row, int position) {
    m_position[row] = clampPosition(position);
    m_nCurrent[SliderValueIndex(m_nColorSpace, row)] = static_cast<int16_t>(m_position[row]);
    m_valueText[row] = ValueText(m_position[row]);
}

void ColourSpaceAdjustment::readSliders() {
    for (int row = 0; row < SLIDER_ROWS; ++row)
        setRow(row, m_position[row]);
}

void ColourSpaceAdjustment::render() { RenderPreview(*m_sample, m_nCurrent, m_modified, m_transform); }

void ColourSpaceAdjustment::sliderMoved(int row, int position) {
    if (row < 0 || row >= SLIDER_ROWS)
        return;
    m_position[row] = clampPosition(position);
    readSliders();
    render();
}

void ColourSpaceAdjustment::sliderReleased(int row) {
    if (row < 0 || row >= SLIDER_ROWS)
        return;
    if (row == 0 && m_bLocked) {
        for (int r = 1; r < SLIDER_ROWS; ++r)
            if (coupled(r))
                setRow(r, m_position[0]);
    } else {
        m_nCurrent[SliderValueIndex(m_nColorSpace, row)] = static_cast<int16_t>(m_position[row]);
    }
    render();
}

void ColourSpaceAdjustment::setLockChecked(bool checked) {
    m_bLocked = checked;
    // Starts at row 1 because the first slider leads the others and stays enabled under the lock.
    for (int r = 1; r < SLIDER_ROWS; ++r)
        m_enabled[r] = checked ? !coupled(r) : true;
    for (int r = 1; r < SLIDER_ROWS; ++r)
        if (coupled(r))
            setRow(r, m_position[0]);
    render();
}

void ColourSpaceAdjustment::arrowKey(int direction, int focusedRow) {
    if (m_bLocked) {
        const int step = focusedRow == 0 ? (direction < 0 ? -1 : 1) : 0;
        // Clamping holds the ends of the range: at 1667 a right arrow leaves the coupled rows at
        // 1667. m_position[0] itself is not changed here.
        const int position = clampPosition(m_position[0] + step);
        for (int r = 1; r < SLIDER_ROWS; ++r) {
            if (!coupled(r))
                continue;
            m_position[r] = position;
            m_nCurrent[SliderValueIndex(m_nColorSpace, r)] = static_cast<int16_t>(position);
        }
    }
    render();
}

void ColourSpaceAdjustment::reset() {
    for (int row = 0; row < SLIDER_ROWS; ++row)
        setRow(row, ADJUSTMENT_NEUTRAL);
    render();
}

AdjustmentResult ColourSpaceAdjustment::accept() {
    readSliders();
    // readSliders() may have changed values since the last render, so the matrix is computed again
    // before its code is copied into the result.
    if (m_nColorSpace == COLOR_SPACE_RGB)
        ComputeColorMatrix(m_nCurrent[ADJ_SATURATION], m_nCurrent[ADJ_RED], m_nCurrent[ADJ_GREEN],
                           m_nCurrent[ADJ_BLUE], m_transform.matrix, m_transform.code);
    AdjustmentResult result;
    result.current = m_nCurrent;
    result.matrixCode = m_transform.code;
    result.curves = m_transform.curves;
    result.original = m_original;
    result.modified = m_modified;
    return result;
}

}  // namespace orvane::colour
