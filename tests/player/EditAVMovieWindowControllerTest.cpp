/*
 * Drives the trim editor window on a real generated four-second movie. A fixture loads the movie
 * and moves the in and out sliders as a user would. Each test ends the sheet with cropAndSave or
 * cancel and reads the result code from sheetDidEnd. Alerts go through a scripted presenter that
 * records each alert shown and answers from a queue, so tests check both whether the user was
 * asked and what was answered. HOME points at a temporary directory, so the trimmed movie is
 * written there. Loading and exporting run asynchronously, so every step that waits on the media
 * backend polls with waitUntil under a timeout.
 */
#include "player/EditAVMovieWindowController.h"
#include "media/MovieComposition.h"
#include "platform/AlertPresenter.h"
#include "tests/media/MediaFixtures.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <gtest/gtest.h>

using kivotest::waitUntil;

namespace {

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the editor exists, so every media object it creates uses the FFmpeg backend.
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        movie = mediatest::testMovie("editor-160x120-4s.mov", 160, 120, 4.0);
        // Only the alert presenter is given; the other services are null, so the editor must not
        // need them here.
        editor = std::make_unique<EditAVMovieWindowController>("EditStationAVWindow",
                                                               Services{nullptr, nullptr, nullptr, &alerts});
        editor->setHandleAsSheet(true);
        // Shown as a sheet with no parent window; the close test later relies on it being visible.
        editor->beginSheetOnWindow(nullptr);
    }
    void TearDown() override { editor.reset(); }
    void load(const QVariant& ref) {
        QSignalSpy ready(editor.get(), &EditAVMovieWindowController::movieReady);
        editor->setMovieRef(ref);
        // Duration stays 0 until the asset has loaded, so a positive duration is the sign the
        // movie is ready; the wait is up to 15 seconds.
        ASSERT_TRUE(waitUntil([&] { return editor->duration() > 0; }, 15000));
    }
    // Moves a slider as a person would, to a time in seconds.
    void move(const char* name, double seconds) {
        auto* slider = editor->outlet<QSlider>(name);
        // Sliders count hundredths of a second, so 1.0 s becomes 100. setValue does not emit
        // sliderMoved, which is what a drag sends, so it is emitted by hand.
        slider->setValue(int(seconds * 100));
        Q_EMIT slider->sliderMoved(slider->value());
    }
    QString text(const char* name) { return editor->outlet<QLabel>(name)->text(); }
    int endAfter(const std::function<void()>& action) {
        QSignalSpy ended(editor.get(), &EditAVMovieWindowController::sheetDidEnd);
        action();
        // Returns the code of the first sheetDidEnd, or 0 if none came within 15 seconds; 0 is
        // never one of the result codes checked.
        return waitUntil([&] { return !ended.isEmpty(); }, 15000) ? ended[0][0].toInt() : 0;
    }

    QTemporaryDir home;
    // HOME is redirected into the temporary directory, so getTrimmedMoviePath lands inside
    // home.path(), as the trim test checks.
    kivotest::ScopedEnv homeEnv{"HOME", home.path()};
    QString movie;
    ScriptedAlertPresenter alerts;
    std::unique_ptr<EditAVMovieWindowController> editor;
};

TEST_F(EditorTest, UntouchedSlidersChooseTheOriginalWithoutAsking) {
    load(movie);
    EXPECT_NEAR(editor->duration(), 4.0, 0.1);
    EXPECT_EQ(text("tSlideInValue"), "0.00");
    EXPECT_EQ(text("tSelectionLength"), text("tSlideOutValue"));
    // Untouched sliders leave in at 0 and out at the full length, so saving picks the original
    // without any alert.
    EXPECT_EQ(endAfter([&] { editor->cropAndSave(); }), EditAVMovieWindowController::kOriginalChosen);
    EXPECT_TRUE(alerts.shown.empty());

    // The close box is refused; only the owner closes the window.
    QCloseEvent close;
    QCoreApplication::sendEvent(editor->window(), &close);
    EXPECT_TRUE(editor->window()->isVisible());
    editor->orderOut();
    EXPECT_FALSE(editor->window()->isVisible());
}

TEST_F(EditorTest, ChangedSlidersAskAndTrimAndPurchaseWritesTheSelection) {
    load(QUrl::fromLocalFile(movie));
    move("mSlideIn", 1.0);
    move("mSlideOut", 3.5);
    EXPECT_EQ(text("tSelectionLength"), "2.50");
    alerts.queueAnswer(AlertOtherReturn); // "Trim and Purchase"
    // The answer queued above picks trimming, so the 1.0 to 3.5 selection is written as a
    // 2.5-second movie.
    EXPECT_EQ(endAfter([&] { editor->cropAndSave(); }), EditAVMovieWindowController::kTrimmedMovieWritten);
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0].messageText, "You Changed the Sliders?");
    const QString trimmed = EditAVMovieWindowController::getTrimmedMoviePath();
    EXPECT_TRUE(trimmed.startsWith(home.path()));
    EXPECT_NEAR(kivotest::durationOf(trimmed), 2.5, 0.1);

    // A movieRef that is neither a path nor a URL changes nothing; a new movie drops the old trim.
    editor->setMovieRef(42);
    EXPECT_TRUE(QFileInfo::exists(trimmed));
    editor->setMovieRef(movie);
    EXPECT_FALSE(QFileInfo::exists(trimmed));
}

