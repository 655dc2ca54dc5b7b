// The kiosk with 5,000 movies in the day's folder: the time from a scanned barcode to the player
// reporting "playing" (informative; the real playback view, offscreen, on the session bus).
//   dbus-run-session -- kivo_bench_kiosk [repeats]     (log lines go to standard error: 2>/dev/null)
#include "platform/AlertPresenter.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "platform/Workspace.h"
#include "sales/SalesStationKioskWindowController.h"
#include "storage/FolderPaths.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
// The number of empty placeholder movies placed in the day's folder.
constexpr int kMovies = 5000;

// Checks pred first, so it returns true at once if pred already holds. Between checks it runs the
// event loop for up to 5 ms, so queued signals, timers and player updates keep being delivered. It
// returns false once more than timeoutMs have passed.
bool waitFor(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}
} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, so the kiosk window needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The playback backend the program uses (see app/main.cpp).
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    QApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTemporaryDir dir;
    // The preferences live in the temporary directory and are made the standard store, so code
    // that reads the standard defaults sees the folders and the kiosk flag set below.
    Defaults defaults(dir.filePath("prefs.plist"));
    Defaults::setStandardUserDefaults(&defaults);
    defaults.setString(dir.filePath("originals"), sPrefOriginalVideosFolder);
    defaults.setString(dir.filePath("toburn"), sPrefToBeBurnedFolder);
    defaults.setBool(true, sPrefRunSalesWindowInKioskMode);
    // The day's folder comes from the preferences just set. It then receives 5,000 empty files
    // with zero-padded names, such as C00042_0930.mov for i = 42.
    const QString day = getDailyFolderPathForMasterOriginalVideos(defaults);
    QDir().mkpath(day);
    for (int i = 0; i < kMovies; ++i) {
        QFile file(QStringLiteral("%1/C%2_0930.mov").arg(day).arg(i, 5, 10, QChar('0')));
        file.open(QIODevice::WriteOnly);
    }
    // This is the only playable movie, a 2 s 320x240 test pattern, named after barcode 4711, which
    // each run scans.
    const QString movie = day + "/4711_0930.mp4";
    QProcess::execute("ffmpeg",
                      {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=2",
                       "-c:v", "libx264", "-pix_fmt", "yuv420p", movie});

    NotificationCenter center;
    DistributedNotificationCenter distributed;
    UnattendedAlertPresenter alerts;
    Workspace workspace;
    Services services{&defaults, &center, &distributed, &alerts, &workspace, nullptr};
    SalesStationKioskWindowController kiosk(services);
    kiosk.showWindow();

    double best = 1e300;
    for (int run = 0; run < repeats; ++run) {
        // Called before the timer starts, so its cost stays out of each measured run.
        kiosk.doNotPurchaseMovie();
        QElapsedTimer timer;
        timer.start();
        // Posting the new customer id with barcode "4711" stands for the scan. The timer runs
        // until the player state reads "playing".
        center.post(kNewCustomerId, QVariantMap{{"newBarcode", "4711"}});
        // Each run may take up to 20 s. A run that never reaches "playing" ends the benchmark with
        // exit code 1 and the last player state.
        if (!waitFor([&] { return kiosk.stationActions().state().value("player").toString() == "playing"; },
                     20000)) {
            std::printf("the movie did not play (player: %s)\n",
                        qPrintable(kiosk.stationActions().state().value("player").toString()));
            return 1;
        }
        // Only the fastest run is kept, in milliseconds.
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("%-44s %9.1f ms (best of %d)\n", "scanned barcode to playing, 5,000 files", best, repeats);
    // Clears the standard pointer before the local defaults object is destroyed at the end of
    // main.
    Defaults::setStandardUserDefaults(nullptr);
    return 0;
}
