// The playback view's model, driven through a fake backend.
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "player/AVMovieViewController.h"
#include "tests/player/FakeMoviePlayer.h"
#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QVideoWidget>
#include <gtest/gtest.h>

namespace {

class AVMovieView : public ::testing::Test {
protected:
    AVMovieView() {
        // Each notification of this name is checked to come from this controller, and its
        // "command" entry is appended to commands. Tests compare that list with the button
        // commands they expect.
        center.addObserver(&observer, kAVMovieViewNotificaiton, [this](const Notification& note) {
            EXPECT_EQ(note.object.value<QObject*>(), &movie);
            commands << note.userInfo.value("command").toString();
        });
    }

    // Sets up a movie and returns the fake player behind it.
    FakeMoviePlayer& load() {
        // setup must ask the factory for a player, which sets fake. The fake is then in its
        // Loading status.
        movie.setFileURL(QUrl::fromLocalFile("/movies/12345_001.mp4"));
        movie.setup();
        // A null fake here means setup never asked the factory for a player.
        EXPECT_NE(fake, nullptr);
        return *fake;
    }
    FakeMoviePlayer& loadReady(bool withVideo = true) {
        FakeMoviePlayer& player = load();
        player.finishLoading(withVideo);
        return player;
    }
    // Visibility is judged relative to the controller's view, so it works without a shown
    // top-level window. A null widget counts as hidden, which covers layers and labels not yet
    // created.
    bool visible(QWidget* w) { return w && w->isVisibleTo(movie.view()); }
    // True only when all three buttons are enabled; any one disabled makes it false.
    bool transportEnabled() {
        return movie.playPauseButton()->isEnabled() && movie.fastForwardButton()->isEnabled() &&
               movie.rewindButton()->isEnabled();
    }

    kivotest::TempDefaults defaults;
    NotificationCenter center;
    QObject observer;
    QStringList commands;
    Services services{.defaults = defaults.defaults.get(), .center = &center};
    // Reassigned on each factory call, so after a second load it names the new player while older
    // references still name the old one.
    FakeMoviePlayer* fake = nullptr;
    // Members initialise in declaration order: services points into defaults and center, and movie
    // uses services, so this order must be kept.
    AVMovieViewController movie{services, [this] { return fake = new FakeMoviePlayer; }};
};

TEST_F(AVMovieView, LoadsAMovieWithVideo) {
    ASSERT_NE(movie.view(), nullptr);
    // Made before load so it also catches the durationChanged sent when loading finishes.
    QSignalSpy durations(&movie, &AVMovieViewController::durationChanged);
    FakeMoviePlayer& player = load();
    EXPECT_EQ(player.loaded, QUrl::fromLocalFile("/movies/12345_001.mp4"));
    EXPECT_EQ(movie.playerState(), "loading");
    EXPECT_TRUE(visible(movie.loadingSpinner()));
    EXPECT_FALSE(transportEnabled());
    EXPECT_EQ(movie.duration(), 0);

    // A 30-second movie, so the slider's maximum becomes 30 × 10 = 300.
    player.finishLoading(true, 30);
    EXPECT_EQ(movie.playerState(), "ready");
    EXPECT_TRUE(transportEnabled());
    EXPECT_EQ(movie.duration(), 30);
    ASSERT_FALSE(durations.isEmpty());
    EXPECT_EQ(durations.last().at(0).toDouble(), 30);
    EXPECT_EQ(movie.timeSlider()->maximum(), 300); // tenths of a second
    // The video surface waits for its first picture under the spinner.
    ASSERT_NE(movie.playerLayer(), nullptr);
    // The fake records the widget given to setVideoOutput, so this checks that the controller
    // handed its own layer to the backend.
    EXPECT_EQ(player.videoOutput, movie.playerLayer());
    EXPECT_FALSE(visible(movie.playerLayer()));
    EXPECT_TRUE(visible(movie.loadingSpinner()));

    player.showFirstFrame();
    EXPECT_TRUE(visible(movie.playerLayer()));
    EXPECT_FALSE(visible(movie.loadingSpinner()));
    EXPECT_FALSE(visible(movie.unplayableLabel()));
    EXPECT_FALSE(visible(movie.noVideoLabel()));

    // The buttons are wired to the actions.
    movie.fastForwardButton()->click();
    // From rest, fast forward gives 2.0, and the play/pause click after it drops to 1.0 instead of
    // pausing.
    EXPECT_EQ(movie.rate(), 2.0);
    movie.playPauseButton()->click();
    EXPECT_EQ(movie.rate(), 1.0);
}

TEST_F(AVMovieView, BrokenAndSoundOnlyMoviesShowTheirLabels) {
    // Builds the view first so label visibility can be read in every case.
    movie.view();
    // A broken file fails while loading; a truncated one may fail once it plays.
    const struct {
        const char* name;
        std::function<void(FakeMoviePlayer&)> happen;
        const char* state;
        bool unplayable, noVideo, enabled;
    } cases[] = {
        {"fails to load", [](FakeMoviePlayer& p) { p.failLoading(); }, "unplayable", true, false, false},
        {"fails while playing",
         [this](FakeMoviePlayer& p) {
             p.finishLoading();
             p.showFirstFrame();
             movie.playPauseToggle();
             p.failLoading();
         },
         "unplayable", true, false, false},
        {"sound only", [](FakeMoviePlayer& p) { p.finishLoading(false); }, "novideo", false, true, true},
    };
    // The same controller is reused for all cases, so close must clear each case's label before
    // the next one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.happen(load());
        EXPECT_EQ(movie.playerState(), c.state);
        EXPECT_EQ(visible(movie.unplayableLabel()), c.unplayable);
        EXPECT_EQ(visible(movie.noVideoLabel()), c.noVideo);
        EXPECT_FALSE(visible(movie.loadingSpinner()));
        EXPECT_FALSE(visible(movie.playerLayer()));
        EXPECT_EQ(transportEnabled(), c.enabled);
        // Only the failure cases expect a reset; the sound-only case keeps its 30-second duration.
        if (c.unplayable) {
            EXPECT_EQ(movie.rate(), 0);
            EXPECT_EQ(movie.duration(), 0);
        }
        movie.close();
        // The next movie starts clean.
        EXPECT_EQ(movie.playerState(), "none");
        EXPECT_FALSE(visible(movie.unplayableLabel()));
        EXPECT_FALSE(visible(movie.noVideoLabel()));
    }
}

