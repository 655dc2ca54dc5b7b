// Joining movies end to end: size, length and order; packet copy when the formats agree; missing
// arguments and unreadable parts.
#include "media/MovieJoiner.h"

#include "tests/media/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mediatest;

namespace {

// Packet sizes of the first video stream as text lines, one per packet, so two movies' packets can
// be compared in order.
QList<QByteArray> packetSizes(const QString& movie) {
    return kivotest::run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=size",
                                     "-of", "csv=p=0", movie})
        .trimmed()
        .split('\n');
}

// Reads the stream's duration string from the probe JSON. A missing field gives 0.
double duration(const QString& movie, const char* type) {
    return stream(probe(movie), type)["duration"].toString().toDouble();
}

} // namespace

TEST(JoinTest, DifferentSizesGiveTheLargestSizeAndTheSummedLength) {
    QTemporaryDir dir;
    const QString small = testMovie("join-640x480.mp4", 640, 480, 1);
    const QString large = testMovie("join-1280x720.mp4", 1280, 720, 1);
    const QString dest = dir.filePath("joined.mov");
    auto joined = MovieJoiner::appendMovies({small, large}, dest);
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->path(), dest);
    // The joined movie takes the larger of the two sizes.
    EXPECT_EQ(trackDimensionsForAsset(*joined), QSizeF(1280, 720));
    EXPECT_NEAR(joined->duration().seconds(), 2.0, 0.05);
    EXPECT_NEAR(duration(dest, "video"), 2.0, 0.05);
    EXPECT_NEAR(duration(dest, "audio"), 2.0, 0.1);
    // 2 s at 30 fps is 60 pictures.
    EXPECT_EQ(videoFrameTimes(dest).size(), 60);
    // The 4:3 part keeps its shape inside the wide picture: black at the sides.
    const QImage first = frameAt(dest, 0, dir.filePath("first.png"));
    ASSERT_EQ(first.size(), QSize(1280, 720));
    // 640x480 scaled to 720 rows is 960 wide, which leaves 160-pixel bars on each side of 1280.
    // Columns 20 and 1260 on the middle row fall inside them.
    EXPECT_LT(qGray(first.pixel(20, 360)), 30);
    EXPECT_LT(qGray(first.pixel(1260, 360)), 30);
}

TEST(JoinTest, MoviesOfOneFormatAreCopiedInListOrder) {
    QTemporaryDir dir;
    const QString a = testMovie("join-a.mp4", 320, 240, 1);
    // The negate filter makes b's pictures differ from a's, so the order of the parts can be seen.
    const QString b = testMovie("join-b.mp4", 320, 240, 1, 30, true, {"-vf", "negate"});
    const QString dest = dir.filePath("copied.mov");
    ASSERT_TRUE(MovieJoiner::appendMovies({b, a}, dest));
    EXPECT_NEAR(duration(dest, "video"), 2.0, 0.05);
    const QList<QByteArray> sizes = packetSizes(dest);
    // QList + joins b's sizes and then a's, matching the order of the argument list.
    EXPECT_EQ(sizes, packetSizes(b) + packetSizes(a)); // the very packets, in list order
    // b lasts 1 s, so the picture at 1.0 s is a's first one.
    EXPECT_EQ(frameAt(dest, 1.0, dir.filePath("x.png")), frameAt(a, 0, dir.filePath("y.png")));
}

TEST(JoinTest, MissingArgumentsAndUnreadablePartsWriteNothing) {
    QTemporaryDir dir;
    const QString a = testMovie("join-a.mp4", 320, 240, 1);
    EXPECT_EQ(MovieJoiner::appendMovies({}, dir.filePath("x.mov")), nullptr);
    EXPECT_EQ(MovieJoiner::appendMovies({a}, ""), nullptr);

    QFile junk(dir.filePath("junk.mov"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 1000 copies of one byte, which no demuxer reads as a movie.
    junk.write(QByteArray(1000, '\x07'));
    junk.close();
    kivotest::LogCapture log;
    const QString dest = dir.filePath("broken.mov");
    auto result = MovieJoiner::appendMovies({a, junk.fileName()}, dest);
    ASSERT_TRUE(result); // the movie object comes back even when writing failed
    EXPECT_FALSE(QFile::exists(dest));
    // The log names only the destination's file name.
    EXPECT_TRUE(log.contains("appendMovies could not write broken.mov"));
    // Hidden files are counted too, so a dot-named temporary left behind would show up. Only
    // junk.mov should remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no half-written file left
}
