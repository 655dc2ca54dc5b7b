#pragma once
// The ffmpeg command lines of the join, each run as a child process without a shell; only the exit
// status is read. Every step copies streams: nothing of the customer's movie is decoded.
#include <QString>
#include <QStringList>

namespace FfmpegSteps {

// The ticket's tool when it is an executable file, else the ffmpeg found on the PATH (the fixed
// default path is rarely installed); logs which one is used.
QString resolveTool(const QString& ticketTool);

QStringList padArguments(const QString& input, const QString& output);
// The padding of a movie whose picture starts between keyframes (a trim): copied, its pictures
// would be lost up to the next keyframe, so the picture is re-encoded; the sound is still copied.
QStringList padReencodingArguments(const QString& input, const QString& output);
QStringList transportStreamArguments(const QString& input, const QString& output);
QStringList concatArguments(const QString& leadIn, const QString& main, const QString& leadOut,
                            const QString& output);

// Runs the tool and waits for it; returns its exit status (-1 when it could not start).
int runAndWait(const QString& tool, const QStringList& arguments);

// The padded file of input (made when missing, re-encoding the picture only when it starts between
// keyframes); "" when the tool did not produce it.
QString paddedFilePathFromInput(const QString& input, const QString& tool);
// The transport-stream file of input (made when missing); "" when the tool did not produce it.
QString transcodedFilePathFromInput(const QString& input, const QString& tool);

} // namespace FfmpegSteps
