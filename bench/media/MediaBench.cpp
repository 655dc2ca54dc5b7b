// The media engine's jobs as one command each, for bench/media/run-bench.sh to time against the
// ffmpeg tool doing the same work.
//   kivo_media_bench reencode IN OUT WIDTH HEIGHT KBPS
//   kivo_media_bench thumbnail IN DEST_ITEM
//   kivo_media_bench trim IN OUT START_SECONDS LENGTH_SECONDS
//   kivo_media_bench join OUT IN...
#include "media/AssetExportSession.h"
#include "media/MovieJoiner.h"
#include "media/MovieThumbnail.h"
#include "media/MyAVAssetRW.h"
#include "platform/AlertPresenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <cstdio>

namespace {

// Turns the writer's completion callback into a blocking wait. The callback stores the result and
// then releases the semaphore that reencode acquires, so success is set before the waiting thread
// reads it.
class Waiter : public MyAVAssetRWDelegate {
public:
    void writerDidFinishWithSuccess(bool ok) override {
        success = ok;
        done.release();
    }
    QSemaphore done;
    bool success = false;
};

// The arguments are IN, OUT, WIDTH, HEIGHT and KBPS, and main has already checked that there are
// exactly five.
int reencode(const QStringList& a) {
    ScriptedAlertPresenter alerts;
    Waiter waiter;
    MyAVAssetRW rw(&alerts);
    rw.setDelegate(&waiter);
    rw.setOutputSize({a[2].toDouble(), a[3].toDouble()});
    rw.setTargetBitrateInKbps(a[4].toInt());
    rw.setInputURL(a[0]);
    rw.setOutputURL(a[1]);
    rw.start();
    // Blocks until writerDidFinishWithSuccess has run.
    waiter.done.acquire();
    return waiter.success ? 0 : 1;
}

int trim(const QStringList& a) {
    auto asset = MovieAsset::assetWithURL(a[0]);
    auto composition = MovieComposition::composition();
    // The range is built from the third and fourth arguments, START_SECONDS and LENGTH_SECONDS.
    const MediaTimeRange range{MediaTime::fromSeconds(a[2].toDouble()),
                               MediaTime::fromSeconds(a[3].toDouble())};
    // A missing track type is skipped, so an input without audio gives a video-only output. Each
    // track found is inserted at composition time zero.
    for (MediaType type : {MediaType::Video, MediaType::Audio})
        if (const auto track = asset->firstTrack(type))
            composition->addMutableTrackWithMediaType(type)->insertTimeRange(range, asset, *track,
                                                                             MediaTime::make(0, 1));
    // Any earlier file at OUT is removed first, so the result there comes only from this export.
    QFile::remove(a[1]);
    // The passthrough preset copies the selected range without re-encoding it.
    AssetExportSession session(composition, AVAssetExportPresetPassthrough);
    session.setOutputURL(a[1]);
    session.exportSynchronously();
    return session.status() == AssetExportSession::Status::Completed ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // takeFirst removes the command, so each handler indexes its own arguments from zero. For
    // example, "trim in.mp4 out.mp4 5 10" leaves four arguments, with a[0] = "in.mp4".
    const QString command = args.isEmpty() ? QString() : args.takeFirst();
    if (command == "reencode" && args.size() == 5)
        return reencode(args);
    if (command == "thumbnail" && args.size() == 2)
        return QFile::exists(MovieThumbnail::createMovieThumbnail(args[0], args[1])) ? 0 : 1;
    if (command == "trim" && args.size() == 4)
        return trim(args);
    // For join, the first argument is the output and the rest are inputs, so at least one input is
    // required.
    if (command == "join" && args.size() >= 2) {
        MovieJoiner joiner(args.mid(1), args[0]);
        return joiner.run() ? 0 : 1;
    }
    // An unknown command or a wrong argument count exits with 2, which is kept apart from 1 for a
    // failed job.
    std::fprintf(stderr, "usage: kivo_media_bench reencode|thumbnail|trim|join ...\n");
    return 2;
}
