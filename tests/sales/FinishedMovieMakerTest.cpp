/*
 * Runs the finished-movie maker end to end on real media. Short stock clips in a temporary stock
 * folder serve as the opening and closing chapters. Small customer movies are generated in a day
 * folder, and each purchase is joined into an output in the temporary folder. The fixture points
 * HOME and TMPDIR into one temporary root, sets the chapter preferences and records each handover
 * posted through the flash-drive notification, while QSignalSpy counts joinEnded. The tests cover
 * resized clip copies named by size and sound and their reuse, trims that start between keyframes,
 * one clip at both ends, a missing closing clip, and failures that end with an alert and leave no
 * hidden parts.
 */
#include "sales/FinishedMovieMaker.h"
#include "media/AssetExportSession.h"
#include "media/KeyframeStart.h"
#include "media/MovieComposition.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "sales/OutputTicket.h"
#include "tests/media/MediaFixtures.h"
#include "tests/support/StationServices.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

using kivotest::waitUntil;

namespace {

class FinishedMovieMakerTest : public ::testing::Test, protected kivotest::StationServices {
protected:
    void SetUp() override {
        // The temporary root starts empty, so every folder the maker needs is created first.
        QDir().mkpath(tmp());
        QDir().mkpath(stock());
        QDir().mkpath(day());
        // One 320x240 clip of 1 s is copied under both chapter names, giving a one-second clip at
        // each end of every join.
        const QString clip = mediatest::testMovie("stock-320x240.mov", 320, 240, 1.0);
        QFile::copy(clip, stock() + "/santaStart.mov");
        QFile::copy(clip, stock() + "/santaEnd.mov");
        defaults->setString(stock(), sPrefMasterDvdFolderFolder);
        defaults->setString("santaStart.mov", sPrefBeginningChapterName);
        defaults->setString("santaEnd.mov", sPrefEndingChapterName);
        // Each handover's sourceItem list is recorded in the order it was posted, so the tests can
        // check both its contents and its order.
        distributed->addObserver(&observer, kKivoFlashDriveNotification, [this](const Notification& n) {
            handedOver << n.userInfo.value("sourceItem").toStringList();
        });
        // The maker is built only after the preferences and the observer are in place.
        maker = std::make_unique<FinishedMovieMaker>(services());
    }
    // The maker is destroyed before the temporary root and the restored environment go away.
    void TearDown() override { maker.reset(); }

