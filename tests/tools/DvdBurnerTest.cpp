/*
 * Tests DVD authoring. The pure helpers cover volume labels, movie shape, TV standard and burner
 * error text. The burn job encodes three clips into an ISO image. The separate burner program
 * allows one job at a time and reports failures on the desktop. The job tests build tiny clips
 * with ffmpeg in SetUp and read images back with xorriso, so both tools must be installed. The
 * program tests run the installed executable with its cache and config folders moved into a
 * temporary folder.
 */
#include "platform/Bundle.h"
#include "tests/support/TestSupport.h"
#include "tools/dvd/DvdAuthoring.h"
#include "tools/dvd/DvdBurnJob.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

using namespace DvdAuthoring;

namespace {

// Makes a one-second 25 fps test pattern of the given size, with a 440 Hz tone unless withSound is
// false; -shortest ends the output with the shorter input. A failed ffmpeg ends only this helper,
// and the calling test goes on.
void makeClip(const QString& path, const QString& size, bool withSound = true) {
    QStringList args{
        "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=1"};
    if (withSound)
        args << "-f"
             << "lavfi"
             << "-i"
             << "sine=frequency=440:duration=1";
    args << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-pix_fmt"
         << "yuv420p"
         << "-shortest" << path;
    ASSERT_EQ(QProcess::execute("ffmpeg", args), 0) << path.toStdString();
}

TEST(DvdAuthoring, VolumeLabelIsAnIso9660Identifier) {
    // The cases show the label rule: upper case, each character that is not an ASCII letter or
    // digit turned into '_', cut to 32 characters ("A_VERY_LONG_DISC_TITLE_THAT_GOES" is exactly
    // 32), and DVD_VIDEO for a blank title.
    const struct {
        const char* title;
        const char* label;
    } cases[] = {{"12345+Santa at The Arbor", "12345_SANTA_AT_THE_ARBOR"},
                 {"ME+Santa at The Arbor", "ME_SANTA_AT_THE_ARBOR"},
                 {"Ünïcode é", "_N_CODE__"},
                 {"A very long disc title that goes on and on", "A_VERY_LONG_DISC_TITLE_THAT_GOES"},
                 {"   ", "DVD_VIDEO"}};
    for (const auto& c : cases)
        EXPECT_EQ(volumeLabel(QString::fromUtf8(c.title)), c.label) << c.title;
}

TEST(DvdAuthoring, ShapeDecidesWideAndSound) {
    // 1280x720 with square pixels is 16:9, and the audio stream sets hasAudio.
    const MovieShape wide = shapeFromProbeJson(
        R"({"streams":[{"codec_type":"video","width":1280,"height":720,"sample_aspect_ratio":"1:1"},{"codec_type":"audio"}]})");
    EXPECT_TRUE(wide.isWide());
    EXPECT_TRUE(wide.hasAudio);
    // 720x480 at sample aspect 32:27 shows as 720*32/27 ≈ 853 by 480, about 16:9, so it counts as
    // wide though stored at 3:2.
    const MovieShape anamorphic = shapeFromProbeJson(
        R"({"streams":[{"codec_type":"video","width":720,"height":480,"sample_aspect_ratio":"32:27"}]})");
    EXPECT_TRUE(anamorphic.isWide());
    EXPECT_FALSE(anamorphic.hasAudio);
    // 640x480 with no sample aspect is 4:3, so not wide.
    EXPECT_FALSE(
        shapeFromProbeJson(R"({"streams":[{"codec_type":"video","width":640,"height":480}]})").isWide());
    EXPECT_FALSE(shapeFromProbeJson("not json").valid());
    // Text is trimmed and letter case ignored; a standard not known, such as SECAM, falls back to
    // NTSC.
    EXPECT_EQ(standardFromText(" pal "), Standard::Pal);
    EXPECT_EQ(standardFromText("SECAM"), Standard::Ntsc);
}

// SetUp makes two stock clips with sound at 160x120 and a silent movie at 320x180, so one job must
// join clips of unlike size and sound; run() puts the movie between the stock clips and collects
// the job's log lines.
class DvdBurnJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.workFolder = dir.filePath("work");
        settings.imageFolder = dir.filePath("images");
        makeClip(dir.filePath("in.mp4"), "160x120");
        makeClip(dir.filePath("movie.mp4"), "320x180", false);
        makeClip(dir.filePath("out.mp4"), "160x120");
    }
    QString run(const QString& movie) {
        DvdBurnJob job(settings, [this](const QString& line) { log << line; });
        return job.run("42+Santa at The Arbor", {dir.filePath("in.mp4"), movie, dir.filePath("out.mp4")});
    }
    QTemporaryDir dir;
    BurnerSettings settings;
    QStringList log;
};

