// One 100 x 103 preview picture of the colour dialogs, drawn unscaled from the 4-byte pixels
// (blue, green, red, fourth byte) the core renders. The widget keeps its own copy, so painting
// never reads the tool's state.
#pragma once

#include "core/colour/ColourMath.h"

#include <QImage>
#include <QWidget>

namespace orvane::gui {

// The picture as an image (the fourth byte is not shown).
QImage PreviewImage(const colour::PreviewPicture& bits);

class CPreviewPictureView : public QWidget {
    Q_OBJECT
public:
    explicit CPreviewPictureView(QWidget* parent = nullptr);

    void SetPicture(const colour::PreviewPicture& bits);
    // Whether the picture is drawn (the tool draws none until an adjustment was accepted).
    void SetDrawn(bool drawn);
    bool Drawn() const { return m_drawn; }
    const QImage& Image() const { return m_image; }

    QSize sizeHint() const override { return {colour::PREVIEW_WIDTH, colour::PREVIEW_HEIGHT}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    bool m_drawn = true;
};

}  // namespace orvane::gui
