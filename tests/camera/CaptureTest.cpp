/*
 * Runs the capture chain end to end: a session fed by the built-in test-pattern camera and
 * test-tone microphone writes through a movie file output, and each finished file is checked with
 * a media probe. SetUp gives the output its video and sound presets, wires both inputs and the
 * output into the session and starts it, so every fixture test begins with devices already
 * running. A test starts a file by passing a path to recordToOutputFileURL and ends it by passing
 * an empty one. Completion arrives later through the output's finish signal, which the tests wait
 * on. The last test checks preset lookup and picture-size fitting with no devices at all.
 */
#include "camera/capture/CaptureSession.h"
#include "camera/capture/CompressionPresets.h"
#include "camera/capture/MovieFileOutput.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// What a recording holds: its streams' codecs, the picture size and the duration.
struct Probe {
    QStringList codecs;
    QString size;
    double duration = 0;
};

// Codecs are listed in stream order, and the size comes from the video stream as "WxH".
Probe probe(const QString& path) {
    const QJsonObject p = kivotest::probe(path);
    Probe result;
    for (const QJsonValue& s : p["streams"].toArray())
        result.codecs << s["codec_name"].toString();
    const QJsonObject video = kivotest::stream(p, "video");
    result.size = QStringLiteral("%1x%2").arg(video["width"].toInt()).arg(video["height"].toInt());
    // The probe reports duration as a string, so it is parsed here, and a missing field gives 0.
    result.duration = p["format"]["duration"].toString().toDouble();
    return result;
}

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These two presets decide the h264/aac codecs and the 480-line size that the recordings
        // are checked against.
        output.setCompressionOptions(
            CompressionPresets::compressionOptionsWithIdentifier(kSD480SizeH264Video),
            CaptureMediaType::Video);
        output.setCompressionOptions(
            CompressionPresets::compressionOptionsWithIdentifier(kVoiceQualityAACAudio),
            CaptureMediaType::Sound);
        ASSERT_TRUE(session.addInput(SystemCaptureDevices::testPatternCamera()));
        ASSERT_TRUE(session.addInput(SystemCaptureDevices::testToneMicrophone()));
        ASSERT_TRUE(session.addOutput(&output));
        QString error;
        // A failed start fills the error string, which is streamed into the failure message, and
        // the ASSERT ends the test before any recording is tried.
        ASSERT_TRUE(session.startRunning(&error)) << error.toStdString();
    }
    // Declared first, so it is destroyed last, after the output and the session are done with the
    // files inside it.
    QTemporaryDir dir;
    MovieFileOutput output; // outlives the session, whose devices feed it
    CaptureSession session;
};
} // namespace

TEST_F(CaptureTest, RecordsPicturesAndSoundForAsLongAsAsked) {
    QSignalSpy finished(&output, &MovieFileOutput::didFinishRecordingToOutputFile);
    QSignalSpy preview(&session, &CaptureSession::previewImage);
    const QString path = dir.filePath("take.mp4");
    output.recordToOutputFileURL(path);
    QTest::qWait(2000);
    // An empty path stops the current file and starts no new one.
    output.recordToOutputFileURL({});
    // Finishing happens after the stop call returns, so the test polls for up to ten seconds for
    // the single finish signal.
    ASSERT_TRUE(kivotest::waitUntil([&] { return finished.count() == 1; }, 10000));
    EXPECT_EQ(finished.first().at(0).toString(), path);
    // For a clean take, the second argument of the finish signal is expected to be empty.
    EXPECT_EQ(finished.first().at(1).toString(), "");
    const Probe p = probe(path);
    EXPECT_EQ(p.codecs, (QStringList{"h264", "aac"}));
    EXPECT_EQ(p.size, "640x360"); // 1280x720 fitted into the 480-line preset
    // The 0.4 s tolerance around the two-second wait absorbs the latency of starting and stopping.
    EXPECT_NEAR(p.duration, 2.0, 0.4);
    // Preview images keep flowing while a file is written; two seconds should give well over five.
    EXPECT_GT(preview.count(), 5);
    EXPECT_EQ(output.picturesDropped(), 0);
}

TEST_F(CaptureTest, SwitchingFilesKeepsTheDevicesRunningAndFinishesEachFileOnce) {
    QSignalSpy started(&output, &MovieFileOutput::didStartRecordingToOutputFile);
    QSignalSpy finished(&output, &MovieFileOutput::didFinishRecordingToOutputFile);
    const QString first = dir.filePath("first.mp4"), second = dir.filePath("second.mp4");
    output.recordToOutputFileURL(first);
    QTest::qWait(1000);
    // Passing a new path while recording switches files without stopping the session.
    output.recordToOutputFileURL(second);
    QTest::qWait(1000);
    output.recordToOutputFileURL({});
    ASSERT_TRUE(kivotest::waitUntil([&] { return finished.count() == 2; }, 10000));
    // The extra wait would catch a late duplicate finish signal for either file.
    QTest::qWait(300);
    EXPECT_EQ(finished.count(), 2);
    EXPECT_EQ(finished.at(0).at(0).toString(), first);
    EXPECT_EQ(finished.at(1).at(0).toString(), second);
    EXPECT_EQ(started.count(), 2);
    for (const QString& path : {first, second})
        EXPECT_NEAR(probe(path).duration, 1.0, 0.35) << path.toStdString();
}

TEST_F(CaptureTest, AFileCutOffMidwayStillPlays) {
    const QString path = dir.filePath("live.mp4");
    output.recordToOutputFileURL(path);
    QTest::qWait(2600);
    // A copy taken while recording is what a power cut leaves behind.
    const QString cut = dir.filePath("cut.mp4");
    // The copy is taken while the writer still has the file open, so the probe must read a file
    // that was never closed: h264 and more than 0.9 s out of about 2.6 s.
    ASSERT_TRUE(QFile::copy(path, cut));
    output.recordToOutputFileURL({});
    const Probe p = probe(cut);
    EXPECT_TRUE(p.codecs.contains("h264"));
    EXPECT_GT(p.duration, 0.9);
}

TEST(CompressionPresets, IdentifiersMapToPresetsIgnoringCase) {
    const QStringList video =
        CompressionPresets::compressionOptionsIdentifiersForMediaType(CaptureMediaType::Video);
    EXPECT_TRUE(video.contains(kSD480SizeH264Video));
    EXPECT_FALSE(video.contains(kVoiceQualityAACAudio));
    // The lookup ignores case, so the all-lowercase identifier still finds the preset, and an
    // unknown identifier gives an empty result.
    EXPECT_TRUE(
        CompressionPresets::compressionOptionsWithIdentifier("qtcompressionoptionssd480sizeh264video"));
    EXPECT_FALSE(CompressionPresets::compressionOptionsWithIdentifier("QTCompressionOptionsJPEGVideo"));

    const auto sd = *CompressionPresets::compressionOptionsWithIdentifier(kSD480SizeH264Video);
    // Fitting keeps the aspect ratio: 1280x720 becomes 640 wide and 720*640/1280 = 360 high.
    EXPECT_EQ(CompressionPresets::outputSize(sd, {1280, 720}), QSize(640, 360));
    EXPECT_EQ(CompressionPresets::outputSize(sd, {640, 480}), QSize(640, 480));
    // The expectation also brings the odd 321x241 down to 320x240.
    EXPECT_EQ(CompressionPresets::outputSize(sd, {321, 241}),
              QSize(320, 240)); // small pictures are not enlarged
}
