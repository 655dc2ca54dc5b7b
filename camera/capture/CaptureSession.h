#pragma once
// One capture session: device inputs feeding a movie-file output and a live preview.
#include "camera/capture/CaptureDevice.h"

#include <QImage>
#include <QObject>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class DeviceReader;
class MovieFileOutput;
struct AVFrame;
struct SwsContext;

class CaptureSession : public QObject {
    Q_OBJECT
public:
    explicit CaptureSession(QObject* parent = nullptr);
    ~CaptureSession() override;

    // Inputs and the output are added while the session is stopped. The output must outlive the
    // session (or its running): the devices feed it from their threads.
    bool addInput(const CaptureDevice& device, QString* error = nullptr);
    bool addOutput(MovieFileOutput* output);
    QList<CaptureDevice> inputs() const { return m_inputs; }
    MovieFileOutput* output() const { return m_output; }

    bool startRunning(QString* error = nullptr);
    void stopRunning();
    bool isRunning() const { return m_running; }

signals:
    // A picture for the live preview, a few times a second, on the main thread.
    void previewImage(const QImage& image);

private:
    void onFrame(CaptureMediaType kind, const AVFrame* frame, int64_t arrivalUs);
    void updatePreview(const AVFrame* frame, int64_t arrivalUs);

    QList<CaptureDevice> m_inputs;
    MovieFileOutput* m_output = nullptr;
    std::vector<std::unique_ptr<DeviceReader>> m_readers;
    bool m_running = false;
    std::mutex m_previewLock;
    SwsContext* m_previewScaler = nullptr;
    int64_t m_lastPreviewUs = 0;
};