    QString tmp() const { return root.path() + "/tmp"; }
    QString stock() const { return root.path() + "/stock"; }
    QString day() const { return root.path() + "/day"; }
    // A customer movie in the day folder; the pixel aspect ratio widens the picture it shows, and
    // soundArgs (ffmpeg output options) change its sound.
    QString movie(const QString& name, int width, int height, const QString& sar = "1/1",
                  const QStringList& soundArgs = {}) {
        // The fixture name encodes the size, aspect and sound options, so differing movies never
        // share a file. For example, 142x120 at 3/2 gives customer-142x120-3-2.mov, and -ar 22050
        // at 160x120 gives customer-160x120-1-1-ar22050.mov.
        const QString path = day() + "/" + name;
        const QString fixture = QStringLiteral("customer-%1x%2-%3%4.mov")
                                    .arg(width)
                                    .arg(height)
                                    .arg(QString(sar).replace('/', '-'), soundArgs.join(""));
        // A two-second movie at 30 pictures a second. setsar fixes the pixel aspect ratio, and any
        // sound options are appended to the ffmpeg arguments.
        QFile::copy(mediatest::testMovie(fixture, width, height, 2.0, 30, true,
                                         QStringList{"-vf", "setsar=" + sar} + soundArgs),
                    path);
        return path;
    }
    // Hidden files (the padded and transport-stream parts) left anywhere under the root.
    QStringList leftovers() const {
        QStringList found;
        // The ".*" pattern matches only hidden names, so an empty result means every temporary
        // part was removed.
        for (QDirIterator it(root.path(), {".*"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            found << it.next();
        return found;
    }
    static void writeFile(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // The sound of a movie: "<sample rate>/<channels>".
    static QString soundOf(const QString& path) {
        // A probed audio stream with sample_rate 44100 and 1 channel gives "44100/1", the form the
        // cases compare.
        const QJsonObject sound = mediatest::stream(mediatest::probe(path), "audio");
        return sound.value("sample_rate").toString() + "/" + QString::number(sound.value("channels").toInt());
    }

    QTemporaryDir root;
    // HOME and TMPDIR are both redirected into the root, which keeps the maker's files inside the
    // temporary directory.
    kivotest::ScopedEnv home{"HOME", root.path()};
    kivotest::ScopedEnv tmpdir{"TMPDIR", root.path() + "/tmp"};
    QObject observer;
    QList<QStringList> handedOver;
    std::unique_ptr<FinishedMovieMaker> maker;
};

TEST_F(FinishedMovieMakerTest, JoinsResizedStockClipsAroundTheMovieAndReusesThem) {
    QSignalSpy ended(maker.get(), &FinishedMovieMaker::joinEnded);
    // Two purchases at once, each needing its own resize; the odd width 142 x 3/2 = 213 is joined at 214.
    maker->preProcessToBurnUsbFlash({movie("12345_0930.mov", 142, 120, "3/2")}, {"/photos/a.jpg"});
    maker->preProcessToBurnUsbFlash({movie("555_1000.mov", 160, 120)});
    // Both joins involve real encoding, so up to two minutes are allowed.
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }, 120000));
    EXPECT_TRUE(ended[0][0].toBool() && ended[1][0].toBool());

    // The output name comes from the part of the movie's name before the underscore.
    const QString first = tmp() + "/DA-Zad-Ededi_12345.mov";
    ASSERT_TRUE(waitUntil([&] { return handedOver.size() == 2; }));
    // After a join the output comes first, followed by the photos of the purchase.
    EXPECT_EQ(handedOver[0], (QStringList{first, "/photos/a.jpg"}));
    EXPECT_EQ(handedOver[1], QStringList{tmp() + "/DA-Zad-Ededi_555.mov"});
    // 1 s opening clip + 2 s movie + 1 s closing clip = 4 s.
    EXPECT_NEAR(kivotest::durationOf(first), 4.0, 0.3);
    // One sound rate throughout: the clips were made at the movie's.
    EXPECT_EQ(soundOf(stock() + "/santaStart.214x120.44100Hz-1ch.mov"), soundOf(first));
    // The customer's own movie stays in the day folder after the join.
    EXPECT_TRUE(QFileInfo::exists(day() + "/12345_0930.mov"));
    for (const char* size : {"214x120", "160x120"})
        for (const char* clip : {"santaStart", "santaEnd"}) {
            const QString copy = QStringLiteral("%1/%2.%3.44100Hz-1ch.mov").arg(stock(), clip, size);
            EXPECT_EQ(mediatest::stream(mediatest::probe(copy), "video").value("width").toInt(),
                      QString(size).section('x', 0, 0).toInt());
        }
    EXPECT_EQ(leftovers(), QStringList());

    // The same size again: both resized clips are reused as they are.
    const QString resized = stock() + "/santaStart.214x120.44100Hz-1ch.mov";
    // The copy's modification time must not change if the next join reuses it without remaking it.
    const QDateTime made = QFileInfo(resized).lastModified();
    maker->preProcessToBurnUsbFlash({movie("67890_1100.mov", 142, 120, "3/2")});
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 3; }, 60000));
    EXPECT_TRUE(ended[2][0].toBool());
    EXPECT_EQ(QFileInfo(resized).lastModified(), made);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(FinishedMovieMakerTest, MoviesOfTheSameSizeWithOtherSoundGetClipsOfTheirOwn) {
    // A copy named by size alone, as earlier versions kept them, is never taken for the join.
    const QString old = stock() + "/santaStart.160x120.mov";
    writeFile(old, "made for some other sound");
    const struct {
        const char* name;
        QStringList soundArgs;
        const char* sound; // sample rate / channels
    } cases[] = {{"100_0900.mov", {}, "44100/1"},
                 {"200_0900.mov", {"-ar", "22050"}, "22050/1"},
                 {"300_0900.mov", {"-ac", "2"}, "44100/2"}};
    QSignalSpy ended(maker.get(), &FinishedMovieMaker::joinEnded);
    for (const auto& c : cases)
        maker->preProcessToBurnUsbFlash({movie(c.name, 160, 120, "1/1", c.soundArgs)});
    // Three movies with three different sounds, each of them needing its own copies of both clips.
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 3; }, 120000));
    for (int i = 0; i < 3; ++i) {
        const QString id = QString(cases[i].name).section('_', 0, 0);
        const QString output = QStringLiteral("%1/DA-Zad-Ededi_%2.mov").arg(tmp(), id);
        EXPECT_TRUE(ended[i][0].toBool()) << cases[i].name;
        EXPECT_EQ(soundOf(day() + "/" + cases[i].name), cases[i].sound);
        EXPECT_EQ(soundOf(output), cases[i].sound) << cases[i].name;
        EXPECT_NEAR(kivotest::durationOf(output), 4.0, 0.3) << cases[i].name;
        // The tag is built from the sound, e.g. "22050/1" gives "22050Hz-1ch", to name the copies
        // expected for that movie.
        const QString tag = QString(cases[i].sound).replace("/", "Hz-") + "ch";
        for (const char* clip : {"santaStart", "santaEnd"})
            EXPECT_EQ(soundOf(QStringLiteral("%1/%2.160x120.%3.mov").arg(stock(), clip, tag)),
                      cases[i].sound);
    }
    // The file named by size alone must be left exactly as written.
    QFile kept(old);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "made for some other sound");
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(FinishedMovieMakerTest, ATrimStartingBetweenKeyframesKeepsAllItsPictures) {
    // Cut as the trim editor cuts: packets copied, the second from 0.5 s on (no keyframe there).
    const QString source = movie("400_0900.mov", 160, 120);
    const auto asset = MovieAsset::assetWithURL(source);
    const auto composition = MovieComposition::composition();
    // Starts at 50/100 s and lasts 100/100 s: one second of the movie from the half-second mark,
    // placed at time 0.
    const MediaTimeRange range{MediaTime::make(50, 100), MediaTime::make(100, 100)};
    for (MediaType type : {MediaType::Video, MediaType::Audio})
        composition->addMutableTrackWithMediaType(type)->insertTimeRange(
            range, asset, *asset->firstTrack(type), MediaTime::make(0, 100));
    const QString trimmed = day() + "/500_0900.mov";
    AssetExportSession session(composition, AVAssetExportPresetPassthrough);
    session.setOutputURL(trimmed);
    session.setOutputFileType(AVFileTypeQuickTimeMovie);
    session.exportSynchronously();
    ASSERT_EQ(session.status(), AssetExportSession::Status::Completed) << session.error().toStdString();
    // The generated movie starts on a keyframe, and the cut does not, which is the case under
    // test.
    EXPECT_TRUE(pictureStartsOnKeyframe(source));
    EXPECT_FALSE(pictureStartsOnKeyframe(trimmed));

    QSignalSpy ended(maker.get(), &FinishedMovieMaker::joinEnded);
    maker->preProcessToBurnUsbFlash({trimmed});
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }, 60000));
    ASSERT_TRUE(ended[0][0].toBool());
    // A second of each clip (every second picture of 30 a second) around the trim's 30 pictures.
    const QString output = tmp() + "/DA-Zad-Ededi_500.mov";
    // Every second picture of each one-second clip gives 15 + 30 + 15, within two pictures.
    EXPECT_NEAR(mediatest::videoFrameTimes(output).size(), 15 + 30 + 15, 2);
    // 1 s + 1 s trim + 1 s.
    EXPECT_NEAR(kivotest::durationOf(output), 3.0, 0.2);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(FinishedMovieMakerTest, OneClipAtBothEndsIsRewrappedOnce) {
    // The opening clip is also named as the closing one, so the same file appears at both ends.
    defaults->setString("santaStart.mov", sPrefEndingChapterName);
    QSignalSpy ended(maker.get(), &FinishedMovieMaker::joinEnded);
    maker->preProcessToBurnUsbFlash({movie("12345_0930.mov", 160, 120)});
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }, 60000));
    EXPECT_TRUE(ended[0][0].toBool());
    // 1 + 2 + 1 s, just as with two separate clips.
    EXPECT_NEAR(kivotest::durationOf(tmp() + "/DA-Zad-Ededi_12345.mov"), 4.0, 0.3);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(FinishedMovieMakerTest, MissingLeadOutHandsTheMovieOverAtOnce) {
    // With no closing clip on disk, no join can be made.
    QFile::remove(stock() + "/santaEnd.mov");
    QSignalSpy started(maker.get(), &FinishedMovieMaker::joinStarted);
    const QString path = movie("12345_0930.mov", 160, 120);
    EXPECT_TRUE(maker->preProcessToBurnUsbFlash({path}, {"/photos/a.jpg"}));
    ASSERT_TRUE(waitUntil([&] { return !handedOver.isEmpty(); }));
    // The items are handed over unjoined and at once, with the photos ahead of the movie, and
    // joinStarted never fires.
    EXPECT_EQ(handedOver[0], (QStringList{"/photos/a.jpg", path}));
    EXPECT_TRUE(started.isEmpty());
    // An empty list starts nothing and returns false.
    EXPECT_FALSE(maker->preProcessToBurnUsbFlash({}));
}

