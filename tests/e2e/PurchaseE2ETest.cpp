/*
 * Exercises the sales station's purchase path end to end. A point-of-sale request posted with
 * kivo-notify makes the station build a finished video of stock lead-in, customer movie and stock
 * lead-out, and a bus listener sees its hand-over to the flash writer. UsbSalesDay writes the
 * preferences and media before any program runs, and RunningSales starts the station and the
 * listener from that day, so a day must be built before its station. One test then switches USB
 * output off to take the DVD path, and the other opens the trim editor before the video is made.
 */
#include "E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <gtest/gtest.h>

using e2e::bin;
using e2e::findAll;
using e2e::Home;
using e2e::Running;

namespace {

// Creates the parent folders, then encodes a testsrc2 picture and a sine tone of the same length
// as H.264 and AAC. The path is returned so callers can keep it.
QString makeMovie(const QString& path, int width, int height, double seconds) {
    QDir().mkpath(QFileInfo(path).path());
    kivotest::run(
        "ffmpeg",
        {"-v",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("testsrc2=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(seconds),
         "-f",
         "lavfi",
         "-i",
         QStringLiteral("sine=duration=%1").arg(seconds),
         "-c:v",
         "libx264",
         "-preset",
         "ultrafast",
         "-pix_fmt",
         "yuv420p",
         "-c:a",
         "aac",
         path});
    return path;
}

// A sales station that finds customers by ID and sells for USB sticks: stock clips of another
// frame size than the customer's movie, finished videos in a temporary folder of the home's.
struct UsbSalesDay {
    UsbSalesDay(Home& home, double movieSeconds, bool allowEditing) : home(home) {
        const QString stock = home.path() + "/stock";
        makeMovie(stock + "/santaStart.mov", 320, 240, 1.0);
        makeMovie(stock + "/santaEnd.mov", 320, 240, 1.0);
        // The customer's movie is 240x180, unlike the 320x240 stock clips, so the finished video
        // joins clips of differing frame sizes. Its name begins with 12345, the same number the
        // expected output name carries.
        movie = makeMovie(home.path() + "/sitting/12345_0930.mov", 240, 180, movieSeconds);
        // TMPDIR points at this folder, so it must exist before the station starts.
        QDir().mkpath(tmp());
        for (const QStringList& args :
             {QStringList{"prefStartupMode", "-int", "2"},
              QStringList{"prefFindNextCustomerById", "-bool", "YES"},
              QStringList{"prefDoBurnUSBFlash", "-bool", "YES"},
              QStringList{"prefDoAllowMovieToBeEdited", "-bool", allowEditing ? "YES" : "NO"},
              QStringList{"prefMasterDvdFolderFolder", "-string", stock},
              QStringList{"prefBeginningChapterName", "-string", "santaStart.mov"},
              QStringList{"prefEndingChapterName", "-string", "santaEnd.mov"},
              QStringList{"prefOriginalVideosFolder", "-string", home.path() + "/originals"},
              QStringList{"prefToBeBurnedFolder", "-string", home.path() + "/toBeBurned"}})
            home.run(bin("kivo-defaults"), QStringList{"write"} + args);
    }
    QString tmp() const { return home.path() + "/tmp"; }
    // The finished video is expected in TMPDIR under this name, which ends with the movie's number
    // 12345.
    QString output() const { return tmp() + "/DA-Zad-Ededi_12345.mov"; }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = home.environment();
        env.insert("TMPDIR", tmp());
        return env;
    }
    // Sends the request a point-of-sale application sends. The first test calls it twice, once for
    // each output path.
    void postBurnVideo() {
        home.run(bin("kivo-notify"), {"post", "KivoVideoAppNotification", "action=burnVideo",
                                      "movieFile=" + movie, "senderApp=POS"});
    }
    QJsonObject state() { return QJsonDocument::fromJson(home.run(bin("kivo-notify"), {"state"})).object(); }
    QJsonObject editor() { return state().value("editor").toObject(); }
    // Starting at -1 means a status that run never sets still counts as failure.
    bool trigger(const QString& action) {
        int status = -1;
        home.run(bin("kivo-notify"), {"action", action}, &status);
        return status == 0;
    }

    Home& home;
    QString movie;
};

// The station of such a day running, and a listener for its hand-overs to the flash writer.
struct RunningSales {
    // Members are built in declaration order, so the program starts before the listener. The
    // program gets the day's environment with TMPDIR, and the listener runs in the day's home.
    explicit RunningSales(const UsbSalesDay& day)
        : program(day.environment(), bin("kivo-video")),
          listener(day.home, bin("kivo-notify"), {"listen", "KivoFlashDriveNotification"}) {}
    // Both the station's sales actions on the bus and the listener's "listening" line are
    // required. If the program's wait times out, && skips waiting on the listener.
    bool ready() {
        return program.waitForOutput("Station actions served on the bus as org.kivo.Video.Sales", 20000) &&
               listener.waitForOutput("listening");
    }
    Running program;
    Running listener;
};

} // namespace

