// The sales station with 5,000 movies in the day's folder, side by side with the shell.
//   kivo_bench_sales [repeats]     (log lines go to standard error: 2>/dev/null)
// 1. Choosing the oldest movie against find | sort -n | head -1 (ratio ours / theirs; goal <= 1.0).
#include "bench/BenchTiming.h"
#include "sales/MovieCatalogue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {
constexpr int kMovies = 5000;

// 5,000 movies with distinct modification times, the oldest in the middle of the listing, plus the
// entries the station skips.
QString fillDayFolder(const QTemporaryDir& dir) {
    const QString folder = dir.filePath("day");
    QDir().mkpath(folder + "/_NotPurchased");
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < kMovies; ++i) {
        QFile file(QStringLiteral("%1/C%2_0930.mov").arg(folder).arg(i, 5, 10, QChar('0')));
        file.open(QIODevice::WriteOnly);
        const int age = i == kMovies / 2 ? kMovies + 10 : (i * 7919) % kMovies;
        file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime);
    }
    for (const char* skipped : {".DS_Store", "temp_recording.mov"}) {
        QFile file(folder + "/" + skipped);
        file.open(QIODevice::WriteOnly);
    }
    return folder;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir dir;
    const QString folder = fillDayFolder(dir);

    QString oldest;
    const double ours = timeRuns(repeats, [&] { oldest = MovieCatalogue::oldestMovieInFolder(folder).path; });
    const QString pipeline =
        QStringLiteral(
            "find '%1' -maxdepth 1 -type f ! -name '.*' ! -name 'temp*' -printf '%T@ %p\\n' | sort -n | "
            "head -1")
            .arg(folder);
    QString theirs;
    const double shell = timeRuns(repeats, [&] {
        QProcess sh;
        sh.start("/bin/sh", {"-c", pipeline});
        sh.waitForFinished(-1);
        theirs = QString::fromUtf8(sh.readAllStandardOutput()).trimmed().section(' ', 1);
    });
    if (oldest != theirs)
        std::printf("unexpected: ours %s, find %s\n", qPrintable(oldest), qPrintable(theirs));
    std::printf("%-40s %9.3f ms   %-34s %9.3f ms   ratio %.2f (goal <= 1.0)\n", "oldest of 5,000 movies",
                ours, "find | sort -n | head -1", shell, ours / shell);
    return 0;
}
