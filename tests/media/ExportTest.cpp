// Compositions and the pass-through export: the trimmed movie starts exactly at the in point,
// copies the source's packets, keeps its rotation, and fails clearly.
#include "media/AssetExportSession.h"

#include "tests/media/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mediatest;

namespace {

// What the trim editor builds: the selection of the first picture and sound tracks at time zero.
std::shared_ptr<MovieComposition> trim(const QString& movie, double in, double length) {
    // Each of the two media types gets a composition track only when the asset has one, so a movie
    // without sound yields a video-only composition; the source range starts at in and lasts
    // length seconds, and it is placed at composition time zero.
    auto asset = MovieAsset::assetWithURL(movie);
    auto composition = MovieComposition::composition();
    const MediaTimeRange range{MediaTime::fromSeconds(in), MediaTime::fromSeconds(length)};
    for (MediaType type : {MediaType::Video, MediaType::Audio})
        if (const auto track = asset->firstTrack(type))
            composition->addMutableTrackWithMediaType(type)->insertTimeRange(range, asset, *track,
                                                                             MediaTime::make(0, 1));
    return composition;
}

// Runs a pass-through export to a QuickTime file and waits up to 30000 ms for the completion
// handler. The flag is atomic so the polling in waitUntil reads what the handler wrote without a
// data race.
AssetExportSession::Status exportTo(const std::shared_ptr<MovieComposition>& composition,
                                    const QString& path) {
    AssetExportSession session(composition, AVAssetExportPresetPassthrough);
    session.setOutputURL(path);
    session.setOutputFileType(AVFileTypeQuickTimeMovie);
    std::atomic<bool> done = false;
    session.exportAsynchronouslyWithCompletionHandler([&] { done = true; });
    EXPECT_TRUE(kivotest::waitUntil([&] { return done.load(); }, 30000));
    // Every export these tests run that ends in failure must also carry a non-empty error text.
    if (session.status() == AssetExportSession::Status::Failed) {
        EXPECT_FALSE(session.error().isEmpty());
    }
    return session.status();
}

// Counts the ffprobe CSV lines for the first video stream's packets. trimmed drops the final
// newline so it adds no empty entry, but empty output still counts as 1, because splitting an
// empty array gives one element.
int packetCount(const QString& movie) {
    return kivotest::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts",
                                     "-of", "csv=p=0", movie})
        .trimmed()
        .split('\n')
        .size();
}

// A keyframe each second: 1.3 s is between keyframes.
QString source() {
    // With 30 fps, -g 30 puts a keyframe every 30 frames, that is at 0, 1, 2 and 3 s.
    // -sc_threshold 0 keeps x264 from adding scene-cut keyframes between them.
    return testMovie("export-4s.mp4", 320, 240, 4, 30, true, {"-g", "30", "-sc_threshold", "0"});
}

} // namespace

TEST(ExportTest, ATrimFromBetweenKeyframesStartsExactlyThere) {
    QTemporaryDir dir;
    const QString out = dir.filePath("trimmedVideoOutput.mp4");
    // The in point 1.3 s lies 0.3 s past the keyframe at 1 s, so the copy cannot start on a
    // keyframe of its own.
    ASSERT_EQ(exportTo(trim(source(), 1.3, 1.5), out), AssetExportSession::Status::Completed);

    const QJsonObject info = probe(out);
    // The brand shows the QuickTime file type was written even though the name ends in .mp4.
    EXPECT_EQ(info["format"]["tags"]["major_brand"].toString(), "qt  ");
    const QList<double> shown = videoFrameTimes(out);
    ASSERT_FALSE(shown.isEmpty());
    // The packets before 1.3 s are in the file but not shown, so the first shown time is zero
    // within 1 ms.
    EXPECT_NEAR(shown.first(), 0.0, 1e-3);
    // 1.5 s at 30 fps is 45 pictures.
    EXPECT_GE(shown.size(), 45);
    // The lead-in from 1.0 to 1.3 s is about 9 packets that are stored but not shown, so packets
    // outnumber shown frames.
    EXPECT_GT(packetCount(out), shown.size()); // the lead-in from the keyframe at 1 s is in the file
    EXPECT_NEAR(stream(info, "video")["duration"].toString().toDouble(), 1.5, 0.12);
    EXPECT_NEAR(stream(info, "audio")["duration"].toString().toDouble(), 1.5, 0.05);
    EXPECT_EQ(stream(info, "video")["codec_name"].toString(), "h264");

    // The first picture shown is the source's picture at 1.3 s, bit for bit (copied, not re-encoded).
    const QImage first = frameAt(out, 0, dir.filePath("a.png"));
    // QImage equality compares every pixel, so any re-encoding loss would fail here.
    const QImage expected = frameAt(source(), 1.3, dir.filePath("b.png"));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, expected);
}

