#pragma once
// Writes one movie file: H.264 (libx264) pictures and AAC sound in fragmented MP4, so that a file
// cut short by a crash or a power cut still plays up to its last second.
#include "camera/capture/CompressionPresets.h"
#include "media/FFmpeg.h"

#include <QSize>
#include <QString>

class MovieFileWriter {
public:
    struct Setup {
        QString path;
        bool hasVideo = false;
        bool hasAudio = false;
        CompressionOptions video;
        CompressionOptions audio;
        QSize sourceSize; // of the pictures; used when hasVideo
        int frameRate = 30;
    };

    MovieFileWriter() = default;
    ~MovieFileWriter() { av_channel_layout_uninit(&m_swrInLayout); }
    MovieFileWriter(const MovieFileWriter&) = delete;
    MovieFileWriter& operator=(const MovieFileWriter&) = delete;

    bool open(const Setup& setup, QString* error);
    // Pictures in order, stamped in microseconds from the file's start.
    bool writeVideo(const AVFrame* picture, int64_t timeUs);
    // Sound in order; the first call places it at timeUs from the file's start.
    bool writeAudio(const AVFrame* sound, int64_t timeUs);
    // Drains the encoders and closes the file.
    bool finish(QString* error);
    QString path() const { return m_setup.path; }

private:
    bool openVideo(QString* error);
    bool openAudio(QString* error);
    bool encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
    bool encodeAudioFromFifo(bool flush);

    Setup m_setup;
    ff::OutputFormat m_output;
    ff::CodecContext m_video;
    ff::CodecContext m_audio;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    ff::Sws m_sws;
    ff::Swr m_swr;
    ff::AudioFifo m_fifo;
    ff::Frame m_scaled;
    int64_t m_lastVideoPts = -1;
    int64_t m_audioSamples = -1; // next sound sample's position; -1 before the first sound
    AVChannelLayout m_swrInLayout{};
    int m_swrInRate = 0;
    int m_swrInFormat = -1;
    bool m_failed = false;
};
