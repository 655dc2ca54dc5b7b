// The re-encoder: output format and size rules, the halved frame rate, progress, the delegate's
// one answer per job, failures and cancel.
#include "media/MyAVAssetRW.h"

#include "platform/AlertPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "tests/media/MediaFixtures.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

using namespace mediatest;

namespace {

// Collects each delegate answer under a mutex; snapshot copies under the same lock, so the polling
// test never reads the vector while it grows.
class Recorder : public MyAVAssetRWDelegate {
public:
    void writerDidFinishWithSuccess(bool success) override {
        std::lock_guard lock(m);
        results.push_back(success);
    }
    std::vector<bool> snapshot() {
        std::lock_guard lock(m);
        return results;
    }
    std::mutex m;
    std::vector<bool> results;
};

class AssetRWTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Records each progress value the writer posts, under progressLock, because the tests read
        // the list while a job runs.
        center.addObserver(&owner, kUpdateProgressBar, [this](const Notification& n) {
            std::lock_guard lock(progressLock);
            progress << n.userInfo.value("progress").toDouble();
        });
        rw.setDelegate(&recorder);
    }

    // Runs one job to its end (the delegate's answer and the main-thread reset).
    bool runJob(const QString& in, const QString& out) {
        // Answers are counted before the start, so a job has ended only when a new answer exists
        // and writing has stopped again. The job's result is that newest answer.
        const size_t before = recorder.snapshot().size();
        rw.setInputURL(in);
        rw.setOutputURL(out);
        rw.start();
        EXPECT_TRUE(rw.isWritingSamples());
        const bool ended = kivotest::waitUntil(
            [&] { return recorder.snapshot().size() > before && !rw.isWritingSamples(); }, 60000);
        EXPECT_TRUE(ended);
        // && makes sure back() is read only after an answer exists.
        return ended && recorder.snapshot().back();
    }

    QTemporaryDir dir;
    NotificationCenter center;
    QObject owner; // observes center, so it goes first
    ScriptedAlertPresenter alerts;
    Recorder recorder;
    // Declared after the alerts, recorder and center, so it is destroyed before the objects it was
    // given.
    MyAVAssetRW rw{&alerts, &center};
    std::mutex progressLock;
    QList<double> progress;
};

double number(const QJsonObject& o, const char* key) {
    return o[key].toString().toDouble();
}

} // namespace

TEST_F(AssetRWTest, TenSecondsAtThirtyBecomeTenSecondsAtFifteenWithTheSetBitRates) {
    const QString src = testMovie("rw-10s-30fps.mp4", 320, 240, 10);
    const QString out = dir.filePath("out.mov");
    // 300 kbps; the probe below expects 300 × 1024 = 307200 bit/s, give or take 20 %.
    rw.setTargetBitrateInKbps(300);
    ASSERT_TRUE(runJob(src, out));

    const QJsonObject info = probe(out);
    EXPECT_TRUE(info["format"]["format_name"].toString().contains("mov"));
    EXPECT_EQ(info["format"]["tags"]["major_brand"].toString(), "qt  ");
    const QJsonObject v = stream(info, "video"), a = stream(info, "audio");
    EXPECT_EQ(v["codec_name"].toString(), "h264");
    EXPECT_EQ(v["width"].toInt(), 320);
    EXPECT_EQ(v["height"].toInt(), 240);
    // Halving the rate keeps every second picture: 10 s at 15 fps is 150 frames, down from 300.
    EXPECT_EQ(v["nb_frames"].toString().toInt(), 150);
    EXPECT_EQ(v["avg_frame_rate"].toString(), "15/1");
    EXPECT_NEAR(number(v, "duration"), 10.0, 0.01);
    EXPECT_NEAR(number(v, "bit_rate"), 300 * 1024, 300 * 1024 * 0.2);
    EXPECT_EQ(a["codec_name"].toString(), "aac");
    // 22050 Hz is the writer's default sample rate, as the size-rules test also shows.
    EXPECT_EQ(a["sample_rate"].toString(), "22050");
    EXPECT_EQ(a["channels"].toInt(), 2);
    EXPECT_EQ(a["channel_layout"].toString(), "stereo");
    EXPECT_NEAR(number(a, "bit_rate"), 128000, 128000 * 0.15);

    std::lock_guard lock(progressLock);
    ASSERT_EQ(progress.size(), 150); // one per appended picture
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    // The first picture covers two source frames of 1/30 s out of 10 s: 2 / 30 / 10 ≈ 0.00667.
    EXPECT_NEAR(progress.first(), 2.0 / 30 / 10, 1e-6);
    EXPECT_NEAR(progress.last(), 1.0, 1e-6);
    EXPECT_TRUE(alerts.shown.empty());
}

