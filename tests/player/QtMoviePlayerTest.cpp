// The playback view on the real backend, with generated clips, offscreen and without an audio device.
#include "player/AVMovieViewController.h"
#include "player/MoviePlayer.h"
#include "tests/media/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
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
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.currentTime() > 0.3; }));

    // Backwards by stepping seeks, towards the start, where it stops.
    movie.rewind();
    const double from = movie.currentTime();
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.currentTime() < from - 0.2; }));
    EXPECT_TRUE(kivotest::waitUntil([&] { return movie.rate() == 0; }));
    EXPECT_EQ(movie.currentTime(), 0);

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
    setUp(mediatest::fixture("player-sound.m4a", {"-f", "lavfi", "-i", "sine=duration=2", "-c:a", "aac"}));
    ASSERT_TRUE(reaches("novideo"));
    EXPECT_TRUE(movie.noVideoLabel()->isVisible());
    EXPECT_EQ(movie.playerLayer(), nullptr);
    movie.playPauseToggle();
    EXPECT_EQ(movie.rate(), 1.0);
}

TEST_F(RealPlayback, BrokenFilesShowTheUnplayableLabel) {
    QTemporaryDir dir;
    QFile clip(goodClip());
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray bytes = clip.readAll();
    const std::pair<const char*, QByteArray> cases[] = {
        {"truncated.mp4", bytes.left(bytes.size() / 2)},
        {"notes.mp4", "not a movie at all\n"},
        {"empty.mov", ""},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();
        setUp(path);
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

} // namespace