TEST_F(EditorTest, SavingAShownTrimExportsAtOnceAndEmptySelectionsStayEmpty) {
    load(movie);
    // With in after out, the selection is not swapped; its length clamps to 0 and the trimmed
    // composition is empty.
    move("mSlideIn", 3.0);
    move("mSlideOut", 2.0);
    EXPECT_EQ(text("tSelectionLength"), "0.00");
    editor->trim();
    ASSERT_TRUE(editor->isShowingTrim());
    EXPECT_EQ(editor->composition()->duration().value, 0);

    editor->setMovieRef(movie);
    // Loading the same movie again drops the shown trim and waits for the fresh asset.
    ASSERT_TRUE(waitUntil([&] { return !editor->isShowingTrim() && editor->duration() > 0; }, 15000));
    move("mSlideIn", 0.5);
    move("mSlideOut", 2.0);
    editor->trim();
    EXPECT_NEAR(editor->duration(), 1.5, 0.01);
    // A trim is already shown, so saving exports it at once without asking; 0.5 to 2.0 gives 1.5
    // seconds.
    EXPECT_EQ(endAfter([&] { editor->cropAndSave(); }), EditAVMovieWindowController::kTrimmedMovieWritten);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_NEAR(kivotest::durationOf(EditAVMovieWindowController::getTrimmedMoviePath()), 1.5, 0.1);
}

TEST_F(EditorTest, PlaybackStopsExactlyAtTheOutPoint) {
    load(movie);
    move("mSlideOut", 1.0);
    move("mSlideIn", 0.5);
    editor->playSelection(); // at the out point: restarts at the in point
    ASSERT_TRUE(waitUntil([&] { return editor->isPlaying(); }, 5000));
    // Waits first for playback to start and then for it to stop. It must stop within a millisecond
    // of the 1.0 out point, not run on.
    ASSERT_TRUE(waitUntil([&] { return !editor->isPlaying(); }, 5000));
    EXPECT_TRUE(waitUntil([&] { return std::abs(editor->currentTime() - 1.0) < 0.001; }, 2000))
        << editor->currentTime();
}

TEST_F(EditorTest, AnUnreadableMovieKeepsNothingOfTheLastAndAFailedExportSaysSo) {
    load(movie);
    move("mSlideIn", 1.0);
    editor->trim();
    ASSERT_TRUE(editor->isShowingTrim());

    // Nothing of the movie before is left to play, trim or save in the unreadable one's name.
    const QString broken = home.filePath("broken.mov");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    file.close();
    QSignalSpy ready(editor.get(), &EditAVMovieWindowController::movieReady);
    editor->setMovieRef(broken);
    ASSERT_TRUE(waitUntil([&] { return !ready.isEmpty(); }, 15000));
    // movieReady carries false for the unreadable file, and the previous movie's trim, duration
    // and original length are all cleared.
    EXPECT_FALSE(ready[0][0].toBool());
    EXPECT_FALSE(editor->isShowingTrim());
    EXPECT_EQ(editor->duration(), 0);
    EXPECT_EQ(editor->originalAssetDuration(), 0);
    // With no readable asset, trim does nothing.
    editor->trim();
    EXPECT_FALSE(editor->isShowingTrim());

    // A trim that leaves nothing cannot be written: the user is told, and may still cancel.
    load(movie);
    move("mSlideIn", 3.0);
    move("mSlideOut", 2.0);
    editor->trim();
    QSignalSpy ended(editor.get(), &EditAVMovieWindowController::sheetDidEnd);
    // An empty selection (in 3, out 2) is exported. The failure shows an alert, leaves the sheet
    // open and hides the spinner, so cancel still works afterwards.
    editor->cropAndSave();
    ASSERT_TRUE(waitUntil([&] { return !alerts.shown.empty(); }, 15000));
    EXPECT_EQ(alerts.shown.back().messageText, "The trimmed movie could not be written.");
    EXPECT_TRUE(alerts.shown.back().informativeText.contains("nothing to export"));
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_FALSE(editor->outlet<QProgressBar>("loadingSpinner")->isVisible());
    EXPECT_EQ(endAfter([&] { editor->cancel(); }), EditAVMovieWindowController::kCancelled);
}

TEST_F(EditorTest, RemoteStepsMoveThePointsAsThePageKeysDo) {
    load(movie);
    // Each remote step moves a point by one second. One in step gives 1.0, two out steps give
    // duration minus 2, and the trim then leaves the original minus 3.
    StationActions& actions = editor->stationActions();
    EXPECT_TRUE(actions.trigger("stepInPointForward"));
    EXPECT_TRUE(actions.trigger("stepOutPointBack"));
    EXPECT_TRUE(actions.trigger("stepOutPointBack"));
    EXPECT_EQ(editor->setIn(), 1.0);
    EXPECT_NEAR(editor->setOut(), editor->duration() - 2.0, 0.01);
    EXPECT_EQ(text("tSlideInValue"), "1.00");
    EXPECT_EQ(actions.state().value("in").toDouble(), 1.0);
    EXPECT_TRUE(actions.trigger("trim"));
    EXPECT_NEAR(editor->duration(), editor->originalAssetDuration() - 3.0, 0.01);
    EXPECT_TRUE(actions.state().value("showingTrim").toBool());
}

} // namespace
