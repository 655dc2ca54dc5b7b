/*
 * Opens a capture device through libavdevice by input format name, URL and options, opens decoders
 * for its best picture and sound streams, and runs a thread that reads packets and hands each
 * decoded frame to the sink with its arrival time. The one m_stop flag both ends the read loop
 * and, through the format's interrupt callback, breaks a blocked read. The destructor calls stop,
 * so a running reader can simply be dropped.
 */
#include "camera/capture/DeviceReader.h"

#include "platform/Log.h"

#include <QString>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/time.h>
}

DeviceReader::DeviceReader(CaptureDevice device, FrameSink sink)
    : m_device(std::move(device)), m_sink(std::move(sink)) {}

DeviceReader::~DeviceReader() {
    stop();
}

// A missing decoder or a failed allocation, parameter copy or open all give the same message,
// naming the codec.
bool DeviceReader::openDecoder(int streamIndex, ff::CodecContext& codec, QString* error) {
    const AVCodecParameters* par = m_input->streams[streamIndex]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    codec.reset(decoder ? avcodec_alloc_context3(decoder) : nullptr);
    if (!codec || avcodec_parameters_to_context(codec.get(), par) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        if (error)
            *error = QStringLiteral("%1: no decoder for %2")
                         .arg(m_device.localizedDisplayName, avcodec_get_name(par->codec_id));
        return false;
    }
    return true;
}

bool DeviceReader::start(QString* error) {
    avdevice_register_all();
    const AVInputFormat* format = av_find_input_format(m_device.inputFormat.toUtf8().constData());
    if (!format) {
        if (error)
            *error = QStringLiteral("no %1 input").arg(m_device.inputFormat);
        return false;
    }
    AVDictionary* options = nullptr;
    // Each device option becomes a demuxer option; the dictionary is freed right after opening,
    // whatever the open kept of it.
    for (auto it = m_device.options.cbegin(); it != m_device.options.cend(); ++it)
        av_dict_set(&options, it.key().toUtf8().constData(), it.value().toUtf8().constData(), 0);
    AVFormatContext* ctx = avformat_alloc_context();
    // A blocked read gives up when the reader is asked to stop.
    ctx->interrupt_callback.callback = [](void* stop) -> int {
        return static_cast<std::atomic<bool>*>(stop)->load();
    };
    // The callback reads m_stop through this pointer, which stays valid because the reader owns
    // the context.
    ctx->interrupt_callback.opaque = &m_stop;
    const int rc = avformat_open_input(&ctx, m_device.url.toUtf8().constData(), format, &options);
    av_dict_free(&options);
    if (rc < 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(m_device.localizedDisplayName, ff::errorText(rc));
        return false;
    }
    m_input.reset(ctx);
    // The probe's result is ignored; the stream search below decides whether the device is usable.
    avformat_find_stream_info(ctx, nullptr);
    m_videoStream = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audioStream = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_videoStream >= 0 && !openDecoder(m_videoStream, m_videoCodec, error))
        return false;
    if (m_audioStream >= 0 && !openDecoder(m_audioStream, m_audioCodec, error))
        return false;
    if (m_videoStream < 0 && m_audioStream < 0) {
        if (error)
            *error =
                QStringLiteral("%1 delivers neither pictures nor sound").arg(m_device.localizedDisplayName);
        return false;
    }
    // Cleared before the thread starts, so a reader that was stopped can be started again.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void DeviceReader::stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // The input is closed only after the join, so the thread never reads a closed input.
    m_input.reset();
}

void DeviceReader::run() {
    ff::Packet packet = ff::makePacket();
    while (!m_stop) {
        const int rc = av_read_frame(m_input.get(), packet.get());
        // EAGAIN means nothing is ready yet; the loop sleeps 5 ms and retries instead of ending.
        if (rc == AVERROR(EAGAIN)) {
            av_usleep(5000);
            continue;
        }
        // An interrupted read fails too, so the failure is logged only when no stop was asked for.
        if (rc < 0) {
            if (!m_stop)
                kivoLog(QStringLiteral("Capture from %1 ended: %2")
                            .arg(m_device.localizedDisplayName, ff::errorText(rc)));
            break;
        }
        if (packet->stream_index == m_videoStream)
            decode(m_videoCodec.get(), packet.get(), CaptureMediaType::Video);
        else if (packet->stream_index == m_audioStream)
            decode(m_audioCodec.get(), packet.get(), CaptureMediaType::Sound);
        av_packet_unref(packet.get());
    }
}

void DeviceReader::decode(AVCodecContext* codec, const AVPacket* packet, CaptureMediaType kind) {
    if (avcodec_send_packet(codec, packet) < 0)
        return;
    ff::Frame frame = ff::makeFrame();
    // One packet can yield no frame or several; each frame is unreferenced after the sink call, so
    // the sink must reference it to keep it. A packet the decoder refuses is dropped.
    while (avcodec_receive_frame(codec, frame.get()) == 0) {
        m_sink(kind, frame.get(), av_gettime_relative());
        av_frame_unref(frame.get());
    }
}
