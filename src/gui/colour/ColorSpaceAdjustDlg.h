// Dialog 308 "Color Space Adjustment" (CColorSpaceAdjustDlg): four sliders for the values of the
// RGB or the CMYK colour space, their value texts, the lock channel, Reset, the arrow keys and
// the original and modified previews. The dialog presents a ColourSpaceAdjustment: every event
// goes to it, and the controls are then set from what it holds.
#pragma once

#include "core/colour/ColourSpaceAdjust.h"
#include "gui/app/DesktopContext.h"

#include <QDialog>
#include <QSlider>

#include <array>

class QCheckBox;
class QLabel;
class QPushButton;

namespace orvane::gui {

class CPreviewPictureView;

// A slider that reports the release of the mouse button after it has taken the release itself
// (a click in the groove ends there too, not only a drag of the handle).
class CAdjustSlider : public QSlider {
    Q_OBJECT
public:
    explicit CAdjustSlider(QWidget* parent = nullptr) : QSlider(Qt::Horizontal, parent) {}

signals:
    void mouseReleased();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class CColorSpaceAdjustDlg : public QDialog {
    Q_OBJECT
public:
    CColorSpaceAdjustDlg(DesktopContext& context, colour::ColourSpaceAdjustment adjustment, QWidget* parent = nullptr);

    // The notice 61806 on a display of fewer than 32 bits per pixel, then the modal run.
    int DoModal();

    const colour::ColourSpaceAdjustment& Adjustment() const { return m_adj; }
    // What OK (or the close box) handed back.
    const colour::AdjustmentResult& Result() const { return m_result; }
    CAdjustSlider* Slider(int row) const { return m_sliders[static_cast<size_t>(row)]; }
    CPreviewPictureView* OriginalView() const { return m_originalView; }
    CPreviewPictureView* ModifiedView() const { return m_modifiedView; }

    void accept() override;  // OK

protected:
    void closeEvent(QCloseEvent* event) override;  // the close box does what OK does
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnSliderMoved(int row, int position);
    void OnSliderReleased(int row);
    void OnLockClicked(bool checked);
    void OnReset();
    void Present();  // every control from the adjustment

    DesktopContext& m_ctx;
    colour::ColourSpaceAdjustment m_adj;
    colour::AdjustmentResult m_result;
    std::array<CAdjustSlider*, colour::SLIDER_ROWS> m_sliders{};
    std::array<QLabel*, colour::SLIDER_ROWS> m_labels{};
    std::array<QLabel*, colour::SLIDER_ROWS> m_valueTexts{};
    QCheckBox* m_lock;
    QPushButton* m_reset;
    QPushButton* m_ok;
    CPreviewPictureView* m_originalView;
    CPreviewPictureView* m_modifiedView;
};

}  // namespace orvane::gui
