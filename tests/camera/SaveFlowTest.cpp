// The save flow on its own: finished recordings wait their turn for the save sheet.
#include "camera/CameraPrefKeys.h"
#include "camera/RecordingSaveFlow.h"
#include "platform/PrefKeys.h"
#include "platform/SheetController.h"
#include "platform/SheetEndCodes.h"
#include "storage/FolderPaths.h"
#include "tests/support/StationServices.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
// Fixture giving each test a fresh temporary root, a hidden window, the status lines collected in
// order, and a save flow built on the shared station services.
class SaveFlowTest : public ::testing::Test, protected kivotest::StationServices {
protected:
    void SetUp() override {
        // The defaults setters take the value first and the key second; auto-save is turned off,
        // so finished recordings go through the save sheet instead of being placed at once.
        defaults->setString(root.filePath("originals"), sPrefOriginalVideosFolder);
        defaults->setBool(false, sPrefAutoSaveWithoutPrompting);
        // The day's originals folder must exist before a save, since the test checks for the saved
        // movie inside it.
        QDir().mkpath(getDailyFolderPathForMasterOriginalVideos(*defaults));
        RecordingSaveFlow::Station station;
        station.window = [this] { return &window; };
        station.statusLine = [this](const QString& text, const QColor&) { statusLines << text; };
        station.stateLine = [](const QString&, const QColor&) {};
        station.readyText = [] { return QStringLiteral("System Ready..."); };
        station.recordingRenamed = [](const QString&) {};
        // The thumbnail function only returns the movie path plus ".jpg" and makes no file.
        flow = std::make_unique<RecordingSaveFlow>(
            services(), [](const QString& movie, const QString&) { return movie + ".jpg"; }, station);
        // The sheet is loaded here so that saveSheet() is ready before any test presses its
        // buttons.
        flow->loadSaveSheet();
    }
    // Writes a small file under the root to stand in for a freshly recorded movie and returns its
    // path.
    QString scratch(const QString& name) {
        const QString path = root.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("movie");
        return path;
    }

    QTemporaryDir root;
    QWidget window;
    QStringList statusLines;
    std::unique_ptr<RecordingSaveFlow> flow;
};
} // namespace

TEST_F(SaveFlowTest, FinishedRecordingsAreAskedAboutOneAfterTheOther) {
    const QString first = scratch("first.mp4"), second = scratch("second.mp4");
    // Registers a take of first for customer A1; until it is saved, anyUnplacedTake finds it.
    flow->takeBegan({first, "A1", "", false});
    EXPECT_TRUE(flow->anyUnplacedTake([](const RecordingBinding& r) { return r.customerID == "A1"; }));
    flow->recordingFinished(first, "", {});
    // The second recording finishes while the sheet is about the first, so it waits in line behind
    // it.
    flow->recordingFinished(second, "", {second, "", "", false});
    ASSERT_TRUE(flow->saveSheet()->isVisible());
    // Showing the sheet does not place the take; it stays unplaced until a button saves it.
    EXPECT_TRUE(flow->anyUnplacedTake([](const RecordingBinding& r) { return r.customerID == "A1"; }));

    flow->saveSheet()->pressButtonWithTag(1); // saves the first, then asks about the second
    const QString day = getDailyFolderPathForMasterOriginalVideos(*defaults);
    EXPECT_TRUE(QFileInfo::exists(day + "/first.mp4"));
    EXPECT_TRUE(flow->saveSheet()->isVisible());
    // Once the first is saved, no take bound to A1 is left unplaced.
    EXPECT_FALSE(flow->anyUnplacedTake([](const RecordingBinding& r) { return r.customerID == "A1"; }));

    flow->saveSheet()->pressButtonWithTag(kSheetCancelTag); // the second stays where it was recorded
    EXPECT_FALSE(flow->saveSheet()->isVisible());
    EXPECT_FALSE(QFileInfo::exists(day + "/second.mp4"));
    EXPECT_TRUE(QFileInfo::exists(second));
    // After the queue empties, the status line gets "Ready Again...", not readyText's "System
    // Ready...".
    EXPECT_TRUE(statusLines.contains("Ready Again..."));
}
