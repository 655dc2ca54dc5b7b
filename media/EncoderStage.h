#pragma once
// One track's encoder: H.264 (libx264) pictures or AAC sound, the one compression step the asset
// writer and the camera's movie files share. Pictures are scaled to the encoder's size, keeping
// their shape (black bars where it differs); sound is resampled to the encoder's format and cut
// into the encoder's frames. Each finished packet goes to the sink. Every failure leaves its reason
// in error(), and the stage refuses further work after one.
#include "media/FFmpeg.h"

#include <QString>
#include <functional>
#include <map>

struct VideoEncoderSettings {
    int width = 0; // made even
    int height = 0;
    int64_t bitRate = 0;      // bit/s; 0 lets the encoder choose its quality
    double frameRate = 0;     // pictures per second the input will be given, when known
    int keyframeInterval = 0; // pictures; 0 lets the encoder choose
    bool live = false;        // a fast preset without look-ahead or B-frames, for recording as it happens
    int scaleFlags = SWS_BICUBIC;
};

struct AudioEncoderSettings {
    int sampleRate = 44100;
    int channels = 2;
    int64_t bitRate = 128000;
};

class EncoderStage {
public:
    // Gets each packet, stamped in the encoder's time base; false stops the stage.
    using PacketSink = std::function<bool(AVPacket* packet)>;

    // Video time base of every stage: 1/90000 s.
    static constexpr AVRational kVideoTimeBase{1, 90000};

    EncoderStage() = default;
    ~EncoderStage();
    EncoderStage(const EncoderStage&) = delete;
    EncoderStage& operator=(const EncoderStage&) = delete;

    // Opens the encoder and adds its stream to out (before the header is written).
    bool openVideo(AVFormatContext* out, const VideoEncoderSettings& settings, PacketSink sink);
    bool openAudio(AVFormatContext* out, const AudioEncoderSettings& settings, PacketSink sink);

    // A picture at pts (in kVideoTimeBase), shown for duration (0: until the next one); a pts not
    // after the previous one is moved just after it.
    bool encodePicture(const AVFrame* picture, int64_t pts, int64_t duration = 0);
    // Sound starting at sample position at (of the output rate); AV_NOPTS_VALUE continues right after
    // the previous sound. A start well after where the sound so far ends closes that run first.
    bool encodeSound(const AVFrame* sound, int64_t at = AV_NOPTS_VALUE);
    // Encodes the sound still waiting (the last frame padded with silence) and drains the encoder.
    bool finish();

    AVStream* stream() const { return m_stream; }
    AVCodecContext* codec() const { return m_encoder.get(); }
    // The position the next sound sample takes; AV_NOPTS_VALUE before the first sound.
    int64_t nextSoundPosition() const { return m_nextAudioPts; }
    const QString& error() const { return m_error; }

private:
    bool allocate(const AVCodec* codec, const QString& missing);
    bool open(AVFormatContext* out, const AVCodec* codec, PacketSink sink);
    bool scaleInto(const AVFrame* src);
    bool prepareResampler(const AVFrame* sound);
    bool drainSound(bool final);
    bool send(const AVFrame* frame); // null drains the encoder
    bool fail(const QString& text);

    ff::CodecContext m_encoder;
    AVStream* m_stream = nullptr;
    PacketSink m_sink;
    ff::Frame m_work = ff::makeFrame();
    ff::Packet m_packet = ff::makePacket();
    int m_scaleFlags = SWS_BICUBIC;
    ff::Sws m_sws;
    int m_swsFormat = -1, m_swsWidth = 0, m_swsHeight = 0;
    int64_t m_lastPts = AV_NOPTS_VALUE;
    std::map<int64_t, int64_t> m_durations; // picture pts -> duration, until its packet leaves
    ff::Swr m_swr;
    AVChannelLayout m_swrLayout{};
    int m_swrRate = 0, m_swrFormat = -1;
    ff::AudioFifo m_fifo;
    int64_t m_nextAudioPts = AV_NOPTS_VALUE; // in samples of the output rate
    bool m_finished = false;
    QString m_error;
};
