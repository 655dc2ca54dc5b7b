#pragma once
// The compression choices of the capture output, under the identifiers the preferences store.
// Each maps to an encoder preset of ours: H.264 (libx264) pictures that fit a size, AAC sound.
#include "camera/capture/CaptureDevice.h"

#include <QSize>
#include <QStringList>
#include <optional>

struct CompressionOptions {
    QString identifier;
    CaptureMediaType mediaType = CaptureMediaType::Video;
    // Video: the picture is scaled down to fit this size, keeping its shape; 0x0 keeps the source size.
    QSize maxSize;
    int videoBitRate = 0; // bit/s
    // Sound
    int audioBitRate = 0; // bit/s
    int sampleRate = 0;
    int channels = 0;
};

inline constexpr const char* kSD480SizeH264Video = "QTCompressionOptionsSD480SizeH264Video";
inline constexpr const char* kVoiceQualityAACAudio = "QTCompressionOptionsVoiceQualityAACAudio";

namespace CompressionPresets {
// The identifiers offered for a media type, in the order the choice list shows them.
QStringList compressionOptionsIdentifiersForMediaType(CaptureMediaType type);
// The preset of an identifier (compared ignoring case); nothing for an unknown one.
std::optional<CompressionOptions> compressionOptionsWithIdentifier(const QString& identifier);
// The picture size a preset makes of a source size: fitted, even, at least 2x2.
QSize outputSize(const CompressionOptions& options, const QSize& source);
} // namespace CompressionPresets
