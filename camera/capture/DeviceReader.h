#pragma once
// Reads one capture device on a thread of its own and hands each decoded picture or sound frame,
// stamped with the monotonic time it arrived, to a sink.
#include "camera/capture/CaptureDevice.h"
#include "media/FFmpeg.h"

#include <atomic>
#include <functional>
#include <thread>

class DeviceReader {
public:
    // Called on the reader's thread; the frame belongs to the reader (reference it to keep it).
    using FrameSink = std::function<void(CaptureMediaType kind, const AVFrame* frame, int64_t arrivalUs)>;

    DeviceReader(CaptureDevice device, FrameSink sink);
    ~DeviceReader();
    DeviceReader(const DeviceReader&) = delete;
    DeviceReader& operator=(const DeviceReader&) = delete;

    // Opens the device and its decoders, then starts reading; false with a reason when it cannot.
    bool start(QString* error);
    void stop();
    const CaptureDevice& device() const { return m_device; }

private:
    bool openDecoder(int streamIndex, ff::CodecContext& codec, QString* error);
    void run();
    void decode(AVCodecContext* codec, const AVPacket* packet, CaptureMediaType kind);

    CaptureDevice m_device;
    FrameSink m_sink;
    ff::InputFormat m_input;
    ff::CodecContext m_videoCodec;
    ff::CodecContext m_audioCodec;
    int m_videoStream = -1;
    int m_audioStream = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
