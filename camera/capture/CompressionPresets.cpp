/*
 * Keeps a fixed table of picture and sound presets and answers lookups against it: the identifiers
 * of one media type, the preset of an identifier ignoring case, and the even picture size a preset
 * makes of a source size.
 */
#include "camera/capture/CompressionPresets.h"

namespace {
const QList<CompressionOptions>& presets() {
    // Built once on first use; its order is the order the identifiers are listed in, and a lookup
    // returns the first match.
    static const QList<CompressionOptions> list{
        {"QTCompressionOptions120SizeH264Video", CaptureMediaType::Video, {160, 120}, 200'000, 0, 0, 0},
        {"QTCompressionOptions240SizeH264Video", CaptureMediaType::Video, {320, 240}, 600'000, 0, 0, 0},
        {kSD480SizeH264Video, CaptureMediaType::Video, {640, 480}, 1'500'000, 0, 0, 0},
        {"QTCompressionOptionsHD720SizeH264Video", CaptureMediaType::Video, {1280, 720}, 4'000'000, 0, 0, 0},
        {kVoiceQualityAACAudio, CaptureMediaType::Sound, {}, 0, 64'000, 44'100, 1},
        {"QTCompressionOptionsHighQualityAACAudio", CaptureMediaType::Sound, {}, 0, 128'000, 48'000, 2},
    };
    return list;
}
} // namespace

namespace CompressionPresets {

QStringList compressionOptionsIdentifiersForMediaType(CaptureMediaType type) {
    QStringList ids;
    for (const CompressionOptions& p : presets())
        if (p.mediaType == type)
            ids << p.identifier;
    return ids;
}

std::optional<CompressionOptions> compressionOptionsWithIdentifier(const QString& identifier) {
    for (const CompressionOptions& p : presets())
        if (p.identifier.compare(identifier, Qt::CaseInsensitive) == 0)
            return p;
    return std::nullopt;
}

QSize outputSize(const CompressionOptions& options, const QSize& source) {
    QSize size = source;
    // Only a source larger than the bound in either direction is scaled, so 1920x1080 under a
    // 640x480 bound becomes 640x360 while 320x240 stays. An empty bound (0x0, as on sound presets)
    // never scales. Odd sizes then lose one, 641x361 giving 640x360, and anything below 2 becomes
    // 2.
    if (!options.maxSize.isEmpty() &&
        (source.width() > options.maxSize.width() || source.height() > options.maxSize.height()))
        size = source.scaled(options.maxSize, Qt::KeepAspectRatio);
    // H.264 in 4:2:0 wants even sizes.
    return {qMax(2, size.width() & ~1), qMax(2, size.height() & ~1)};
}

} // namespace CompressionPresets