TEST(PurchaseE2E, APointOfSaleRequestMakesTheFinishedVideoThenTheDvdPathFilesTheMovie) {
    Home home;
    // A 2-second movie with editing off, so burnVideo goes straight to the finished video.
    UsbSalesDay day(home, 2.0, false);
    const QString& movie = day.movie;
    RunningSales station(day);
    ASSERT_TRUE(station.ready()) << station.program.output().toStdString();
    Running& program = station.program;
    Running& listener = station.listener;

    day.postBurnVideo();
    const QString output = day.output();
    // The hand-over itself, not the program's log lines that name the output.
    ASSERT_TRUE(listener.waitForOutput(QStringLiteral("\"sourceItem\":[\"%1\"]").arg(output), 60000))
        << program.output().toStdString();
    // 1 s lead-in + 2 s movie + 1 s lead-out = 4 s.
    EXPECT_NEAR(kivotest::durationOf(output), 4.0, 0.3);
    // The USB path leaves the customer's movie where it was.
    EXPECT_TRUE(QFileInfo::exists(movie));
    // No transport-stream or hidden .pad. files are left anywhere under the home.
    EXPECT_EQ(findAll(home.path(), {"*.ts", ".*.pad.*"}), QStringList());

    // The DVD path: a copy for the burner, the movie filed as purchased.
    home.run(bin("kivo-defaults"), {"write", "prefDoBurnUSBFlash", "-bool", "NO"});
    day.postBurnVideo();
    // The copy for the burner lands first; the movie is filed a moment later.
    ASSERT_TRUE(kivotest::waitUntil(
        [&] {
            // Both conditions are needed: the burner's copy exists and the original has been moved
            // away.
            return !findAll(home.path() + "/toBeBurned", {"12345_0930.mov"}).isEmpty() &&
                   !QFileInfo::exists(movie);
        },
        20000))
        << program.output().toStdString();
    EXPECT_EQ(findAll(home.path() + "/originals", {"12345_0930.mov"}).size(), 1);
    // The filed movie sits under a _Purchased folder.
    EXPECT_TRUE(findAll(home.path() + "/originals", {"12345_0930.mov"}).value(0).contains("/_Purchased/"));
    EXPECT_FALSE(QFileInfo::exists(movie));
    EXPECT_TRUE(program.terminate());
}

TEST(PurchaseE2E, TheTrimEditorCutsTheMovieBeforeTheFinishedVideoIsMade) {
    Home home;
    // A 3-second movie with editing allowed, so the request opens the editor first.
    UsbSalesDay day(home, 3.0, true);
    RunningSales station(day);
    ASSERT_TRUE(station.ready()) << station.program.output().toStdString();
    Running& program = station.program;
    Running& listener = station.listener;

    // The purchase opens the editor on the movie; one page step off each end leaves its middle second.
    day.postBurnVideo();
    // Waiting for more than 2.9 rather than exactly 3 allows the probed length to differ slightly.
    ASSERT_TRUE(kivotest::waitUntil([&] { return day.editor().value("duration").toDouble() > 2.9; }, 20000))
        << program.output().toStdString();
    EXPECT_EQ(day.editor().value("movie").toString(), day.movie);
    // The expected out point is one second short of the end, about 2.0 for a 3-second movie.
    const double out = day.editor().value("duration").toDouble() - 1.0;
    EXPECT_TRUE(day.trigger("stepInPointForward"));
    EXPECT_TRUE(day.trigger("stepOutPointBack"));
    ASSERT_TRUE(kivotest::waitUntil([&] {
        const QJsonObject editor = day.editor();
        // The in point is compared exactly because one step from 0 lands on 1.0. The out point may
        // be within 0.01.
        return editor.value("in").toDouble() == 1.0 && std::abs(editor.value("out").toDouble() - out) < 0.01;
    }));
    // cropAndSave is triggered only once showingTrim reports the trim view is up.
    EXPECT_TRUE(day.trigger("trim"));
    ASSERT_TRUE(kivotest::waitUntil([&] { return day.editor().value("showingTrim").toBool(); }));
    EXPECT_TRUE(day.trigger("cropAndSave"));

    // The trimmed movie takes the original's name and place, and is what the finished video holds.
    ASSERT_TRUE(listener.waitForOutput(QStringLiteral("\"sourceItem\":[\"%1\"]").arg(day.output()), 60000))
        << program.output().toStdString();
    // A closed editor leaves a null editor value in the state.
    EXPECT_TRUE(day.state().value("editor").isNull());
    // The trimmed movie lasts from in to out: about 2.0 - 1.0 = 1.0 s.
    EXPECT_NEAR(kivotest::durationOf(day.movie), out - 1.0, 0.15);
    // The lead-in, the trimmed movie and the lead-out give about 1 + 1 + 1 = 3 s.
    EXPECT_NEAR(kivotest::durationOf(day.output()), 1.0 + (out - 1.0) + 1.0, 0.3);
    // Neither the _t working copy nor trimmedVideoOutput.mp4 nor any intermediate file remains.
    EXPECT_EQ(findAll(home.path(), {"12345_0930_t.mov", "trimmedVideoOutput.mp4", "*.ts", ".*.pad.*"}),
              QStringList());
    EXPECT_TRUE(program.terminate());
}
