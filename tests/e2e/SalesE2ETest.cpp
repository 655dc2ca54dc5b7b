// The sales station driven from outside, as an event crew's foot switch or the point-of-sale system
// does: station actions and state over the session bus, preferences through kivo-defaults.
#include "E2ESupport.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using e2e::bin;
using e2e::Home;
using e2e::Running;

namespace {
// A sales station whose day's folder holds the given movies.
class SalesDay {
public:
    // The preferences are written before the program starts. Startup mode 2 brings up the sales
    // window awaited in both tests.
    explicit SalesDay(Home& home) : m_home(home) {
        for (const QStringList& args :
             {QStringList{"prefStartupMode", "-int", "2"},
              QStringList{"prefOriginalVideosFolder", "-string", home.path() + "/originals"},
              QStringList{"prefToBeBurnedFolder", "-string", home.path() + "/toburn"},
              QStringList{"prefDailyDateFormat", "-string", "yyyy-MM-dd"}})
            home.run(bin("kivo-defaults"), QStringList{"write"} + args);
        // A working day runs from 03:00 to 02:59.
        folder = home.path() + "/originals/" +
                 QDateTime::currentDateTime().addSecs(-3 * 3600).toString("yyyy-MM-dd");
        // The folder name uses the same yyyy-MM-dd format written above, so this is the day folder
        // the station searches.
        QDir().mkpath(folder);
    }
    // A one-second movie, modified the given minutes ago; truncated, it has lost its index.
    QString addMovie(const QString& name, int minutesAgo, bool truncated = false) {
        const QString path = folder + "/" + name;
        // 160x120 at 15 fps with no audio keeps encoding fast.
        kivotest::run("ffmpeg",
                      {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=160x120:rate=15:duration=1",
                       "-c:v", "libx264", "-pix_fmt", "yuv420p", path});
        QFile file(path);
        // Keeping a third drops the tail of the file, where ffmpeg writes the mp4 index by
        // default.
        if (truncated)
            file.resize(file.size() / 3);
        // setFileTime needs an open file. The backdating sets the order of the offers: 30, 20 and
        // 10 minutes ago give 101, 102, 103.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60 * minutesAgo),
                         QFileDevice::FileModificationTime);
        return path;
    }
    // Empty while the station is not (yet) on the bus.
    QJsonObject state() {
        int status = -1;
        const QByteArray out = m_home.run(bin("kivo-notify"), {"state"}, &status);
        // A non-zero exit means kivo-notify reached no station, and the empty object makes the
        // waits keep polling.
        return status == 0 ? QJsonDocument::fromJson(out).object() : QJsonObject();
    }
    bool trigger(const QString& action) {
        int status = -1;
        m_home.run(bin("kivo-notify"), {"action", "--station", "sales", action}, &status);
        return status == 0;
    }
    bool waitUntilAnswering() {
        // The currentMovie key is present, even when empty, once the station answers.
        return kivotest::waitUntil([&] { return state().contains("currentMovie"); }, 20000);
    }
    bool waitForState(const QString& key, const QString& value, int timeoutMs = 15000) {
        // An absent key reads as an empty string, so a wait for "" also succeeds on an empty
        // state.
        return kivotest::waitUntil([&] { return state().value(key).toString() == value; }, timeoutMs);
    }

    QString folder;

private:
    Home& m_home;
};
} // namespace

TEST(SalesE2E, TheDaysMoviesAreOfferedOldestFirstAndABrokenOneLeavesTheStationAnswering) {
    Home home;
    SalesDay day(home);
    const QString oldest = day.addMovie("101_0930.mp4", 30);
    const QString next = day.addMovie("102_0945.mp4", 20);
    const QString broken = day.addMovie("103_1000.mp4", 10, true);
    Running program(home, bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Window layout SalesStationWindow loaded", 20000))
        << program.output().toStdString();
    ASSERT_TRUE(day.waitUntilAnswering()) << program.output().toStdString();

    // The first request offers the oldest movie.
    ASSERT_TRUE(day.trigger("doFindNextCustomer"));
    EXPECT_EQ(day.state().value("currentMovie").toString(), oldest);
    EXPECT_TRUE(day.waitForState("player", "ready")) << program.output().toStdString();

    // The second request files the previous movie under _NotPurchased and offers the next one.
    ASSERT_TRUE(day.trigger("doFindNextCustomer"));
    EXPECT_TRUE(day.waitForState("currentMovie", next)) << program.output().toStdString();
    EXPECT_TRUE(
        kivotest::waitUntil([&] { return QFile::exists(day.folder + "/_NotPurchased/101_0930.mp4"); }, 5000));

    // The truncated movie is still offered, and the player reports it as unplayable.
    ASSERT_TRUE(day.trigger("doFindNextCustomer"));
    EXPECT_EQ(day.state().value("currentMovie").toString(), broken);
    EXPECT_TRUE(day.waitForState("player", "unplayable")) << program.output().toStdString();
    // With no movie left, currentMovie becomes empty, and the program must still be running.
    EXPECT_TRUE(day.trigger("doFindNextCustomer"));
    EXPECT_TRUE(day.waitForState("currentMovie", ""));
    EXPECT_TRUE(program.isRunning());
    EXPECT_TRUE(program.terminate());
}

TEST(SalesE2E, AKioskFindsAndPlaysAScannedCustomersMovieAndSaysSoWhenThereIsNone) {
    Home home;
    SalesDay day(home);
    // Set before start, so the kiosk layout SalesStationWindowKiosk is loaded.
    home.run(bin("kivo-defaults"), {"write", "prefRunSalesWindowInKioskMode", "-bool", "YES"});
    const QString movie = day.addMovie("4711_1.mp4", 5);
    // A second movie that the search for 4711 must not pick.
    day.addMovie("4712_1.mp4", 6);
    Running program(home, bin("kivo-video"));
    ASSERT_TRUE(program.waitForOutput("Window layout SalesStationWindowKiosk loaded", 20000))
        << program.output().toStdString();
    ASSERT_TRUE(day.waitUntilAnswering()) << program.output().toStdString();

    // A scanned barcode lands in the entry field's preference and presses the search sheet's OK.
    home.run(bin("kivo-defaults"), {"write", "prefRenameStringKey", "-string", "4711"});
    ASSERT_TRUE(day.trigger("closeSearchSheet"));
    EXPECT_TRUE(day.waitForState("currentMovie", movie)) << program.output().toStdString();
    EXPECT_TRUE(day.waitForState("player", "playing")) << program.output().toStdString();

    // 0815 matches no movie, so the station reports it and keeps showing 4711's movie.
    home.run(bin("kivo-defaults"), {"write", "prefRenameStringKey", "-string", "0815"});
    ASSERT_TRUE(day.trigger("closeSearchSheet"));
    EXPECT_TRUE(program.waitForOutput("UNABLE TO FIND YOUR VIDEO.")) << program.output().toStdString();
    EXPECT_EQ(day.state().value("currentMovie").toString(), movie);
    EXPECT_TRUE(program.terminate());
}
