// Still pictures and thumbnails: size, the centred play symbol, rotation, where the file lands,
// and movies that give no picture.
#include "media/MovieThumbnail.h"
#include "media/StillImageGenerator.h"

#include "platform/Bundle.h"
#include "platform/MainThread.h"
#include "tests/media/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

using namespace mediatest;

namespace {

// A bundle holding just the play symbol.
class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(bundle.filePath("share/images"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KIVO_SOURCE_DIR "/resources/images/PlayButton.png"),
                                bundle.filePath("share/images/PlayButton.png")));
        Bundle::setBundlePath(bundle.path());
        button.load(bundle.filePath("share/images/PlayButton.png"));
        ASSERT_FALSE(button.isNull());
    }
    void TearDown() override { Bundle::setBundlePath({}); }

    QTemporaryDir bundle;
    QTemporaryDir out;
    QImage button;
};

// Mean difference of the colour channels over a rectangle.
double difference(const QImage& a, const QImage& b, const QRect& r) {
    double sum = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * r.width() * r.height());
}

} // namespace

TEST_F(ThumbnailTest, A1280x720MovieGivesA1280x720PictureWithThePlaySymbolCentred) {
    const QString movie = testMovie("thumb-720p.mp4", 1280, 720, 1);
    const QString path = MovieThumbnail::createMovieThumbnail(movie);
    EXPECT_EQ(path, movie + ".jpg");
    const QImage thumb(path);
    ASSERT_EQ(thumb.size(), QSize(1280, 720));

    const QImage frame = frameAt(movie, 0.5, out.filePath("reference.png"));
    const QRect symbol((1280 - button.width()) / 2, (720 - button.height()) / 2, button.width(),
                       button.height());
    const QImage expected = MovieThumbnail::composeThumbnail(frame, button);
    EXPECT_LT(difference(thumb, expected, symbol), 6.0);             // the symbol sits exactly there
    EXPECT_LT(difference(thumb, frame, QRect(0, 0, 300, 200)), 6.0); // the frame at 0.5 s around it
    EXPECT_GT(qGray(thumb.pixel(symbol.center())), 230);             // the white triangle in the middle
    QFile::remove(path);
}

TEST_F(ThumbnailTest, ARotatedMovieGivesAnUprightPicture) {
    const QString plain = testMovie("thumb-plain.mp4", 320, 180, 1);
    const QString rotated =
        fixture("thumb-rotated.mov", {"-i", plain, "-c", "copy", "-metadata:s:v", "rotate=90"});
    const QString dest = out.filePath("rotated.mov");
    const QImage thumb(MovieThumbnail::createMovieThumbnail(rotated, dest));
    ASSERT_EQ(thumb.size(), QSize(180, 320));
    const QImage upright = frameAt(rotated, 0.5, out.filePath("reference.png"));
    ASSERT_EQ(upright.size(), QSize(180, 320));
    EXPECT_LT(difference(thumb, upright, QRect(0, 0, 180, 80)), 8.0);
    EXPECT_LT(difference(thumb, upright, QRect(0, 240, 180, 80)), 8.0);
}

TEST_F(ThumbnailTest, ThePictureLandsBesideTheDestinationItem) {
    const QString movie = testMovie("thumb-plain.mp4", 320, 180, 1);
    const QString dest = out.filePath("55_001.mp4");
    EXPECT_EQ(MovieThumbnail::createMovieThumbnail(movie, dest), dest + ".jpg");
    EXPECT_TRUE(QFile::exists(dest + ".jpg"));
    EXPECT_FALSE(QFile::exists(movie + ".jpg"));
    // A second run replaces the picture.
    EXPECT_EQ(MovieThumbnail::createMovieThumbnail(movie, dest), dest + ".jpg");
    EXPECT_EQ(QImage(dest + ".jpg").size(), QSize(320, 180));
}

TEST_F(ThumbnailTest, AShortMovieGivesItsNearestFrameAndABadOneNoFile) {
    const QString shortMovie = testMovie("thumb-short.mp4", 320, 180, 0.2, 30, false);
    StillImageGenerator generator(MovieAsset::assetWithURL(shortMovie));
    MediaTime actual;
    const QImage last = generator.copyCGImageAtTime(MediaTime::make(1, 2), &actual, nullptr);
    ASSERT_FALSE(last.isNull());
    EXPECT_NEAR(actual.seconds(), 5.0 / 30, 1e-3); // the sixth and last frame
    EXPECT_TRUE(QImage(MovieThumbnail::createMovieThumbnail(shortMovie, out.filePath("short.mp4"))).size() ==
                QSize(320, 180));

    QFile junk(out.filePath("junk.mp4"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    const QString sound = fixture("thumb-sound.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    for (const QString& bad : {junk.fileName(), sound, out.filePath("missing.mp4")}) {
        kivotest::LogCapture log;
        const QString dest = out.filePath("bad.mp4");
        EXPECT_EQ(MovieThumbnail::createMovieThumbnail(bad, dest), dest + ".jpg");
        EXPECT_FALSE(QFile::exists(dest + ".jpg"));
        EXPECT_TRUE(log.contains("copyCGImageAtTime returned error = "));
    }
}

TEST_F(ThumbnailTest, WithoutThePlayButtonTheFrameStaysPlain) {
    QFile::remove(bundle.filePath("share/images/PlayButton.png"));
    const QString movie = testMovie("thumb-plain.mp4", 320, 180, 1);
    const QImage thumb(MovieThumbnail::createMovieThumbnail(movie, out.filePath("plain.mp4")));
    ASSERT_EQ(thumb.size(), QSize(320, 180));
    EXPECT_LT(difference(thumb, frameAt(movie, 0.5, out.filePath("reference.png")), thumb.rect()), 6.0);
}

TEST_F(ThumbnailTest, PicturesForSeveralTimesArriveOffTheMainThread) {
    StillImageGenerator generator(MovieAsset::assetWithURL(testMovie("thumb-plain.mp4", 320, 180, 1)));
    std::mutex lock;
    QList<double> actual;
    std::atomic<bool> onMain = false;
    generator.generateCGImagesAsynchronouslyForTimes(
        {MediaTime::make(0, 1), MediaTime::make(1, 2)},
        [&](MediaTime, const QImage& image, MediaTime at, const QString& error) {
            std::lock_guard guard(lock);
            onMain = onMain || MainThread::isMain();
            actual << (image.size() == QSize(320, 180) && error.isEmpty() ? at.seconds() : -1);
        });
    ASSERT_TRUE(kivotest::waitUntil([&] {
        std::lock_guard guard(lock);
        return actual.size() == 2;
    }));
    EXPECT_FALSE(onMain);
    EXPECT_NEAR(actual[0], 0.0, 1e-3);
    EXPECT_NEAR(actual[1], 0.5, 1e-3);
}