TEST_F(FinishedMovieMakerTest, AFailedStepEndsTheJobWithAnAlertAndHandsNothingOver) {
    const QString tool = root.path() + "/failing-ffmpeg";
    // A script that always exits with status 1. It is given as the launch path for one step so
    // that the step fails.
    writeFile(tool, "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A file that is not a movie, so resizing it as the opening clip fails.
    writeFile(stock() + "/broken.mov", "not a movie");

    const struct {
        const char* leadIn;
        bool failingTool;
        const char* step;
    } cases[] = {{"santaStart.mov", true, "rewrapping the lead-in"},
                 {"broken.mov", false, "resizing the stock clip"}};
    for (const auto& c : cases) {
        alerts.shown.clear();
        QSignalSpy ended(maker.get(), &FinishedMovieMaker::joinEnded);
        const QString path = movie("12345_0930.mov", 160, 120);
        OutputTicket::MergeInputs inputs{stock() + "/" + c.leadIn, stock() + "/santaEnd.mov", path,
                                         tmp() + "/out.mov"};
        // The ticket is built directly from the inputs. Only the second asset's entry gets the
        // failing launch path, and only in the first case.
        QVariantMap ticket = OutputTicket::ticketFor(inputs);
        QVariantList assets = ticket.value(OutputTicket::kAssetsArray).toList();
        QVariantMap feature = assets[1].toMap();
        if (c.failingTool)
            feature.insert(OutputTicket::kFfmpegLaunchPath, tool);
        assets[1] = feature;
        ticket.insert(OutputTicket::kAssetsArray, assets);

        // The ticket is run as given, without going through preProcessToBurnUsbFlash.
        maker->ffmpegAVOutputTicket(ticket);
        ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }, 60000)) << c.step;
        EXPECT_FALSE(ended[0][0].toBool());
        // The re-encoder may have shown an alert of its own first.
        const auto named = [&] {
            return std::any_of(alerts.shown.begin(), alerts.shown.end(), [&](const Alert& a) {
                return a.informativeText.contains(c.step) && a.informativeText.contains(".log");
            });
        };
        // Waits for an alert that names the failed step and a .log file, since other alerts may
        // come before it.
        EXPECT_TRUE(waitUntil(named)) << c.step;
        // After a failure the customer movie is kept, no output is written and no hidden parts
        // remain.
        EXPECT_TRUE(QFileInfo::exists(path));
        EXPECT_FALSE(QFileInfo::exists(tmp() + "/out.mov"));
        EXPECT_EQ(leftovers(), QStringList());
    }
    // Neither failed job hands anything over.
    EXPECT_TRUE(handedOver.isEmpty());
}

} // namespace
