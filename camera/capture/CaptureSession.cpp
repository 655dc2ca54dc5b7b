/*
 * Runs a capture. startRunning starts one DeviceReader per added input, and each reader's frames
 * reach onFrame. Video frames update a throttled, scaled-down preview, which is sent from the main
 * thread as previewImage; every frame also goes to the single MovieFileOutput when one is set.
 * Inputs and the output can only be added while stopped, and stopping drops the readers. The
 * preview scaler and its timestamp are guarded by m_previewLock.
 */
#include "camera/capture/CaptureSession.h"

#include "camera/capture/DeviceReader.h"
#include "camera/capture/MovieFileOutput.h"
#include "media/FFmpeg.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QPointer>

namespace {
constexpr int64_t kPreviewIntervalUs = 66'000; // about 15 pictures a second
constexpr int kPreviewWidth = 640;
} // namespace

CaptureSession::CaptureSession(QObject* parent) : QObject(parent) {}

CaptureSession::~CaptureSession() {
    // The readers are stopped before the scaler is freed, so no frame still uses it.
    stopRunning();
    sws_freeContext(m_previewScaler);
}

bool CaptureSession::addInput(const CaptureDevice& device, QString* error) {
    if (m_running) {
        if (error)
            *error = "the session is running";
        return false;
    }
    m_inputs.append(device);
    return true;
}

bool CaptureSession::addOutput(MovieFileOutput* output) {
    // Only one output is accepted; a second is refused, as is any output added while running.
    if (m_running || m_output)
        return false;
    m_output = output;
    return true;
}

bool CaptureSession::startRunning(QString* error) {
    if (m_running)
        return true;
    bool video = false, sound = false;
    for (const CaptureDevice& device : m_inputs) {
        // An input that fails is logged and skipped. error holds the last failure's reason even
        // when other inputs did start.
        auto reader =
            std::make_unique<DeviceReader>(device, [this](CaptureMediaType kind, const AVFrame* frame,
                                                          int64_t at) { onFrame(kind, frame, at); });
        QString why;
        if (!reader->start(&why)) {
            kivoLog(
                QStringLiteral("Capture device %1 did not start: %2").arg(device.localizedDisplayName, why));
            if (error)
                *error = why;
            continue;
        }
        // A muxed device counts as both video and sound.
        video = video || device.hasMediaType(CaptureMediaType::Video) ||
                device.hasMediaType(CaptureMediaType::Muxed);
        sound = sound || device.hasMediaType(CaptureMediaType::Sound) ||
                device.hasMediaType(CaptureMediaType::Muxed);
        m_readers.push_back(std::move(reader));
    }
    // The output is told which kinds of stream exist, even when no reader started and both are
    // false.
    if (m_output)
        m_output->setConnections(video, sound);
    // The session counts as running when at least one reader started.
    m_running = !m_readers.empty();
    return m_running;
}

void CaptureSession::stopRunning() {
    m_readers.clear(); // each reader stops its thread
    m_running = false;
}

void CaptureSession::onFrame(CaptureMediaType kind, const AVFrame* frame, int64_t arrivalUs) {
    if (kind == CaptureMediaType::Video) {
        updatePreview(frame, arrivalUs);
    }
    if (m_output)
        m_output->appendFrame(kind, frame, arrivalUs);
}

void CaptureSession::updatePreview(const AVFrame* frame, int64_t arrivalUs) {
    std::lock_guard lock(m_previewLock);
    // Example: with the last preview at 1,000,000 µs, a frame arriving at 1,050,000 µs is 50,000
    // µs later, under 66,000, so it is skipped.
    if (arrivalUs - m_lastPreviewUs < kPreviewIntervalUs || frame->width <= 0 || frame->height <= 0)
        return;
    m_lastPreviewUs = arrivalUs;
    // Both sides are forced even. Example: 1920x1080 gives width 640 and height 1080 * 640 / 1920
    // = 360; height is never below 2.
    const int width = qMin(kPreviewWidth, frame->width) & ~1;
    const int height = qMax(2, int(qint64(frame->height) * width / frame->width) & ~1);
    // sws_getCachedContext reuses the previous scaler unless the frame's size or pixel format
    // changes.
    m_previewScaler =
        sws_getCachedContext(m_previewScaler, frame->width, frame->height, AVPixelFormat(frame->format),
                             width, height, AV_PIX_FMT_RGB32, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_previewScaler)
        return;
    QImage image(width, height, QImage::Format_RGB32);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(m_previewScaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    // The QPointer ensures that a session destroyed before the queued call runs emits nothing.
    QPointer<CaptureSession> self(this);
    MainThread::runOnMain([self, image] {
        if (self)
            emit self->previewImage(image);
    });
}
