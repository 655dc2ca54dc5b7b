/*
 * Runs one join from an output ticket on the calling thread. run reads the three assets by
 * position, measures the customer movie and makes the resized stock clips through
 * StockClipResizer. It then rewraps the two clips on worker threads while it pads and rewraps the
 * movie itself, and finally hands the three parts to ffmpeg's concat input. IntermediateFiles
 * removes every padded and rewrapped file on each return after it exists, and every failure
 * becomes a JoinOutcome that names the step.
 */
#include "sales/OutputTicketJob.h"

#include "media/MovieAsset.h"
#include "platform/Log.h"
#include "sales/FfmpegSteps.h"
#include "sales/OutputTicket.h"
#include "sales/StockClipResizer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <future>

using namespace OutputTicket;

namespace {

// Turns the ticket into one compact JSON line for the log.
QString describe(const QVariantMap& ticket) {
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(ticket)).toJson(QJsonDocument::Compact));
}

// Removes the intermediate files of a join whatever its outcome.
class IntermediateFiles {
public:
    // Runs whenever run returns after the parts were registered, on success and on each failure
    // alike. A file that cannot be removed is only logged.
    ~IntermediateFiles() {
        for (const QString& path : m_paths) {
            QFile file(path);
            if (file.exists() && !file.remove())
                kivoLog(QStringLiteral("Warning: failed to delete file at %1 (error:%2)")
                            .arg(path, file.errorString()));
        }
    }
    // Empty paths, which a failed step returns, are not recorded. The argument is returned so that
    // a step's result can be registered inline.
    QString add(const QString& path) {
        if (!path.isEmpty())
            m_paths << path;
        return path;
    }

private:
    QStringList m_paths;
};

} // namespace

JoinOutcome OutputTicketJob::fail(const QString& step) const {
    // The ticket's output path is reported on failure too, decoded from its file URL.
    return {false, localPath(m_ticket.value(kOutputURL)), step};
}

JoinOutcome OutputTicketJob::run() {
    kivoLog(QStringLiteral("output ticket: %1").arg(describe(m_ticket)));
    const QVariantList assets = m_ticket.value(kAssetsArray).toList();
    if (assets.size() != 3) {
        kivoLog(
            QStringLiteral("conversion failed with bad asset count of %1 (should be 3)").arg(assets.size()));
        return fail(QStringLiteral("reading the output ticket"));
    }
    const QVariantMap leadIn = assets[0].toMap(), feature = assets[1].toMap(), leadOut = assets[2].toMap();
    const QString movie = localPath(feature.value(kAssetURL));

    // The frame size of the customer's movie; the encoder needs an even width.
    const auto asset = MovieAsset::assetWithURL(movie);
    // A null asset gives an empty size and fails the check below, so asset is non-null from there
    // on.
    QSizeF size = asset ? trackDimensionsForAsset(*asset) : QSizeF();
    if (size.width() <= 0 || size.height() <= 0)
        return fail(QStringLiteral("reading the frame size of %1").arg(movie));
    if (const double even = evenFrameWidth(size.width()); even != size.width()) {
        kivoLog(
            QStringLiteral("odd frame width %1 of %2 made even: %3").arg(size.width()).arg(movie).arg(even));
        size.setWidth(even);
    }

    const QString extension = QFileInfo(movie).suffix();
    const auto sound = asset->firstTrack(MediaType::Audio);
    // A movie without an audio track gives rate and channels of 0, which formatSuffix names
    // "nosound".
    const JoinFormat format{size, sound ? sound->sampleRate : 0, sound ? sound->channelCount : 0};
    QString resized[2];
    {
        // The resizer's lifetime ends with this block, before any ffmpeg step starts.
        StockClipResizer resizer(m_services, format);
        const QVariantMap* clips[2] = {&leadIn, &leadOut};
        for (int i = 0; i < 2; ++i) {
            // The copy's name carries the feature's size, sound and extension, so copies made for
            // movies of different formats sit side by side.
            resized[i] = resizedCopyPath(*clips[i], format, extension);
            const QString clip = localPath(clips[i]->value(kAssetURL));
            if (!resizer.ensureResizedCopy(clip, resized[i], clips[i]->value(kAssetDoRecreate).toBool()))
                return fail(QStringLiteral("resizing the stock clip %1").arg(clip));
        }
    }

    const QString tool = FfmpegSteps::resolveTool(feature.value(kFfmpegLaunchPath).toString());
    const QString output = localPath(m_ticket.value(kOutputURL));
    if (tool.isEmpty())
        return fail(QStringLiteral("finding the ffmpeg tool"));

    IntermediateFiles parts;
    // The parts do not depend on each other: the clips are rewrapped while the movie is padded and
    // rewrapped (a clip at both ends only once, the two runs would write the same file).
    const auto rewrap = [&tool](const QString& clip) {
        return std::async(std::launch::async,
                          [&tool, clip] { return FfmpegSteps::transcodedFilePathFromInput(clip, tool); });
    };
    std::future<QString> leadInPart = rewrap(resized[0]);
    // When lead-in and lead-out resolve to one resized path, a single rewrap serves both. The
    // default-constructed, invalid future marks that case for the code below.
    std::future<QString> leadOutPart = resized[1] == resized[0] ? std::future<QString>() : rewrap(resized[1]);
    const QString p1 = parts.add(FfmpegSteps::paddedFilePathFromInput(movie, tool));
    const QString t1 =
        p1.isEmpty() ? QString() : parts.add(FfmpegSteps::transcodedFilePathFromInput(p1, tool));
    // get waits for its worker, so both clip futures are resolved before any return below.
    const QString t0 = parts.add(leadInPart.get());
    const QString t2 = leadOutPart.valid() ? parts.add(leadOutPart.get()) : t0;
    // A missing part would silently drop a clip from the finished video: no join then.
    if (t0.isEmpty() || t1.isEmpty() || t2.isEmpty()) {
        kivoLog(QStringLiteral("EPIC FAIL! big problem going from %1 to %2").arg(p1, output));
        // The first missing part, checked in the order lead-in, lead-out, padding, then rewrapping
        // of the movie, names the failed step.
        return fail(t0.isEmpty()   ? QStringLiteral("rewrapping the lead-in")
                    : t2.isEmpty() ? QStringLiteral("rewrapping the lead-out")
                    : p1.isEmpty() ? QStringLiteral("padding %1").arg(movie)
                                   : QStringLiteral("rewrapping %1").arg(movie));
    }

    if (QFile existing(output); existing.exists()) {
        kivoLog(QStringLiteral("output file already exists at %1 ... deleting it").arg(output));
        // A failed delete is only logged, and the join still runs.
        if (!existing.remove())
            kivoLog(QStringLiteral("EPIC FAIL! Could not delete file at%1 (error:%2)")
                        .arg(output, existing.errorString()));
    }
    if (FfmpegSteps::runAndWait(tool, FfmpegSteps::concatArguments(t0, t1, t2, output)) != 0) {
        QFile::remove(output); // a partial video is no finished one
        return fail(QStringLiteral("joining the three parts into %1").arg(output));
    }
    kivoLog(QStringLiteral("%1 Export completed to :%2").arg(movie, output));
    return {true, output, {}};
}
