/*
 * Converts the core's preview pixels to a QImage and paints that copy at its own size, or paints
 * nothing while drawing is switched off.
 */
#include "gui/colour/PreviewPictureView.h"

#include <QPainter>

#include <cstring>

namespace orvane::gui {

QImage PreviewImage(const colour::PreviewPicture& bits) {
    QImage image(colour::PREVIEW_WIDTH, colour::PREVIEW_HEIGHT, QImage::Format_RGB32);
    for (int y = 0; y < colour::PREVIEW_HEIGHT; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Rows are packed without padding: at a width of 100, row 2 starts at byte 800.
        const uint8_t* p = bits.data() + static_cast<size_t>(y) * colour::PREVIEW_WIDTH * 4;
        for (int x = 0; x < colour::PREVIEW_WIDTH; ++x, p += 4)
            line[x] = qRgb(p[2], p[1], p[0]);
    }
    return image;
}

CPreviewPictureView::CPreviewPictureView(QWidget* parent) : QWidget(parent) {
    setFixedSize(colour::PREVIEW_WIDTH, colour::PREVIEW_HEIGHT);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void CPreviewPictureView::SetPicture(const colour::PreviewPicture& bits) {
    m_image = PreviewImage(bits);
    // A render repaints without erasing: the picture covers the whole widget.
    update();
}

void CPreviewPictureView::SetDrawn(bool drawn) {
    if (drawn == m_drawn)
        return;
    m_drawn = drawn;
    // An opaque widget must paint all its pixels. paintEvent paints none when not drawn, so Qt
    // must erase the background then, or the old picture could remain.
    setAttribute(Qt::WA_OpaquePaintEvent, drawn);
    update();
}

void CPreviewPictureView::paintEvent(QPaintEvent*) {
    if (!m_drawn || m_image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_image);
}

}  // namespace orvane::gui