TEST_F(AssetRWTest, AnOddFrameCountKeepsTheLastFramesOwnDuration) {
    // 7 frames: 1, 3, 5 last two frame times each, 7 keeps its one.
    const QString src = testMovie("rw-7frames.mp4", 160, 120, 7.0 / 30, 30, false);
    const QString out = dir.filePath("odd.mov");
    ASSERT_TRUE(runJob(src, out));
    const QList<double> times = videoFrameTimes(out);
    // Frames 1, 3, 5 and 7 remain, starting at 0, 2/30, 4/30 and 6/30 s.
    ASSERT_EQ(times.size(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(times[i], i * 2.0 / 30, 1e-3);
    // The track ends one source frame after the last picture starts.
    EXPECT_NEAR(number(stream(probe(out), "video"), "duration"), 7.0 / 30, 1e-3);
    std::lock_guard lock(progressLock);
    EXPECT_NEAR(progress.last(), 1.0, 1e-6);
}

TEST_F(AssetRWTest, OutputSizeAndBitRateRules) {
    // setsar=4/3 gives the source a non-square pixel aspect ratio, which the first case shows is
    // not applied to the output size.
    const QString src = testMovie("rw-anamorphic.mp4", 320, 240, 0.2, 30, false, {"-vf", "setsar=4/3"});
    rw.setInputURL(src);
    const AssetTrack track = *rw.asset()->firstTrack(MediaType::Video);
    // A width or height of 0 or below keeps the source's value for that side, 0 kbps means the
    // default of 500, and the bit rate is kbps × 1024: 1000 gives 1024000 and 1 gives 1024.
    struct Case {
        QSizeF size;
        int32_t kbps;
        int width, height;
        int64_t bitRate;
    } cases[] = {
        {{0, 0}, 0, 320, 240, 512000},       // the source's own size (no pixel aspect ratio), 500 kbps
        {{640, 0}, 1000, 640, 240, 1024000}, // only the width given
        {{-1, 360}, 1, 320, 360, 1024},
    };
    for (const Case& c : cases) {
        rw.setOutputSize(c.size);
        rw.setTargetBitrateInKbps(c.kbps);
        const VideoWriterSettings s = rw.videoSettingsFor(track);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.height);
        EXPECT_EQ(s.averageBitRate, c.bitRate);
    }
    // The default rate applies until setSoundSampleRate changes it.
    EXPECT_EQ(rw.audioSettings().sampleRate, 22050);
    rw.setSoundSampleRate(48000);
    EXPECT_EQ(rw.audioSettings().sampleRate, 48000);
}

TEST_F(AssetRWTest, ResizesAndReplacesAnExistingFile) {
    const QString src = testMovie("rw-1s.mp4", 320, 240, 1);
    const QString out = dir.filePath("resized.mov");
    // An older file already sits at the output path and must be replaced.
    QFile old(out);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older file");
    old.close();
    rw.setOutputSize({640, 360}); // another shape: fitted inside, not stretched
    ASSERT_TRUE(runJob(src, out));
    const QJsonObject v = stream(probe(out), "video");
    EXPECT_EQ(v["width"].toInt(), 640);
    EXPECT_EQ(v["height"].toInt(), 360);
}

TEST_F(AssetRWTest, ASourceWithOneKindOfTrackKeepsJustThat) {
    // A source with only a sound track.
    const QString sound = fixture("rw-sound.m4a", {"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac"});
    const QString out = dir.filePath("sound.mov");
    ASSERT_TRUE(runJob(sound, out));
    EXPECT_TRUE(stream(probe(out), "video").isEmpty());
    EXPECT_EQ(stream(probe(out), "audio")["codec_name"].toString(), "aac");
    {
        std::lock_guard lock(progressLock);
        ASSERT_FALSE(progress.isEmpty()); // the sound channel reports progress without pictures
        EXPECT_NEAR(progress.last(), 1.0, 0.01);
    }
    // A source with pictures and no sound.
    const QString pictures = testMovie("rw-silent.mp4", 160, 120, 0.5, 30, false);
    ASSERT_TRUE(runJob(pictures, dir.filePath("silent.mov")));
    EXPECT_TRUE(stream(probe(dir.filePath("silent.mov")), "audio").isEmpty());
}

TEST_F(AssetRWTest, UnreadableSourcesAndUnwritableOutputsFailOnceWithAnAlert) {
    QFile empty(dir.filePath("empty.mov"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    QFile noise(dir.filePath("noise.mp4"));
    ASSERT_TRUE(noise.open(QIODevice::WriteOnly));
    // 4096 bytes from a fixed formula that do not form a readable movie.
    for (int i = 0; i < 4096; ++i)
        noise.putChar(char((i * 7919) ^ (i >> 3)));
    noise.close();
    const QString truncated = dir.filePath("truncated.mp4");
    QFile whole(testMovie("rw-1s.mp4", 320, 240, 1));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(truncated);
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(whole.read(whole.size() / 2)); // no index at the end of the file
    cut.close();

    // Four kinds of failure: an empty file, noise, a movie cut before its index, and a missing
    // file.
    for (const QString& bad : {empty.fileName(), noise.fileName(), truncated, dir.filePath("missing.mov")}) {
        SCOPED_TRACE(bad.toStdString());
        const size_t alertsBefore = alerts.shown.size();
        EXPECT_FALSE(runJob(bad, dir.filePath("never.mov")));
        // The alert can come after the delegate's answer, hence the separate wait.
        ASSERT_TRUE(kivotest::waitUntil([&] { return alerts.shown.size() == alertsBefore + 1; }));
        EXPECT_EQ(alerts.shown.back().style, Alert::Style::Critical);
        EXPECT_FALSE(alerts.shown.back().informativeText.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath("never.mov")));
    }
    // Each of the four failed jobs answered exactly once.
    EXPECT_EQ(recorder.snapshot().size(), 4u);

    // A good source with nowhere to write fails the same way.
    EXPECT_FALSE(runJob(testMovie("rw-1s.mp4", 320, 240, 1), dir.filePath("no/such/folder/out.mov")));
    // Each failure so far raised one alert, five in all.
    ASSERT_TRUE(kivotest::waitUntil([&] { return alerts.shown.size() == 5; }));
    EXPECT_TRUE(alerts.shown.back().informativeText.contains("out.mov"));
    EXPECT_EQ(recorder.snapshot().size(), 5u);
}

TEST_F(AssetRWTest, CancelEndsTheJobWithoutAnAlertAndLeavesNoFile) {
    const QString src = testMovie("rw-10s-30fps.mp4", 320, 240, 10);
    const QString out = dir.filePath("cancelled.mov");
    rw.setInputURL(src);
    rw.setOutputURL(out);
    rw.start();
    // Cancelling after more than five progress values stops a job that is under way.
    ASSERT_TRUE(kivotest::waitUntil([&] {
        std::lock_guard lock(progressLock);
        return progress.size() > 5;
    }));
    rw.cancel();
    ASSERT_TRUE(kivotest::waitUntil([&] { return !recorder.snapshot().empty() && !rw.isWritingSamples(); }));
    // The cancelled job answers false exactly once.
    EXPECT_EQ(recorder.snapshot(), std::vector<bool>{false});
    EXPECT_FALSE(QFile::exists(out));
    // Lets any queued alert be shown before checking that none appeared.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts.shown.empty());

    // The object takes the next job as usual.
    ASSERT_TRUE(runJob(testMovie("rw-1s.mp4", 320, 240, 1), out));
    EXPECT_EQ(recorder.snapshot().size(), 2u);
}
