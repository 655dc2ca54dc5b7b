#pragma once
// Writes one movie file: H.264 (libx264) pictures and AAC sound in fragmented MP4, so that a file
// cut short by a crash or a power cut still plays up to its last second.
#include "camera/capture/CompressionPresets.h"
#include "media/EncoderStage.h"

#include <QSize>
#include <QString>
#include <memory>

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
    bool write(AVPacket* packet, const EncoderStage& stage);

    Setup m_setup;
    ff::OutputFormat m_output;
    // Declared after the file: they go first, while it is still there.
    std::unique_ptr<EncoderStage> m_video;
    std::unique_ptr<EncoderStage> m_audio;
};
