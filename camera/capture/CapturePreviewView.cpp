/*
 * Shows the last image given to showImage, centred in the view on a black background with its
 * aspect ratio kept.
 */
#include "camera/capture/CapturePreviewView.h"

#include <QPainter>

CapturePreviewView::CapturePreviewView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills every pixel black before drawing, which makes the opaque-paint attribute
    // hold.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
}

void CapturePreviewView::showImage(const QImage& image) {
    m_image = image;
    update();
}

void CapturePreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    // Example: a 1280x720 image in a 400x300 view fits to 400x225 and is drawn at (0, 37).
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, m_image);
}
