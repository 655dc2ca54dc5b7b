#pragma once
// Shows the capture session's live picture, fitted into the view.
#include <QImage>
#include <QWidget>

class CapturePreviewView : public QWidget {
    Q_OBJECT
public:
    explicit CapturePreviewView(QWidget* parent = nullptr);
    void showImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
