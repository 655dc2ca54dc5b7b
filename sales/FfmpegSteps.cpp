/*
 * Builds ffmpeg argument lists and runs them as child processes to make the intermediate files of
 * a join. These are a padded copy of a movie, whose picture is re-encoded when it does not start
 * on a keyframe, and an MPEG transport stream copy. Each step is skipped when its output exists
 * already, so a rerun resumes where the last one stopped, and a failed run's leftovers are
 * removed.
 */
#include "sales/FfmpegSteps.h"

#include "media/KeyframeStart.h"
#include "platform/Log.h"
#include "sales/OutputTicket.h"
#include "storage/ZOVREK_Task.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <functional>

namespace FfmpegSteps {

// An empty ticket value means the default path; if that is not an executable file, PATH is
// searched, and an empty result is logged as "nothing".
QString resolveTool(const QString& ticketTool) {
    const QString wanted = ticketTool.isEmpty() ? QString(OutputTicket::kDefaultFfmpegPath) : ticketTool;
    const QFileInfo info(wanted);
    if (info.isFile() && info.isExecutable())
        return wanted;
    const QString found = QStandardPaths::findExecutable("ffmpeg");
    kivoLog(
        QStringLiteral("%1 is not an executable: using %2").arg(wanted, found.isEmpty() ? "nothing" : found));
    return found;
}

QStringList padArguments(const QString& input, const QString& output) {
    return {"-i", input, "-ss", "00:00:00", "-c", "copy", "-t", "200000", output};
}

QStringList padReencodingArguments(const QString& input, const QString& output) {
    return {"-i",      input,      "-ss",  "00:00:00", "-c", "copy",   "-c:v", "libx264",
            "-preset", "veryfast", "-crf", "18",       "-t", "200000", output};
}

QStringList transportStreamArguments(const QString& input, const QString& output) {
    // MP4 keeps H.264 in length-prefixed form, and the transport stream needs Annex B start codes,
    // hence the bitstream filter.
    return {"-i", input, "-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "mpegts", output};
}

QStringList concatArguments(const QString& leadIn, const QString& main, const QString& leadOut,
                            const QString& output) {
    // Example: "concat:a.ts|b.ts|c.ts" joins the three files byte by byte, and aac_adtstoasc turns
    // the stream's ADTS audio back into the form an MP4 output holds.
    return {"-i",     QStringLiteral("concat:%1|%2|%3").arg(leadIn, main, leadOut),
            "-c",     "copy",
            "-bsf:a", "aac_adtstoasc",
            output};
}

// Blocks the calling thread until the tool exits, and returns its exit status, non-zero ones
// logged.
int runAndWait(const QString& tool, const QStringList& arguments) {
    const auto task = ZOVREK_Task::launchToolAtPath(tool, arguments);
    task->waitUntilExit();
    const int status = task->terminationStatus();
    if (status != 0)
        kivoLog(QStringLiteral("task %1 failed with exit code %2").arg(tool).arg(status));
    return status;
}

namespace {
// Runs the step unless its output is there already; the output when it now exists. What a failed
// run leaves behind is no usable part and is removed.
QString produce(const QString& output, const std::function<int()>& run) {
    // An output left by an earlier run counts as done and is never rebuilt.
    if (!QFileInfo::exists(output) && run() != 0)
        QFile::remove(output);
    return QFileInfo::exists(output) ? output : QString();
}
} // namespace

QString paddedFilePathFromInput(const QString& input, const QString& tool) {
    const QString output = OutputTicket::paddedFilePath(input);
    return produce(output, [&] {
        if (pictureStartsOnKeyframe(input))
            return runAndWait(tool, padArguments(input, output));
        kivoLog(
            QStringLiteral("%1 starts between keyframes: its picture is re-encoded for the join").arg(input));
        return runAndWait(tool, padReencodingArguments(input, output));
    });
}

QString transcodedFilePathFromInput(const QString& input, const QString& tool) {
    const QString output = OutputTicket::transportStreamFilePath(input);
    return produce(output, [&] { return runAndWait(tool, transportStreamArguments(input, output)); });
}

} // namespace FfmpegSteps