TEST_F(DvdBurnJobTest, MakesADvdVideoImageAndReusesTheEncodedStockClips) {
    const QString image = run(dir.filePath("movie.mp4"));
    // The image is named by volumeLabel of the title inside imageFolder; on failure the job's log
    // is printed.
    ASSERT_EQ(image, dir.filePath("images/42_SANTA_AT_THE_ARBOR.iso")) << log.join('\n').toStdString();
    QProcess listing;
    // Lists the VOB files inside the image's VIDEO_TS folder.
    listing.start("xorriso", {"-indev", image, "-find", "/VIDEO_TS", "-name", "*.VOB"});
    listing.waitForFinished();
    const QString vobs = QString::fromUtf8(listing.readAllStandardOutput());
    EXPECT_TRUE(vobs.contains("VTS_01_1.VOB")) << vobs.toStdString();

    log.clear();
    // A second run with the same title must not replace the first image, so the name gets " 1";
    // the two stock clips encoded the first time are reused, giving two "Reusing" lines.
    const QString second = run(dir.filePath("movie.mp4"));
    EXPECT_EQ(second, dir.filePath("images/42_SANTA_AT_THE_ARBOR 1.iso"));
    EXPECT_EQ(log.filter("Reusing").size(), 2);
}

TEST_F(DvdBurnJobTest, AFailedJobLeavesNoImage) {
    // A file that is not a movie must make run() return an empty path.
    QFile broken(dir.filePath("broken.mp4"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a movie");
    broken.close();
    EXPECT_TRUE(run(broken.fileName()).isEmpty());
    // Hidden files are listed too, so a partial image left behind would fail this.
    EXPECT_TRUE(QDir(settings.imageFolder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(DvdAuthoring, BurnerFailuresAreToldInTheOperatorsWords) {
    // Each case pairs growisofs output with the start of the sentence the operator reads; output
    // not recognised is quoted from its ":-(" line after a general sentence.
    const struct {
        const char* output;
        const char* starts;
    } cases[] = {
        {":-( unable to open64(\"/dev/sr0\",O_RDONLY): Device or resource busy",
         "The DVD burner at /dev/sr0 is busy"},
        {":-( /dev/sr0: media is not recognized as recordable DVD: 0", "There is no blank disc"},
        {":-[ WRITE@LBA=1230h failed with SK=3h/ASC=0Ch/ACQ=00h]: Input/output error", "Writing the disc in"},
        {":-( unable to open64(\"/dev/sr0\",O_RDONLY): No such file or directory",
         "No DVD burner at /dev/sr0"},
        {"first line\n:-( something new\n", "Burning the disc in /dev/sr0 failed: :-( something new"}};
    for (const auto& c : cases)
        EXPECT_TRUE(burnFailureText(c.output, "/dev/sr0").startsWith(c.starts))
            << c.output << " => " << burnFailureText(c.output, "/dev/sr0").toStdString();
}

// However the burner fails, the operator reads why, and the authored disc waits as an image.
TEST_F(DvdBurnJobTest, AFailedBurnSaysWhyAndKeepsTheDiscAsAnImage) {
    // A script named growisofs that prints a write error and exits 1.
    const QString failing = dir.filePath("growisofs");
    QFile script(failing);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho ':-[ WRITE@LBA=0h failed with SK=3h/ASC=0Ch/ACQ=00h]: Input/output error'\n"
                 "exit 1\n");
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeUser);
    // Creating sr0 as an empty file makes that device path exist.
    QFile(dir.filePath("sr0")).open(QIODevice::WriteOnly); // a drive that is there
    const struct {
        // The cases are a growisofs that is not there, a device that is not there and a write that
        // fails; each must log its own reason and keep the image.
        QString growisofs, device, says;
    } cases[] = {{dir.filePath("no-growisofs"), dir.filePath("sr0"), "install the Debian package growisofs"},
                 {failing, dir.filePath("sr9"), "No DVD burner at " + dir.filePath("sr9")},
                 {failing, dir.filePath("sr0"), "the disc may be bad"}};
    int images = 0;
    for (const auto& c : cases) {
        log.clear();
        settings.growisofs = c.growisofs;
        settings.device = c.device;
        EXPECT_TRUE(run(dir.filePath("movie.mp4")).isEmpty());
        EXPECT_FALSE(log.filter(c.says).isEmpty()) << log.join('\n').toStdString();
        EXPECT_FALSE(log.filter("The disc was kept as the image").isEmpty()) << c.says.toStdString();
        // Every failed burn keeps one more image for the same title, so the count grows by one per
        // case.
        EXPECT_EQ(QDir(settings.imageFolder).entryList({"*.iso"}).size(), ++images);
    }
}

// The program behind the burn scripts: a job is accepted only when no job runs.
TEST(DvdBurnerProgram, AcceptsOneJobAtATime) {
    QTemporaryDir dir;
    // The installed burner program is tested, not the job class in this process.
    const QString burner = Bundle::libexecFolder() + "/kivo-dvd-burner";
    ASSERT_TRUE(QFile::exists(burner));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The XDG folders point into dir, so the lock file and preferences belong to this test alone.
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    auto runBurner = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(burner, args);
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    // With no job running, quit answers success, and a burn of files that cannot be read is
    // answered with "cannot read".
    EXPECT_EQ(runBurner({"quit"}), "success");
    EXPECT_TRUE(runBurner({"burn", "T", "/missing/a.mp4", "/missing/b.mp4", "/missing/c.mp4"})
                    .startsWith("cannot read"));

    // A job holding the lock.
    const QString work = dir.filePath("cache/Kivo-Video/DVD Burner");
    QDir().mkpath(work);
    // Holds an exclusive flock on job.lock in the burner's work folder; while it is held, neither
    // quit nor a burn may answer success.
    const int fd = ::open(QFile::encodeName(work + "/job.lock").constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_NE(runBurner({"quit"}), "success");
    QFile clip(dir.filePath("clip.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.close();
    // The clip is an empty file that exists, unlike the missing files above.
    EXPECT_NE(runBurner({"burn", "T", clip.fileName(), clip.fileName(), clip.fileName()}), "success");
    ::close(fd);
    // Closing the descriptor released the lock, so quit succeeds again.
    EXPECT_EQ(runBurner({"quit"}), "success");
}

// Stands in for the desktop's notification service on the test's session bus.
class FakeDesktopNotices : public QDBusVirtualObject {
public:
    // No introspection data is offered.
    QString introspect(const QString&) const override { return {}; }
    // Every call at the registered path arrives here; only Notify is taken, its arguments kept in
    // order of arrival, and the reply is the notification id, here the count so far (1 for the
    // first).
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != "Notify")
            return false;
        shown << message.arguments();
        connection.send(message.createReply(QVariantList{uint(shown.size())}));
        return true;
    }
    QList<QVariantList> shown;
};

// A job fails after "success" was answered: the operator learns it from the desktop.
TEST(DvdBurnerProgram, AFailedJobIsShownOnTheDesktop) {
    QTemporaryDir dir;
    // TestMain makes sure a session bus exists, so the burner started below reaches this service.
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeDesktopNotices notices;
    ASSERT_TRUE(bus.registerVirtualObject("/org/freedesktop/Notifications", &notices));
    ASSERT_TRUE(bus.registerService("org.freedesktop.Notifications"));
    makeClip(dir.filePath("clip.mp4"), "160x120");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    // The lambda holds env by reference, so the HOME inserted after it still reaches the tools.
    auto runTool = [&](const QString& tool, const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(tool, args);
        // The event loop runs meanwhile: the fake service answers the burner.
        EXPECT_TRUE(kivotest::waitUntil([&] { return p.state() == QProcess::NotRunning; }, 60000));
        return p.exitCode();
    };
    const QString drive = dir.filePath("sr7"); // not there
    // HOME moves into dir too, so kivo-defaults writes this test's own preferences.
    env.insert("HOME", dir.path());
    const QString defaults = Bundle::binFolder() + "/kivo-defaults";
    // The burner reads the device and the image folder from these two preferences.
    ASSERT_EQ(runTool(defaults, {"write", "prefDvdBurnerDevice", "-string", drive}), 0);
    ASSERT_EQ(runTool(defaults, {"write", "prefDvdImageFolder", "-string", dir.filePath("images")}), 0);
    const QString clip = dir.filePath("clip.mp4");
    // The drive sr7 does not exist, so the burn fails after the disc was authored and kept as an
    // image.
    EXPECT_NE(runTool(Bundle::libexecFolder() + "/kivo-dvd-burner", {"run", "7+Santa", clip, clip, clip}), 0);
    // The service is given up before the checks, so an assertion that ends the test cannot leave
    // it on the bus.
    bus.unregisterService("org.freedesktop.Notifications");
    bus.unregisterObject("/org/freedesktop/Notifications");
    ASSERT_EQ(notices.shown.size(), 1);
    // In the freedesktop Notify call, argument 3 is the summary and argument 4 the body.
    EXPECT_EQ(notices.shown[0].value(3).toString(), "The disc \"7+Santa\" was not made");
    const QString body = notices.shown[0].value(4).toString();
    EXPECT_TRUE(body.startsWith("No DVD burner at " + drive)) << body.toStdString();
    EXPECT_TRUE(body.contains("The disc was kept as the image " + dir.filePath("images/")))
        << body.toStdString();
}

} // namespace
