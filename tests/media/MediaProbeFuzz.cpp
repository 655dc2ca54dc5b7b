// Hostile bytes through opening and probing a movie, read from memory.
#include "media/FFmpeg.h"
#include "media/MovieAsset.h"

#include <cstdint>
#include <cstring>

namespace {

// Read position over the fuzzer's input. The bytes are borrowed, not owned.
struct Memory {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
};

int readMemory(void* opaque, uint8_t* buf, int want) {
    auto* m = static_cast<Memory*>(opaque);
    // pos never passes size, because seekMemory rejects such targets, so the subtraction cannot
    // wrap. Zero bytes left ends the stream with AVERROR_EOF.
    const size_t n = std::min(size_t(want), m->size - m->pos);
    if (n == 0)
        return AVERROR_EOF;
    memcpy(buf, m->data + m->pos, n);
    m->pos += n;
    return int(n);
}

int64_t seekMemory(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(opaque);
    if (whence == AVSEEK_SIZE)
        return int64_t(m->size);
    // The AVSEEK_FORCE bit is masked off, and any whence other than SEEK_CUR or SEEK_END counts
    // from the start.
    const int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR   ? int64_t(m->pos)
                         : (whence & ~AVSEEK_FORCE) == SEEK_END ? int64_t(m->size)
                                                                : 0;
    const int64_t to = base + offset;
    // Out-of-range targets fail and leave pos unchanged.
    if (to < 0 || to > int64_t(m->size))
        return -1;
    m->pos = size_t(to);
    return to;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    av_log_set_level(AV_LOG_QUIET);
    Memory memory{data, size};
    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    // Write flag 0 and no write callback: the context only reads and seeks.
    ff::IOContext io(avio_alloc_context(buffer, kBufferSize, 0, &memory, readMemory, nullptr, seekMemory));
    AVFormatContext* raw = avformat_alloc_context();
    raw->pb = io.get();
    // Custom I/O keeps the format context from freeing pb, which io owns.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // 64 KiB of probing and half a second of analysis bound the work per input.
    raw->probesize = 1 << 16;
    raw->max_analyze_duration = AV_TIME_BASE / 2;
    if (avformat_open_input(&raw, nullptr, nullptr, nullptr) < 0)
        return 0; // freed by avformat_open_input
    ff::InputFormat ctx(raw);
    if (!ff::findStreamInfo(ctx.get(), nullptr))
        return 0;
    const AssetProperties properties = MovieAsset::probe(ctx.get());
    // Results are discarded; only crashes and sanitizer reports count.
    for (const AssetTrack& t : properties.tracks) {
        (void)t.presentationDimensions(true);
        (void)t.timeRange.end();
    }
    (void)properties.duration.seconds();
    return 0;
}
