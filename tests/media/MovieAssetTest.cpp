// Reading movies: tracks, sizes with and without the pixel aspect ratio, rotation, duration, the
// background key loading, and files that are not movies.
#include "media/MovieAsset.h"

#include "platform/MainThread.h"
#include "tests/media/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>

using namespace mediatest;

TEST(MovieAssetTest, TracksSizesRotationAndDuration) {
    const QString plain = testMovie("asset-720p.mp4", 1280, 720, 1);
    const QString anamorphic =
        testMovie("asset-anamorphic.mp4", 320, 240, 0.5, 30, false, {"-vf", "setsar=4/3"});
    const QString rotated = fixture("asset-rotated.mov", {"-i", testMovie("thumb-plain.mp4", 320, 180, 1),
                                                          "-c", "copy", "-metadata:s:v", "rotate=90"});
    // A sound-only file has no video track, so both sizes in its row are empty.
    const QString sound = fixture("rw-sound.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    struct Case {
        QString path;
        int videoTracks, audioTracks;
        QSizeF natural, dimensions;
        int rotation;
        double seconds;
    } cases[] = {
        {plain, 1, 1, {1280, 720}, {1280, 720}, 0, 1.0},
        {anamorphic, 1, 0, {320, 240}, {320 * 4.0 / 3, 240}, 0, 0.5},
        {rotated, 1, 1, {320, 180}, {320, 180}, 270, 1.0}, // the tag stores a quarter turn counter-clockwise
        {sound, 0, 1, {}, {}, 0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto asset = MovieAsset::assetWithURL(c.path);
        EXPECT_TRUE(asset->isPlayable());
        EXPECT_FALSE(asset->hasProtectedContent());
        EXPECT_EQ(asset->tracksWithMediaType(MediaType::Video).size(), c.videoTracks);
        EXPECT_EQ(asset->tracksWithMediaType(MediaType::Audio).size(), c.audioTracks);
        // The 0.03 s tolerance allows for container and codec rounding.
        EXPECT_NEAR(asset->duration().seconds(), c.seconds, 0.03);
        EXPECT_EQ(trackDimensionsForAsset(*asset), c.dimensions);
        if (const auto video = asset->firstTrack(MediaType::Video)) {
            EXPECT_EQ(video->naturalSize, c.natural);
            // false leaves out the pixel aspect ratio, so even the anamorphic movie reports
            // 320x240 here.
            EXPECT_EQ(video->presentationDimensions(false), c.natural); // what the re-encoder reads
            EXPECT_EQ(video->rotation, c.rotation);
            // A quarter turn swaps the sides: the rotated 320x180 rectangle maps to 180x320.
            EXPECT_EQ(video->preferredTransform().mapRect(QRectF(QPointF(), c.natural)).size(),
                      c.rotation == 0 ? c.natural : c.natural.transposed());
            // Every video fixture here is made at testMovie's default 30 fps.
            EXPECT_NEAR(video->nominalFrameRate, 30.0, 0.01);
        }
    }
}

TEST(MovieAssetTest, KeysLoadOffTheMainThreadAndBadFilesFail) {
    QTemporaryDir dir;
    QFile empty(dir.filePath("empty.mov"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile text(dir.filePath("notes.mp4"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a movie\n");
    text.close();

    struct Case {
        QString path;
        KeyValueStatus status;
    } cases[] = {
        {testMovie("asset-720p.mp4", 1280, 720, 1), KeyValueStatus::Loaded},
        {empty.fileName(), KeyValueStatus::Failed},
        {text.fileName(), KeyValueStatus::Failed},
        {dir.filePath("missing.mov"), KeyValueStatus::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        auto asset = MovieAsset::assetWithURL(c.path);
        // Right after creation no key has been loaded, so the status is Unknown.
        EXPECT_EQ(asset->statusOfValueForKey("tracks"), KeyValueStatus::Unknown);
        // onMain starts true, so the check fails if the handler never runs its assignment.
        std::atomic<bool> done = false, onMain = true;
        asset->loadValuesAsynchronouslyForKeys({"playable", "hasProtectedContent", "tracks", "duration"},
                                               [&] {
                                                   onMain = MainThread::isMain();
                                                   done = true;
                                               });
        ASSERT_TRUE(kivotest::waitUntil([&] { return done.load(); }));
        EXPECT_FALSE(onMain);
        QString error;
        EXPECT_EQ(asset->statusOfValueForKey("duration", &error), c.status);
        // The error text is filled exactly when loading failed.
        EXPECT_EQ(error.isEmpty(), c.status == KeyValueStatus::Loaded);
        EXPECT_EQ(asset->isPlayable(), c.status == KeyValueStatus::Loaded);
        // A key the asset does not know fails for good and bad files alike.
        EXPECT_EQ(asset->statusOfValueForKey("colour"), KeyValueStatus::Failed);
    }
    // An empty URL gives no asset at all.
    EXPECT_EQ(MovieAsset::assetWithURL(""), nullptr);
}

TEST(MovieAssetTest, EncryptedSamplesAreProtectedContent) {
    // CENC encryption of an existing test movie, with a fixed key and key ID passed to ffmpeg.
    const QString encrypted = fixture(
        "asset-encrypted.mp4", {"-i", testMovie("rw-1s.mp4", 320, 240, 1), "-c", "copy", "-encryption_scheme",
                                "cenc-aes-ctr", "-encryption_key", "76a6c65c5ea762046bd749a2e632ccbb",
                                "-encryption_kid", "a7e61c373e219033c21091fa607bf3b8"});
    EXPECT_TRUE(MovieAsset::assetWithURL(encrypted)->hasProtectedContent());
    // The unencrypted source, reused from the cache, is not protected.
    EXPECT_FALSE(MovieAsset::assetWithURL(testMovie("rw-1s.mp4", 320, 240, 1))->hasProtectedContent());
}
