// Customer search and safe file names, side by side with the find tool.
//   kivo_bench_storage [repeats]     (log lines go to standard error: 2>/dev/null)
// Prints the time of one run of each and the ratio ours / find (below 1: faster than find).
#include "bench/BenchTiming.h"
#include "storage/FolderPaths.h"
#include "storage/KivoPhotoQueryController.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {
void touch(const QString& path) {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

void runFind(const QStringList& arguments) {
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    find.start("find", arguments);
    find.waitForFinished(-1);
}

void report(const char* what, double ours, const char* reference, double theirs) {
    std::printf("%-44s %9.3f ms   %-40s %9.3f ms   ratio %.2f\n", what, ours, reference, theirs,
                ours / theirs);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    QTemporaryDir dir;

    // 10,000 files: 3,333 customers with three movies each, plus the one looked up.
    const QString folder = dir.filePath("search");
    QDir().mkpath(folder);
    for (int i = 0; i < 9997; ++i)
        touch(QStringLiteral("%1/C%2_%3.mp4").arg(folder).arg(i / 3, 5, 10, QChar('0')).arg(i % 3 + 1));
    for (int i = 1; i <= 3; ++i)
        touch(QStringLiteral("%1/Kivo42_%2.mov").arg(folder).arg(i));
    KivoPhotoQueryController query;
    qsizetype found = 0;
    const double search = timeRuns(repeats, [&] {
        query.startSearchActionWithParam({{keySearchPath, folder}, {keySearchKey, QStringList{"kivo42"}}});
        found = query.response().size();
    });
    const double find = timeRuns(repeats, [&] { runFind({folder, "-maxdepth", "1", "-iname", "Kivo42_*"}); });
    if (found != 3)
        std::fprintf(stdout, "unexpected: %lld matches\n", static_cast<long long>(found));
    report("customer search, 10,000 files", search, "find DIR -maxdepth 1 -iname 'ID_*'", find);

    // 999 names taken: the base and "m 1.mov" .. "m 998.mov"; the answer is "m 999.mov".
    const QString names = dir.filePath("names");
    QDir().mkpath(names);
    touch(names + "/m.mov");
    for (int n = 1; n <= 998; ++n)
        touch(QStringLiteral("%1/m %2.mov").arg(names).arg(n));
    QString safe;
    const double safePath = timeRuns(repeats, [&] { safe = createSafeFilePathFromBase(names + "/m.mov"); });
    const double listing = timeRuns(repeats, [&] { runFind({names, "-maxdepth", "1", "-name", "m*.mov"}); });
    if (safe != names + "/m 999.mov")
        std::fprintf(stdout, "unexpected: %s\n", qPrintable(safe));
    report("createSafeFilePathFromBase, 999 taken", safePath, "find DIR -maxdepth 1 -name 'm*.mov'", listing);
    return 0;
}
