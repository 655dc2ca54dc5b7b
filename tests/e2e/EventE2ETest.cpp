// A whole event on one machine: the rehearsal script drives one customer through the three stations,
// then the test checks what landed where.
#include "E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

using e2e::bin;
using e2e::findAll;
using e2e::Home;
using e2e::Running;
using kivotest::contentsOf;

namespace {

// Where the disc's pictures come from, told by the colour of their top left corner: the lead-in card
// is blue, the lead-out card green, the camera's test pattern neither.
enum class Part { LeadIn, Movie, LeadOut };

std::vector<Part> partsOfEachPicture(const QString& vob) {
    QProcess decode;
    decode.start("ffmpeg", {"-v", "error", "-i", vob, "-vsync", "passthrough", "-vf",
                            "crop=64:64:16:16,scale=1:1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    decode.waitForFinished(60000);
    const QByteArray rgb = decode.readAllStandardOutput();
    auto near = [](const char* pixel, int r, int g, int b) {
        return std::abs(uchar(pixel[0]) - r) < 40 && std::abs(uchar(pixel[1]) - g) < 40 &&
               std::abs(uchar(pixel[2]) - b) < 40;
    };
    std::vector<Part> parts;
    for (qsizetype at = 0; at + 3 <= rgb.size(); at += 3) {
        const char* pixel = rgb.constData() + at;
        parts.push_back(near(pixel, 0x10, 0x30, 0xa0)   ? Part::LeadIn
                        : near(pixel, 0x10, 0x80, 0x30) ? Part::LeadOut
                                                        : Part::Movie);
    }
    return parts;
}

// Runs the demo with --auto (and the options given), then checks what it left.
void rehearseOneCustomer(const QStringList& options) {
    Home home;
    QProcess demo;
    QProcessEnvironment environment = home.environment();
    environment.insert("KIVO_DEMO_RECORD_SECONDS", "3");
    demo.setProcessEnvironment(environment);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start("bash", QStringList{QStringLiteral(KIVO_SOURCE_DIR) + "/scripts/demo.sh", "--auto", "--bundle",
                                   e2e::bundleDir(), home.path() + "/rehearsal"} +
                           options);
    // waitForFinished() is false too for a script that ended before the call.
    const bool finished = demo.waitForFinished(100000) || demo.state() == QProcess::NotRunning;
    if (!finished) {
        // SIGTERM lets the script stop the stations it started.
        e2e::sendTerm(demo);
        demo.waitForFinished(15000);
    }
    const QString output = QString::fromUtf8(demo.readAll());
    ASSERT_TRUE(finished) << output.toStdString();
    ASSERT_EQ(demo.exitCode(), 0) << output.toStdString();

    // The three stations it started have ended.
    const QRegularExpressionMatch started =
        QRegularExpression("stations started \\(PIDs (\\d+) (\\d+) (\\d+)\\)").match(output);
    ASSERT_TRUE(started.hasMatch()) << output.toStdString();
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(::kill(pid_t(started.captured(i).toInt()), 0) != 0 && errno == ESRCH)
            << started.captured(i).toStdString();

    const QString root = QRegularExpression("Demo folder: (.*)\n").match(output).captured(1);
    // The purchase request of the point-of-sale system reached the camera station too, which left
    // it to the sales station.
    const QString cameraLog =
        QString::fromUtf8(contentsOf(findAll(root + "/stations/camera/logs", {"*.log"}).value(0)));
    EXPECT_TRUE(cameraLog.contains("burnVideo is for the sales station running beside this one: ignored"));
    EXPECT_FALSE(cameraLog.contains("WRONG Mode"));
    const QString event = root + "/Kivo Event";
    ASSERT_TRUE(QFileInfo(event).isDir()) << output.toStdString();
    const QStringList purchased = findAll(event + "/Master Originals", {"1001_001.mp4"});
    ASSERT_EQ(purchased.size(), 1) << purchased.join(", ").toStdString();
    EXPECT_TRUE(purchased.first().endsWith("/_Purchased/1001_001.mp4"));

    // The movie for the stick: lead-in, movie and lead-out one after the other; the stick's copy is
    // the same bytes.
    const double leadIn = kivotest::durationOf(event + "/Stock Clips/LeadIn.mov");
    const double movie = kivotest::durationOf(purchased.first());
    const double leadOut = kivotest::durationOf(event + "/Stock Clips/LeadOut.mov");
    EXPECT_GT(movie, 2.0);
    const QString joined = root + "/tmp/DA-Zad-Ededi_1001.mov";
    EXPECT_NEAR(kivotest::durationOf(joined), leadIn + movie + leadOut, 0.3);
    const QByteArray source = contentsOf(joined);
    EXPECT_FALSE(source.isEmpty());
    EXPECT_TRUE(source == contentsOf(event + "/USB Stick/DA-Zad-Ededi_1001.mov"));

    // The disc holds the three parts in order, each for its own length.
    const QStringList images = findAll(event + "/DVD Images", {"*.iso"});
    ASSERT_EQ(images.size(), 1);
    const QString disc = home.path() + "/disc";
    ASSERT_EQ(
        QProcess::execute("xorriso", {"-osirrox", "on", "-indev", images.first(), "-extract", "/", disc}), 0);
    const std::vector<Part> parts = partsOfEachPicture(disc + "/VIDEO_TS/VTS_01_1.VOB");
    const double rate = 30000.0 / 1001;
    const auto count = [&](Part p) { return double(std::count(parts.begin(), parts.end(), p)); };
    EXPECT_NEAR(count(Part::LeadIn) / rate, leadIn, 0.3);
    EXPECT_NEAR(count(Part::LeadOut) / rate, leadOut, 0.3);
    const auto lastLeadIn = std::find(parts.rbegin(), parts.rend(), Part::LeadIn).base() - parts.begin();
    const auto firstLeadOut = std::find(parts.begin(), parts.end(), Part::LeadOut) - parts.begin();
    EXPECT_EQ(parts.front(), Part::LeadIn);
    // The disc holds the movie's pictures; on a busy machine the camera's pictures can end before
    // its sound does, so they are measured against the picture stream.
    const double pictures =
        kivotest::stream(kivotest::probe(purchased.first()), "video").value("duration").toString().toDouble();
    EXPECT_NEAR((firstLeadOut - lastLeadIn) / rate, pictures, 0.3) << "movie " << movie;
    EXPECT_NEAR(parts.size() / rate, leadIn + pictures + leadOut, 0.4);

    // Nothing half made or intermediate is left; the output station's scratch copy stays until it
    // starts next, and the queue is empty.
    EXPECT_EQ(findAll(root, {"*.ts", ".*.pad.*", "*.part", ".kivo-partial-*", "qt_temp.*"}), QStringList());
    EXPECT_EQ(QDir(event + "/Scratch").entryList(QDir::Files | QDir::Hidden), QStringList{"1001_001.mp4"});
    EXPECT_EQ(findAll(event + "/To Be Burned", {"*"}), QStringList());
    EXPECT_EQ(QDir(root + "/tmp").entryList(QDir::Files | QDir::Hidden),
              QStringList{"DA-Zad-Ededi_1001.mov"});
    EXPECT_FALSE(QFileInfo::exists(root + "/stations/output/cache/Kivo-Video/DVD Burner/job"));
}

} // namespace

TEST(EventE2E, OneCustomerTravelsFromThePointOfSaleToADiscImageAndAStick) {
    rehearseOneCustomer({});
}

// The kiosk plays each movie by itself as it is shown.
TEST(EventE2E, TheSameWithTheSalesStationAsAKiosk) {
    rehearseOneCustomer({"--kiosk"});
}

// The sales station's flash writer and one that the output station launched beside it on the same
// machine: each movie handed over is written once, and the second writer takes over when the first
// ends.
TEST(EventE2E, TwoFlashWritersOnOneSessionWriteEachMovieOnce) {
    Home home;
    const QString stick = home.path() + "/stick";
    QDir().mkpath(stick);
    home.run(bin("kivo-defaults"), {"write", "prefFlashWriterTargetFolders", "-array", stick});
    auto handOver = [&](const QString& name) {
        QFile movie(home.path() + "/" + name);
        ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
        movie.write(QByteArray(4096, 'm'));
        movie.close();
        home.run(bin("kivo-notify"), {"post", "KivoFlashDriveNotification", "destSubFolder=/",
                                      "sourceItem=[" + movie.fileName() + "]", "senderApp=Kivo-Video.app"});
    };
    const QString writer = e2e::bundleDir() + "/Kivo-FlashWriter.app/bin/Kivo-FlashWriter";
    auto first = std::make_unique<Running>(home, writer);
    ASSERT_TRUE(first->waitForOutput("listening for KivoFlashDriveNotification"))
        << first->output().toStdString();
    Running second(home, writer);
    ASSERT_TRUE(second.waitForOutput("waits to take over")) << second.output().toStdString();

    handOver("11_001.mov");
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(stick + "/11_001.mov"); }, 20000));
    EXPECT_TRUE(first->terminate());
    ASSERT_TRUE(second.waitForOutput("listening for KivoFlashDriveNotification"));
    handOver("22_001.mov");
    ASSERT_TRUE(kivotest::waitUntil([&] { return QFileInfo::exists(stick + "/22_001.mov"); }, 20000));
    EXPECT_EQ(QDir(stick).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"11_001.mov", "22_001.mov"}));
    EXPECT_FALSE(second.output().contains("11_001.mov"));
    EXPECT_TRUE(second.terminate());
}
