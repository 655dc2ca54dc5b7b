#pragma once
// The still picture written beside a finished recording: the frame half a second in, upright, with
// the bundle's "PlayButton" image over its centre, as a JPEG at "<movie path>.jpg".
#include <QImage>
#include <QString>

namespace MovieThumbnail {

// Appended to the movie's whole name: "55_001.mp4" gets "55_001.mp4.jpg".
inline constexpr const char* kThumbnailExtension = ".jpg";

// Reads the movie and writes the thumbnail beside it; returns the thumbnail path.
QString createMovieThumbnail(const QString& moviePath);
// Reads the source movie and writes the thumbnail beside destItem; returns the thumbnail path,
// also when no picture could be made (then nothing is written).
QString createMovieThumbnail(const QString& sourcePath, const QString& destItem);

// The frame with the overlay drawn at its own size over the centre (none when overlay is null).
QImage composeThumbnail(const QImage& frame, const QImage& overlay);

} // namespace MovieThumbnail
