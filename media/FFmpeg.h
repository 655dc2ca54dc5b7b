#pragma once
// FFmpeg's C handles, each owned by a std::unique_ptr that frees it with FFmpeg's own function.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <QString>
#include <memory>

namespace ff {

struct InputFormatDeleter {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct OutputFormatDeleter {
    void operator()(AVFormatContext* c) const;
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsDeleter {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrDeleter {
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct AudioFifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct IOContextDeleter {
    void operator()(AVIOContext* io) const;
};

using InputFormat = std::unique_ptr<AVFormatContext, InputFormatDeleter>;
using OutputFormat = std::unique_ptr<AVFormatContext, OutputFormatDeleter>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;
using Sws = std::unique_ptr<SwsContext, SwsDeleter>;
using Swr = std::unique_ptr<SwrContext, SwrDeleter>;
using AudioFifo = std::unique_ptr<AVAudioFifo, AudioFifoDeleter>;
using IOContext = std::unique_ptr<AVIOContext, IOContextDeleter>;

inline Frame makeFrame() {
    return Frame(av_frame_alloc());
}
inline Packet makePacket() {
    return Packet(av_packet_alloc());
}

// FFmpeg's text for an error code.
QString errorText(int code);

// Opens a movie file for reading and reads its stream information; sets error on failure. With
// probeOnlyIfNeeded, frames are decoded for it only when the file's header leaves a stream
// undescribed (enough for copying packets, and much cheaper on large pictures).
InputFormat openInput(const QString& path, QString* error, bool probeOnlyIfNeeded = false);
// Reads the stream information of a context that already has its input (a file or custom I/O).
bool findStreamInfo(AVFormatContext* ctx, QString* error);

// A decoder for one stream, opened; threads = 0 lets FFmpeg choose.
CodecContext openDecoder(const AVStream* stream, QString* error, int threads = 0);

// Creates an output context for the path ("mov" container unless the format is named).
OutputFormat createOutput(const QString& path, const char* formatName, QString* error);
// Opens the output file and writes the header.
bool beginOutput(AVFormatContext* out, QString* error);

// The display-matrix rotation of a stream in degrees clockwise (0, 90, 180, 270), as a player turns it.
int rotationOf(const AVStream* stream);
// Copies the display matrix of one stream to another (the output keeps the source's rotation).
void copyDisplayMatrix(const AVStream* from, AVStream* to);

} // namespace ff
