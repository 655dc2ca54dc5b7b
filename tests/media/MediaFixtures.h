#pragma once
// Test movies, made with the ffmpeg tool from its test sources on first use and kept in the build
// tree, and ffprobe readings of what the media code wrote.
#include "tests/support/TestSupport.h"
#include <QImage>

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace mediatest {

// A movie made by "ffmpeg -y <args> <path>" once, reused by later tests (and test processes).
QString fixture(const QString& fileName, const QStringList& ffmpegArgs);
// The common ones: testsrc2 pictures (with a sine tone unless silent) encoded as H.264 / AAC.
QString testMovie(const QString& fileName, int width, int height, double seconds, int fps = 30,
                  bool withSound = true, const QStringList& extraOutputArgs = {});

// ffprobe readings, shared with the other tests.
using kivotest::probe;
using kivotest::stream;
// The picture the ffmpeg tool shows at a time (it turns rotated movies upright), through a PNG file.
QImage frameAt(const QString& movie, double seconds, const QString& pngPath);
// Presentation times (seconds) of the frames of the first video stream as a player shows them.
QList<double> videoFrameTimes(const QString& path);

} // namespace mediatest
