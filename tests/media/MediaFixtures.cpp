/*
 * Makes test movies on demand with the ffmpeg command-line tool and reads them back with ffmpeg
 * and ffprobe. fixture caches each movie by file name under KIVO_MEDIA_FIXTURE_DIR, so later calls
 * and other test processes reuse it. testMovie only builds ffmpeg arguments and hands them to
 * fixture. frameAt and videoFrameTimes each start one tool process per call.
 */
#include "tests/media/MediaFixtures.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace mediatest {

QString fixture(const QString& fileName, const QStringList& ffmpegArgs) {
    const QString dir = QStringLiteral(KIVO_MEDIA_FIXTURE_DIR);
    QDir().mkpath(dir);
    const QString path = dir + "/" + fileName;
    // The cache is keyed by name alone, so a call with other arguments but the same name gets the
    // earlier movie.
    if (QFile::exists(path))
        return path;
    // Made under a private name and renamed, so parallel test processes never see half a movie.
    const QString temp = QStringLiteral("%1/.%2.%3.%4")
                             .arg(dir)
                             .arg(QCoreApplication::applicationPid())
                             .arg(fileName, fileName.section('.', -1));
    int code = 0;
    QStringList args{"-y", "-hide_banner", "-loglevel", "error"};
    args << ffmpegArgs << temp;
    kivotest::run("ffmpeg", args, &code, 120000);
    // A failed rename is not fatal when the path now exists, which is the case when another
    // process finished the same fixture first.
    if (code != 0 || !QFile::rename(temp, path)) {
        QFile::remove(temp);
        if (!QFile::exists(path))
            qFatal("ffmpeg could not make the fixture %s", qPrintable(fileName));
    }
    return path;
}

QString testMovie(const QString& fileName, int width, int height, double seconds, int fps, bool withSound,
                  const QStringList& extraOutputArgs) {
    QStringList args{"-f", "lavfi", "-i",
                     QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                         .arg(width)
                         .arg(height)
                         .arg(fps)
                         .arg(seconds)};
    // The sound input is pink noise at 44.1 kHz, lasting as long as the pictures.
    if (withSound)
        args << "-f"
             << "lavfi"
             << "-i"
             << QStringLiteral("anoisesrc=color=pink:amplitude=0.3:sample_rate=44100:duration=%1")
                    .arg(seconds);
    args << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-pix_fmt"
         << "yuv420p";
    if (withSound)
        args << "-c:a"
             << "aac"
             << "-b:a"
             << "96k";
    // The extra arguments go after the codec options, just before the output path that fixture
    // appends.
    args << extraOutputArgs;
    return fixture(fileName, args);
}

QImage frameAt(const QString& movie, double seconds, const QString& pngPath) {
    // -ss before -i seeks the input. If ffmpeg writes no PNG, the returned QImage is null.
    kivotest::run("ffmpeg", {"-v", "error", "-y", "-ss", QString::number(seconds), "-i", movie, "-frames:v",
                             "1", pngPath});
    return QImage(pngPath);
}

QList<double> videoFrameTimes(const QString& path) {
    const QByteArray out = kivotest::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                     "frame=pts_time", "-of", "csv=p=0", path});
    QList<double> times;
    // Blank lines are skipped, so empty output gives an empty list.
    for (const QByteArray& line : out.split('\n'))
        if (!line.trimmed().isEmpty())
            times << line.trimmed().toDouble();
    return times;
}

} // namespace mediatest
