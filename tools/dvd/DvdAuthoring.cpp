/*
 * Builds the inputs and messages of DVD burning without running any tool. shapeFromProbeJson reads
 * ffprobe's JSON into a MovieShape. encodeArguments turns that shape and the chosen standard into
 * ffmpeg arguments. authorXml writes the dvdauthor project, volumeLabel makes the disc title, and
 * the text functions turn growisofs output into operator messages. DvdBurnJob calls these between
 * its tool runs.
 */
#include "tools/dvd/DvdAuthoring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <initializer_list>

namespace DvdAuthoring {

Standard standardFromText(const QString& text) {
    // Trimmed before comparing, so " pal " gives PAL; empty or unknown text gives NTSC.
    return text.trimmed().compare("PAL", Qt::CaseInsensitive) == 0 ? Standard::Pal : Standard::Ntsc;
}

QString standardName(Standard standard) {
    return standard == Standard::Pal ? "pal" : "ntsc";
}

MovieShape shapeFromProbeJson(const QByteArray& json) {
    MovieShape shape;
    // Malformed JSON gives an empty document, hence no streams and an invalid shape.
    const QJsonArray streams = QJsonDocument::fromJson(json).object().value("streams").toArray();
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value("codec_type").toString();
        // Audio is noted from any stream, even after the picture has been taken.
        if (type == "audio")
            shape.hasAudio = true;
        // The first video stream with a positive size wins; a zero-size one is overwritten by the
        // next.
        if (type != "video" || shape.valid())
            continue;
        shape.width = stream.value("width").toInt();
        shape.height = stream.value("height").toInt();
        const QStringList sar = stream.value("sample_aspect_ratio").toString().split(':');
        // "N/A" or "0:1" leaves the default of 1.0, since it splits into one part or holds a zero.
        if (sar.size() == 2 && sar[0].toDouble() > 0 && sar[1].toDouble() > 0)
            shape.sampleAspect = sar[0].toDouble() / sar[1].toDouble();
    }
    return shape;
}

QStringList encodeArguments(const QString& input, const MovieShape& shape, Standard standard, bool wide,
                            const QString& output) {
    const bool pal = standard == Standard::Pal;
    const int height = pal ? 576 : 480;
    // The box is the display shape in square pixels: PAL wide 1024x576, PAL standard 768x576, NTSC
    // wide 854x480, NTSC standard 640x480.
    const int boxWidth = wide ? (pal ? 1024 : 854) : (pal ? 768 : 640);
    // Square pixels first, fit into the display shape with bars, then store at the DVD's pixel size.
    const QString filter =
        QStringLiteral("scale='trunc(iw*sar/2)*2':ih,setsar=1,"
                       "scale=%1:%2:force_original_aspect_ratio=decrease:force_divisible_by=2,"
                       "pad=%1:%2:(ow-iw)/2:(oh-ih)/2,scale=720:%2,setdar=%3")
            .arg(boxWidth)
            .arg(height)
            .arg(wide ? "16/9" : "4/3");
    QStringList args{"-hide_banner", "-nostdin", "-y", "-i", input};
    // Without audio, silent 48 kHz stereo is added as a second input, and -shortest stops that
    // endless source when the video ends.
    if (!shape.hasAudio)
        args << "-f"
             << "lavfi"
             << "-i"
             << "anullsrc=channel_layout=stereo:sample_rate=48000";
    args << "-map"
         << "0:v:0"
         << "-map" << (shape.hasAudio ? "0:a:0" : "1:a:0");
    if (!shape.hasAudio)
        args << "-shortest";
    // -target sets the DVD codecs and rates; -aspect writes the display ratio into the stream.
    args << "-vf" << filter << "-target" << (pal ? "pal-dvd" : "ntsc-dvd") << "-aspect"
         << (wide ? "16:9" : "4:3") << "-ac"
         << "2" << output;
    return args;
}

QString authorXml(const QStringList& mpegFiles, Standard standard, bool wide, const QString& outputFolder) {
    // Escaping keeps '&', '<', '>' and '"' in paths from breaking the attribute values.
    auto escaped = [](const QString& text) { return text.toHtmlEscaped(); };
    // The first-play command jumps to title 1, so the disc plays at once; wide discs forbid
    // pan-and-scan.
    QString xml = QStringLiteral("<dvdauthor dest=\"%1\">\n"
                                 "  <vmgm><fpc>jump title 1;</fpc></vmgm>\n"
                                 "  <titleset>\n"
                                 "    <titles>\n"
                                 "      <video format=\"%2\" aspect=\"%3\"%4/>\n"
                                 "      <audio format=\"ac3\"/>\n"
                                 "      <pgc>\n")
                      .arg(escaped(outputFolder), standardName(standard), wide ? "16:9" : "4:3",
                           wide ? " widescreen=\"nopanscan\"" : "");
    for (const QString& file : mpegFiles)
        xml += QStringLiteral("        <vob file=\"%1\" chapters=\"0\"/>\n").arg(escaped(file));
    xml += "      </pgc>\n    </titles>\n  </titleset>\n</dvdauthor>\n";
    return xml;
}

QString volumeLabel(const QString& title) {
    QString label;
    for (const QChar c : title.trimmed().toUpper()) {
        // Example: "Summer party 2026!" gives "SUMMER_PARTY_2026_". Text longer than 32 characters
        // is cut, and letters outside A-Z such as "Ü" become "_".
        if (label.size() == 32)
            break;
        const bool dChar = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        label += dChar ? c : QChar('_');
    }
    // Empty or all-whitespace titles give DVD_VIDEO.
    return label.isEmpty() ? QStringLiteral("DVD_VIDEO") : label;
}

QString noBurnerText(const QString& device) {
    return QStringLiteral("No DVD burner at %1: check the burner preference and the drive's cable")
        .arg(device);
}

QString burnFailureText(const QString& growisofsOutput, const QString& device) {
    // Matching is case-insensitive. The groups are tried in order, so output mentioning both
    // "busy" and "write failed" reports busy.
    auto says = [&](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&](const char* w) { return growisofsOutput.contains(w, Qt::CaseInsensitive); });
    };
    if (says({"busy", "already mounted", "unable to unmount"}))
        return QStringLiteral("The DVD burner at %1 is busy: another program is using it").arg(device);
    if (says({"not recognized", "no media", "medium not present", "not blank", "not formatted",
              "unsupported"}))
        return QStringLiteral("There is no blank disc in the DVD burner at %1").arg(device);
    if (says({"WRITE@LBA", "write failed", "Input/output error", "flushing cache failed"}))
        return QStringLiteral("Writing the disc in %1 failed: the disc may be bad; try a new one")
            .arg(device);
    if (says({"No such file", "No such device", "unable to open", "not a CD/DVD"}))
        return noBurnerText(device);
    // With no known phrase, the last line of the output is shown as the reason; empty output
    // leaves the reason blank.
    const QStringList lines = growisofsOutput.trimmed().split('\n');
    return QStringLiteral("Burning the disc in %1 failed: %2").arg(device, lines.last().trimmed());
}

} // namespace DvdAuthoring