TEST_F(AVMovieView, TransportRates) {
    using Action = void (AVMovieViewController::*)(QObject*);
    const Action toggle = &AVMovieViewController::playPauseToggle,
                 forward = &AVMovieViewController::fastForward, back = &AVMovieViewController::rewind;
    const struct {
        const char* name;
        QList<Action> actions;
        QList<double> rates;
    } cases[] = {
        {"play then pause", {toggle, toggle}, {1.0, 0}},
        {"fast forward from rest", {forward, forward, forward}, {2.0, 4.0, 6.0}},
        {"fast forward while playing", {toggle, forward}, {1.0, 2.0}},
        {"rewind from fast forward", {forward, forward, back}, {2.0, 4.0, -2.0}},
        {"rewind faster", {back, back, back}, {-2.0, -4.0, -6.0}},
        {"fast forward from rewind", {back, back, forward}, {-2.0, -4.0, 2.0}},
        {"toggle from fast forward plays", {forward, toggle}, {2.0, 1.0}},
        {"toggle from rewind plays", {back, toggle}, {-2.0, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeMoviePlayer& player = loadReady();
        QSignalSpy spy(&movie, &AVMovieViewController::rateChanged);
        commands.clear();
        QStringList expected;
        for (int i = 0; i < c.actions.size(); ++i) {
            (movie.*c.actions[i])(nullptr);
            EXPECT_EQ(movie.rate(), c.rates[i]);
            EXPECT_EQ(player.playRate, c.rates[i]);
            // SetAsPauseButton is expected only at exactly 1.0; every other rate, including 2.0
            // and -2.0, shows the play button.
            expected << (c.rates[i] == 1.0 ? "SetAsPauseButton" : "SetAsPlayButton");
        }
        // Exactly one rateChanged per action, so no action may change the rate silently or signal
        // twice.
        EXPECT_EQ(spy.count(), c.actions.size());
        EXPECT_EQ(commands, expected);
        // Paused only at rate 0; any nonzero rate, forward or backward, reads as playing.
        EXPECT_EQ(movie.playerState(), c.rates.last() == 0 ? "paused" : "playing");
        // Closed between cases, so the next loadReady starts with a new fake at rate 0.
        movie.close();
    }
}

TEST_F(AVMovieView, PlayAtTheEndStartsOverAndTheEndLoops) {
    FakeMoviePlayer& player = loadReady();
    // Standing at the end (looping normally prevents it): play starts from 0.
    player.at = player.length;
    movie.playPauseToggle();
    EXPECT_EQ(player.seeks, QList<double>{0});
    EXPECT_EQ(movie.rate(), 1.0);
    // Playing in the middle: a pause does not move.
    player.at = 10;
    // At 10 of 30 seconds, playing and pausing must not seek; seeks still holds only the earlier
    // 0.
    movie.playPauseToggle();
    movie.playPauseToggle();
    EXPECT_EQ(player.seeks, QList<double>{0});

    // Running off the end, even fast, goes on from the start at normal speed.
    movie.fastForward();
    commands.clear();
    // runOffEnd sets the fake's rate to 0 first. The controller must seek to 0 and set 1.0 itself,
    // even though the rate before was 2.0.
    player.runOffEnd();
    EXPECT_EQ(player.seeks.last(), 0);
    EXPECT_EQ(movie.rate(), 1.0);
    EXPECT_EQ(player.playRate, 1.0);
    EXPECT_EQ(commands, QStringList{"SetAsPauseButton"});

    // Rewinding into the start stops there.
    movie.rewind();
    // Rewind from 1.0 gives -2.0, and reaching the start stops playback instead of wrapping to the
    // end.
    player.runOffStart();
    EXPECT_EQ(movie.rate(), 0);
    EXPECT_EQ(movie.playerState(), "paused");
}

// A still picture shown as a movie ends at once: started over, it would end again without end.
TEST_F(AVMovieView, AStillPictureIsNotPlayedInALoop) {
    FakeMoviePlayer& player = load();
    // A 0.04-second movie: reaching its end must pause with the play button shown, and must not
    // seek back to 0.
    player.finishLoading(true, 0.04);
    movie.playPauseToggle();
    commands.clear();
    player.runOffEnd();
    EXPECT_TRUE(player.seeks.isEmpty());
    EXPECT_EQ(movie.rate(), 0);
    EXPECT_EQ(movie.playerState(), "paused");
    EXPECT_EQ(commands, QStringList{"SetAsPlayButton"});
}

TEST_F(AVMovieView, CurrentTimeSeeksToWholeSeconds) {
    FakeMoviePlayer& player = loadReady();
    // 12.5 rounds up to 13, 0.2 rounds down to 0, and -3 clamps to 0.
    const std::pair<double, double> cases[] = {{12.6, 13}, {12.4, 12}, {12.5, 13}, {0.2, 0}, {-3, 0}};
    for (const auto& [asked, sought] : cases) {
        movie.setCurrentTime(asked);
        EXPECT_EQ(player.seeks.last(), sought) << asked;
    }
    player.seeks.clear();
    // NaN is ignored entirely, so no seek is recorded.
    movie.setCurrentTime(std::nan(""));
    EXPECT_TRUE(player.seeks.isEmpty());
    player.at = 7.25;
    // currentTime reads the player's position unrounded; only seeks are rounded.
    EXPECT_EQ(movie.currentTime(), 7.25);

    // The slider is bound to currentTime.
    movie.timeSlider()->setSliderPosition(126);
    movie.timeSlider()->triggerAction(QAbstractSlider::SliderMove);
    EXPECT_EQ(player.seeks.last(), 13);
}

TEST_F(AVMovieView, PlayMovieNotificationTogglesWhateverSentIt) {
    loadReady();
    // The post toggles playback whatever object sent it, even one unrelated to this controller;
    // the second post, with no object, pauses.
    center.post(kPlayMovieNotification, QVariant::fromValue<QObject*>(&observer));
    EXPECT_EQ(movie.rate(), 1.0);
    center.post(kPlayMovieNotification);
    EXPECT_EQ(movie.rate(), 0);
    // Without a movie there is nothing to toggle.
    movie.close();
    center.post(kPlayMovieNotification);
    EXPECT_EQ(movie.rate(), 0);
    EXPECT_EQ(movie.playerState(), "none");
}

TEST_F(AVMovieView, KioskStartsPlayingAsSoonAsReady) {
    // Set before load, because the preference is acted on when setup starts loading.
    defaults->setBool(true, sPrefRunSalesWindowInKioskMode);
    FakeMoviePlayer& player = load();
    // Asked for before the movie is ready; the backend applies it once it is.
    EXPECT_EQ(player.playRate, 1.0);
    EXPECT_EQ(movie.playerState(), "loading");
    player.finishLoading();
    EXPECT_EQ(movie.playerState(), "playing");
    EXPECT_EQ(commands, QStringList{"SetAsPauseButton"});
}

TEST_F(AVMovieView, CloseStopsAndLetsGoOfThePlayer) {
    // Made before load so it records the whole state sequence, from loading to none.
    QSignalSpy states(&movie, &AVMovieViewController::playerStateChanged);
    FakeMoviePlayer& player = loadReady();
    player.showFirstFrame();
    movie.playPauseToggle();
    QPointer<MoviePlayer> first = &player;
    QPointer<QVideoWidget> layer = movie.playerLayer();
    movie.close();
    EXPECT_EQ(player.playRate, 0);
    EXPECT_EQ(player.videoOutput, nullptr);
    EXPECT_EQ(commands.last(), "SetAsPlayButton");
    EXPECT_EQ(movie.player(), nullptr);
    // The layer is already destroyed at close. The player is only scheduled for deletion, so first
    // turns null only after deferred deletes run below.
    EXPECT_TRUE(layer.isNull());
    EXPECT_FALSE(transportEnabled());
    QList<QString> seen;
    for (const auto& args : states)
        seen << args.at(0).toString();
    EXPECT_EQ(seen, (QList<QString>{"loading", "ready", "playing", "paused", "none"}));

    // The next movie gets a new player; the volume stays as the user set it.
    movie.setVolume(0.25f);
    FakeMoviePlayer& second = loadReady();
    EXPECT_NE(&second, first.data());
    EXPECT_EQ(second.level, 0.25f);
    EXPECT_EQ(movie.volume(), 0.25f);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
}

TEST_F(AVMovieView, SetupWithoutAMovieDoesNothing) {
    // With an empty URL, setup does not call the factory, and the transport actions that follow
    // leave the rate at 0.
    movie.setFileURL(QUrl());
    movie.setup();
    EXPECT_EQ(movie.player(), nullptr);
    EXPECT_EQ(movie.playerState(), "none");
    movie.playPauseToggle();
    movie.fastForward();
    EXPECT_EQ(movie.rate(), 0);
}

} // namespace
