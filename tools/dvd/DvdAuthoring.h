#pragma once
// The pieces of a DVD-Video disc: how each movie is encoded to DVD MPEG-2, the dvdauthor project that
// plays them in order as the chapters of one title, and the volume label. Kept apart from running
// the tools so they can be checked alone.
#include <QString>
#include <QStringList>

namespace DvdAuthoring {

enum class Standard { Ntsc, Pal };

// "PAL" (any case) gives PAL; anything else NTSC, the factory choice.
Standard standardFromText(const QString& text);
QString standardName(Standard standard); // "ntsc" / "pal"

// What ffprobe tells of a movie that matters for the disc.
struct MovieShape {
    int width = 0;
    int height = 0;
    double sampleAspect = 1.0;
    bool hasAudio = false;
    bool valid() const { return width > 0 && height > 0; }
    // Wider than 4:3 by a clear margin (16:9 and the like).
    bool isWide() const { return valid() && width * sampleAspect / height > 1.55; }
};
MovieShape shapeFromProbeJson(const QByteArray& json);

// ffmpeg's arguments that encode one movie for the disc: DVD MPEG-2 with AC-3 sound (silence when
// the movie has none, since every cell of the title carries the same streams).
QStringList encodeArguments(const QString& input, const MovieShape& shape, Standard standard, bool wide,
                            const QString& output);

// The dvdauthor project: one title, one chapter per movie, played from the start of the disc.
QString authorXml(const QStringList& mpegFiles, Standard standard, bool wide, const QString& outputFolder);

// The disc title as an ISO 9660 volume identifier: at most 32 d-characters (A-Z, 0-9, "_"); other
// characters become "_". Never empty.
QString volumeLabel(const QString& title);

QString noBurnerText(const QString& device);
// What went wrong, for the operator, from what a failed growisofs printed (drive busy, no blank
// disc, write error, no drive).
QString burnFailureText(const QString& growisofsOutput, const QString& device);

} // namespace DvdAuthoring
