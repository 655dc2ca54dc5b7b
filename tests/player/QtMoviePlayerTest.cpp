// The playback view on the real backend, with generated clips, offscreen and without an audio device.
#include "player/AVMovieViewController.h"
#include "player/MoviePlayer.h"
#include "tests/media/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <gtest/gtest.h>

// The program plays through the FFmpeg backend; so do these tests.
QApplication* kivoTestCreateApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return new QApplication(argc, argv);
}

namespace {

QString goodClip() {
    return mediatest::testMovie("player-clip.mp4", 160, 120, 2.0, 25);
}

// The first part of a movie's bytes, as a copy cut short leaves it.
QString cutShort(const QString& movie, const QString& path) {
    QFile in(movie), out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    out.write(in.readAll().chopped(in.size() / 2));
    return path;
}

class RealPlayback : public ::testing::Test {
protected:
    RealPlayback() {
        movie.view()->resize(320, 240);
        movie.view()->show();
    }
    bool reaches(const QString& state, int timeoutMs = 10000) {
        return kivotest::waitUntil([&] { return movie.playerState() == state; }, timeoutMs);
    }
    void setUp(const QString& path) {
        movie.setFileURL(QUrl::fromLocalFile(path));
        movie.setup();
    }

    kivotest::TempDefaults defaults;
    Services services{.defaults = defaults.defaults.get()};
    AVMovieViewController movie{services};
};

TEST_F(RealPlayback, PlaysFastForwardsRewindsAndLoops) {
    setUp(goodClip());
    ASSERT_TRUE(reaches("ready"));
    EXPECT_NEAR(movie.duration(), 2.0, 0.1);
    // The first picture shows while paused.
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.playerLayer() && movie.playerLayer()->isVisible(); }));

    movie.playPauseToggle();
    EXPECT_EQ(movie.playerState(), "playing");
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.currentTime() > 1.0; }));

    // Backwards by stepping seeks: the pictures go back in time until the start, where it stops.
    QList<qint64> shown;
    QObject::connect(movie.playerLayer()->videoSink(), &QVideoSink::videoFrameChanged, movie.playerLayer(),
                     [&](const QVideoFrame& frame) {
                         if (movie.rate() < 0)
                             shown << frame.startTime();
                     });
    movie.rewind();
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.rate() == 0; }));
    EXPECT_EQ(movie.currentTime(), 0);
    ASSERT_GE(shown.size(), 2);
    EXPECT_GT(shown.first(), shown.last());

    // At 2.0 the end comes soon and playback goes on from the start at 1.0.
    movie.setCurrentTime(1);
    movie.fastForward();
    EXPECT_EQ(movie.rate(), 2.0);
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.rate() == 1.0; }));
    EXPECT_EQ(movie.playerState(), "playing");
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.currentTime() > 0.2 && movie.currentTime() < 1.5; }));

    movie.close();
    EXPECT_EQ(movie.playerState(), "none");
}

TEST_F(RealPlayback, SoundOnlyMoviePlaysWithTheNoVideoLabel) {
    setUp(mediatest::fixture("player-tone.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"}));
    ASSERT_TRUE(reaches("novideo"));
    EXPECT_TRUE(movie.noVideoLabel()->isVisible());
    EXPECT_EQ(movie.playerLayer(), nullptr);
    movie.playPauseToggle();
    EXPECT_EQ(movie.rate(), 1.0);
    // Without an audio device the position still runs, and loops.
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.currentTime() > 0.7; }));
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.currentTime() < 0.5; }));
    EXPECT_EQ(movie.rate(), 1.0);
}

TEST_F(RealPlayback, BrokenFilesShowTheUnplayableLabel) {
    QTemporaryDir dir;
    // Cut short, its index (written at the end) is gone.
    ASSERT_FALSE(cutShort(goodClip(), dir.filePath("truncated.mp4")).isEmpty());
    const std::pair<const char*, QByteArray> written[] = {{"notes.mp4", "not a movie at all\n"},
                                                          {"empty.mov", ""}};
    for (const auto& [name, content] : written) {
        QFile out(dir.filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    for (const char* name : {"truncated.mp4", "notes.mp4", "empty.mov"}) {
        SCOPED_TRACE(name);
        setUp(dir.filePath(name));
        ASSERT_TRUE(reaches("unplayable"));
        EXPECT_TRUE(movie.unplayableLabel()->isVisible());
        // Pressing play on it changes nothing and breaks nothing.
        movie.playPauseToggle();
        EXPECT_EQ(movie.rate(), 0);
        EXPECT_EQ(movie.playerState(), "unplayable");
    }
    // A good movie after the broken ones plays.
    setUp(goodClip());
    ASSERT_TRUE(reaches("ready"));
    EXPECT_FALSE(movie.unplayableLabel()->isVisible());
}

TEST_F(RealPlayback, MovieCutShortWithItsIndexFirstPlaysWhatThereIsAndLoops) {
    QTemporaryDir dir;
    const QString whole =
        mediatest::testMovie("player-faststart.mp4", 160, 120, 2.0, 25, true, {"-movflags", "+faststart"});
    setUp(cutShort(whole, dir.filePath("cut.mp4")));
    ASSERT_TRUE(reaches("ready"));
    movie.playPauseToggle();
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.currentTime() > 0.5; }));
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.currentTime() < 0.3; }));
    EXPECT_EQ(movie.playerState(), "playing");
}

} // namespace
