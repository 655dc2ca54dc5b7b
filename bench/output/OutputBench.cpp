// The output station's three costs, each beside a reference.
//   kivo_bench_output watcher [files]       delay from a file's close to "WatcherItemChanged" (p50, p95)
//   kivo_bench_output disc [seconds] [rounds]   a disc image of a 1280x720 movie (stock clips already
//                                           encoded) against a shell script running the same
//                                           ffmpeg, dvdauthor and genisoimage lines
//   kivo_bench_output flash [megabytes] [rounds]   the flash writer's copy with read-back against cp; sync;
//                                           cmp, and against the same with the copy read from the drive
// Log lines go to standard error (2>/dev/null). Ratios are ours / reference: below 1 is faster.
#include "output/FolderWatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "tools/dvd/DvdAuthoring.h"
#include "tools/dvd/DvdBurnJob.h"
#include "tools/flash/FlashCopy.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

double seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

bool runQuiet(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[size_t(p * double(values.size() - 1) + 0.5)];
}

int benchWatcher(int files) {
    QTemporaryDir dir;
    NotificationCenter center;
    QObject owner;
    QElapsedTimer clock;
    clock.start();
    std::mutex lock;
    std::vector<double> events;
    center.addObserver(&owner, kWatcherItemChanged, [&](const Notification&) {
        std::lock_guard guard(lock);
        events.push_back(seconds(clock));
    });
    FolderWatcher watcher(center, FolderWatcher::Method::Events);
    watcher.start(dir.path());
    QThread::msleep(200);
    // Files arrive one every 50 ms, as a sales station copying movies in would make them.
    std::vector<double> closed;
    for (int i = 0; i < files; ++i) {
        QFile file(dir.filePath(QString("movie%1.mov").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(64 * 1024, 'm'));
        file.close();
        closed.push_back(seconds(clock));
        QThread::msleep(50);
    }
    QThread::msleep(3500);
    watcher.stop();
    std::vector<double> delays;
    for (double t : closed) {
        const auto next = std::lower_bound(events.begin(), events.end(), t);
        if (next != events.end())
            delays.push_back(*next - t);
    }
    std::printf("watcher: %d files, %zu notifications, %zu files seen; delay p50 %.3f s, p95 %.3f s (goal "
                "p95 <= 1.2 s)\n",
                files, events.size(), delays.size(), percentile(delays, 0.5), percentile(delays, 0.95));
    return 0;
}

int benchDisc(int movieSeconds, int rounds) {
    QTemporaryDir dir;
    const QString movie = dir.filePath("12345_001.mp4");
    const QString clip = dir.filePath("clip.mp4");
    std::fprintf(stderr, "making the fixtures...\n");
    runQuiet("ffmpeg", {"-y", "-f", "lavfi", "-i",
                        "testsrc2=size=1280x720:rate=30:duration=" + QString::number(movieSeconds), "-f",
                        "lavfi", "-i", "sine=frequency=440:duration=" + QString::number(movieSeconds), "-c:v",
                        "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-shortest", movie});
    runQuiet("ffmpeg", {"-y", "-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=30:duration=2", "-f", "lavfi",
                        "-i", "sine=duration=2", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
                        "yuv420p", "-shortest", clip});
    BurnerSettings settings;
    settings.workFolder = dir.filePath("work");
    settings.imageFolder = dir.filePath("images");
    auto log = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
    DvdBurnJob warmUp(settings, log); // encodes the stock clips into the cache
    warmUp.run("WARM", {clip, clip, clip});

    // The same lines by hand: the movie's ffmpeg run, dvdauthor over the cached clips, genisoimage.
    using namespace DvdAuthoring;
    const QStringList cached = QDir(settings.workFolder + "/stock").entryList({"*.mpg"});
    const QString stock = settings.workFolder + "/stock/" + cached.value(0);
    const QString ref = dir.filePath("ref");
    MovieShape shape;
    shape.width = 1280;
    shape.height = 720;
    shape.hasAudio = true;
    auto quoted = [](QStringList args) {
        for (QString& a : args)
            a = "'" + a.replace("'", "'\\''") + "'";
        return args.join(' ');
    };
    const QString project = ref + "/dvdauthor.xml";
    const QString script =
        QStringLiteral("set -e\nffmpeg %1 2>/dev/null\nVIDEO_FORMAT=NTSC dvdauthor -x '%2' 2>/dev/null\n"
                       "genisoimage -quiet -dvd-video -V 12345_SANTA_AT_THE_ARBOR -o '%3' '%4'\n")
            .arg(quoted(encodeArguments(movie, shape, Standard::Ntsc, true, ref + "/movie.mpg")), project,
                 ref + "/disc.iso", ref + "/DVD");

    // Best of the rounds, the two taking turns, so a burst of other work on the machine costs both.
    double best[2] = {1e300, 1e300};
    bool ok[2] = {true, true};
    for (int round = 0; round < rounds; ++round) {
        QDir(settings.imageFolder).removeRecursively();
        QElapsedTimer timer;
        timer.start();
        DvdBurnJob job(settings, log);
        ok[0] = !job.run("12345+Santa at The Arbor", {clip, movie, clip}).isEmpty() && ok[0];
        best[0] = std::min(best[0], seconds(timer));

        QDir(ref).removeRecursively();
        QDir().mkpath(ref);
        QFile xml(project);
        xml.open(QIODevice::WriteOnly);
        xml.write(authorXml({stock, ref + "/movie.mpg", stock}, Standard::Ntsc, true, ref + "/DVD").toUtf8());
        xml.close();
        timer.restart();
        ok[1] = runQuiet("/bin/sh", {"-c", script}) && ok[1];
        best[1] = std::min(best[1], seconds(timer));
    }
    std::printf(
        "disc image of a %d s 1280x720 movie, best of %d: ours %.2f s (%s), script %.2f s (%s); ratio "
        "%.3f (goal <= 1.05)\n",
        movieSeconds, rounds, best[0], ok[0] ? "ok" : "FAILED", best[1], ok[1] ? "ok" : "FAILED",
        best[0] / best[1]);
    return 0;
}

int benchFlash(int megabytes, int rounds) {
    QTemporaryDir dir;
    const QString movie = dir.filePath("55_001.mov");
    {
        QFile out(movie);
        out.open(QIODevice::WriteOnly);
        QFile random("/dev/urandom");
        random.open(QIODevice::ReadOnly);
        for (int i = 0; i < megabytes; ++i)
            out.write(random.read(1024 * 1024));
    }
    // cp; sync; cmp compares the copy in memory. The second reference drops the copy's cached pages
    // after the sync, so cmp reads it from the drive, as the writer does.
    const QString copy = QStringLiteral("cp '%1' '%2/' && sync").arg(movie, dir.filePath("ref"));
    const QString compare = QStringLiteral("cmp '%1' '%2/55_001.mov'").arg(movie, dir.filePath("ref"));
    const QString drop = QStringLiteral("dd of='%1/55_001.mov' oflag=nocache conv=notrunc,fdatasync count=0 "
                                        "status=none")
                             .arg(dir.filePath("ref"));
    const QString references[2] = {copy + " && " + compare, copy + " && " + drop + " && " + compare};
    double best[3] = {1e300, 1e300, 1e300};
    for (int round = 0; round < rounds; ++round) {
        QDir(dir.filePath("ours")).removeRecursively();
        ::sync(); // each run starts with nothing of the others left to write
        QElapsedTimer timer;
        timer.start();
        const FlashCopyResult result = copyAndVerify(movie, dir.filePath("ours"));
        best[0] = std::min(best[0], seconds(timer));
        if (!result.ok)
            std::printf("copy failed: %s\n", qPrintable(result.message));
        for (int r = 0; r < 2; ++r) {
            QDir(dir.filePath("ref")).removeRecursively();
            QDir().mkpath(dir.filePath("ref"));
            ::sync();
            timer.restart();
            if (!runQuiet("/bin/sh", {"-c", references[r]}))
                std::printf("reference %d failed\n", r + 1);
            best[r + 1] = std::min(best[r + 1], seconds(timer));
        }
    }
    std::printf("flash copy of %d MB with read-back, best of %d: ours %.3f s; cp+sync+cmp %.3f s, ratio %.3f "
                "(goal <= 1.1); cp+sync+drop+cmp (reads the copy from the drive) %.3f s, ratio %.3f\n",
                megabytes, rounds, best[0], best[1], best[0] / best[1], best[2], best[0] / best[2]);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString what = argc > 1 ? argv[1] : "";
    const int amount = argc > 2 ? std::max(1, atoi(argv[2])) : 0;
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    if (what == "watcher")
        return benchWatcher(amount ? amount : 100);
    if (what == "disc")
        return benchDisc(amount ? amount : 60, rounds);
    if (what == "flash")
        return benchFlash(amount ? amount : 256, rounds);
    std::fputs(
        "usage: kivo_bench_output watcher [files] | disc [seconds] [rounds] | flash [megabytes] [rounds]\n",
        stderr);
    return 2;
}