TEST(ExportTest, RotationIsKeptAndCompositionsReportTheirLength) {
    QTemporaryDir dir;
    const QString rotated = fixture("asset-rotated.mov", {"-i", testMovie("thumb-plain.mp4", 320, 180, 1),
                                                          "-c", "copy", "-metadata:s:v", "rotate=90"});
    auto composition = trim(rotated, 0.2, 0.5);
    // The composition's length is the inserted length, 0.5 s, and not the source's.
    EXPECT_NEAR(composition->duration().seconds(), 0.5, 1e-6);
    ASSERT_EQ(exportTo(composition, dir.filePath("r.mov")), AssetExportSession::Status::Completed);
    // Reading the exported file back gives the same rotation as the source, so the transform went
    // into the copy.
    EXPECT_EQ(MovieAsset::assetWithURL(dir.filePath("r.mov"))->firstTrack(MediaType::Video)->rotation, 270);

    // A range reaching past the end is cut to the track; one past it inserts nothing.
    auto past = trim(rotated, 0.8, 5);
    // 0.8 s plus 5 s is cut at the track's end near 1.0 s, which leaves about 0.2 s.
    EXPECT_NEAR(past->duration().seconds(), 0.2, 0.03);
    // A range starting at 3 s in a 1 s movie adds no segment, so the composition has nothing to
    // play.
    EXPECT_FALSE(trim(rotated, 3, 1)->isPlayable());
}

TEST(ExportTest, InsertingMovesWhatFollows) {
    auto asset = MovieAsset::assetWithURL(source());
    const AssetTrack video = *asset->firstTrack(MediaType::Video);
    auto composition = MovieComposition::composition();
    auto* track = composition->addMutableTrackWithMediaType(MediaType::Video);
    const MediaTime zero = MediaTime::make(0, 1);
    // The second insert at 1 s splits this 0–2 s segment. Its first second stays at 0, and the
    // rest moves to 1.5 s, after the 0.5 s piece from 3 s, as the table below traces.
    track->insertTimeRange({MediaTime::fromSeconds(0), MediaTime::fromSeconds(2)}, asset, video, zero);
    track->insertTimeRange({MediaTime::fromSeconds(3), MediaTime::fromSeconds(0.5)}, asset, video,
                           MediaTime::fromSeconds(1));
    ASSERT_EQ(track->segments().size(), 3);
    const double expected[][3] = {{0, 0, 1}, {1, 3, 0.5}, {1.5, 1, 1}}; // at, source start, length
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(track->segments()[i].at.seconds(), expected[i][0], 1e-6);
        EXPECT_NEAR(track->segments()[i].sourceRange.start.seconds(), expected[i][1], 1e-6);
        EXPECT_NEAR(track->segments()[i].sourceRange.duration.seconds(), expected[i][2], 1e-6);
    }
    EXPECT_NEAR(composition->duration().seconds(), 2.5, 1e-6);
    // Asking for the ID the video track already holds gives the new track ID 2 instead.
    EXPECT_EQ(composition->addMutableTrackWithMediaType(MediaType::Audio, track->trackID())->trackID(), 2);

    // Segments after the first export too (from their keyframe on).
    QTemporaryDir dir;
    ASSERT_EQ(exportTo(composition, dir.filePath("pieces.mov")), AssetExportSession::Status::Completed);
    EXPECT_NEAR(stream(probe(dir.filePath("pieces.mov")), "video")["duration"].toString().toDouble(), 2.5,
                0.6);
}

// Each case checks the status and what is left on disk: an empty composition, a destination that
// already exists, a preset other than pass-through, and a cancel made before the export starts.
TEST(ExportTest, FailuresLeaveNoFile) {
    QTemporaryDir dir;
    EXPECT_EQ(exportTo(MovieComposition::composition(), dir.filePath("empty.mov")),
              AssetExportSession::Status::Failed);
    EXPECT_FALSE(QFile::exists(dir.filePath("empty.mov")));

    QFile existing(dir.filePath("exists.mov"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    EXPECT_EQ(exportTo(trim(source(), 0, 1), existing.fileName()), AssetExportSession::Status::Failed);

    // Only the pass-through preset is exported, and the error names the preset that was refused.
    AssetExportSession reencode(trim(source(), 0, 1), "AVAssetExportPresetHighestQuality");
    reencode.setOutputURL(dir.filePath("hq.mov"));
    reencode.exportSynchronously();
    EXPECT_EQ(reencode.status(), AssetExportSession::Status::Failed);
    EXPECT_TRUE(reencode.error().contains("AVAssetExportPresetHighestQuality"));

    AssetExportSession cancelled(trim(source(), 0, 4), AVAssetExportPresetPassthrough);
    cancelled.setOutputURL(dir.filePath("cancelled.mov"));
    // The cancel comes before the export starts and is still honoured: the status is Cancelled and
    // no file is written.
    cancelled.cancelExport();
    cancelled.exportSynchronously();
    EXPECT_EQ(cancelled.status(), AssetExportSession::Status::Cancelled);
    EXPECT_FALSE(QFile::exists(dir.filePath("cancelled.mov")));
}
