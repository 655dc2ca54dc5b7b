// kivo-dvd-burner: the disc burner behind the burn scripts.
//   kivo-dvd-burner burn TITLE LEAD-IN MOVIE LEAD-OUT   accepts a job, prints "success", burns in the
//   background kivo-dvd-burner quit                                prints "success" when no job is running
//   kivo-dvd-burner run TITLE LEAD-IN MOVIE LEAD-OUT    burns in the foreground (what the background job
//   runs)
// One job at a time: the job holds a lock on a file of the work folder while it runs. Each job
// writes its own log into the work folder's "logs" folder, and the last outcome into "last-result".
#include "platform/Defaults.h"
#include "tools/dvd/DesktopNotice.h"
#include "tools/dvd/DvdBurnJob.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int usage() {
    std::fputs("usage: kivo-dvd-burner burn|run TITLE LEAD-IN MOVIE LEAD-OUT\n"
               "       kivo-dvd-burner quit\n",
               stderr);
    return 2;
}

// Answers the lock file's descriptor, holding the lock, or -1 when a job holds it.
int takeJobLock(const QString& workFolder) {
    QDir().mkpath(workFolder);
    const int fd = ::open(QFile::encodeName(workFolder + "/job.lock").constData(), O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void writeLastResult(const QString& workFolder, const QString& text) {
    QFile file(workFolder + "/last-result");
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8() + '\n');
}

int quit(const BurnerSettings& settings) {
    const int lock = takeJobLock(settings.workFolder);
    if (lock < 0) {
        std::puts("a disc is still being made");
        return 1;
    }
    ::close(lock);
    std::puts("success");
    return 0;
}

int burn(const BurnerSettings& settings, const QStringList& args) {
    for (int i = 1; i < 4; ++i)
        if (!QFileInfo(args[i]).isReadable() || !QFileInfo(args[i]).isFile()) {
            std::printf("cannot read %s\n", qPrintable(args[i]));
            return 1;
        }
    const int lock = takeJobLock(settings.workFolder);
    if (lock < 0) {
        std::puts("a disc is still being made");
        return 1;
    }
    const QString logs = settings.workFolder + "/logs";
    QDir().mkpath(logs);
    const QString logPath = QStringLiteral("%1/burn-%2.log")
                                .arg(logs, QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-zzz"));
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::puts("cannot start the job");
        return 1;
    }
    if (pid == 0) {
        // The job: its own session, its own log, and the lock descriptor kept across exec.
        ::setsid();
        const int log = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int null = ::open("/dev/null", O_RDONLY);
        if (log >= 0) {
            ::dup2(log, STDOUT_FILENO);
            ::dup2(log, STDERR_FILENO);
        }
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
        QList<QByteArray> argv{self, "run"};
        for (int i = 0; i < 4; ++i)
            argv << args[i].toUtf8();
        std::vector<char*> raw;
        for (QByteArray& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(raw[0], raw.data());
        ::_exit(127);
    }
    ::close(lock);
    std::puts("success");
    return 0;
}

int run(const BurnerSettings& settings, const QStringList& args) {
    // Run directly (not from "burn"), the job takes the lock itself; the inherited one is held already.
    const int lock = takeJobLock(settings.workFolder);
    auto log = [](const QString& line) {
        if (line.isEmpty())
            return;
        std::printf("%s %s\n", qPrintable(QDateTime::currentDateTime().toString(Qt::ISODate)),
                    qPrintable(line));
        std::fflush(stdout);
    };
    DvdBurnJob job(settings, log);
    const QString result = job.run(args[0], args.mid(1, 3));
    const QString outcome = result.isEmpty() ? QStringLiteral("failed \"%1\"").arg(args[0])
                                             : QStringLiteral("success \"%1\" %2").arg(args[0], result);
    log(outcome);
    writeLastResult(settings.workFolder, outcome);
    // The station was told "success" when the job was accepted: a failure now must reach the
    // operator some other way.
    if (result.isEmpty()) {
        const QString why = job.problem().isEmpty()
                                ? QStringLiteral("See the burner's log in %1/logs.").arg(settings.workFolder)
                                : job.problem();
        if (!showDesktopNotice(QStringLiteral("The disc \"%1\" was not made").arg(args[0]), why))
            log("No desktop notification service to show the failure on");
    }
    if (lock >= 0)
        ::close(lock);
    return result.isEmpty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    const BurnerSettings settings = BurnerSettings::fromDefaults(Defaults::standardUserDefaults());
    if (command == "quit")
        return quit(settings);
    if (args.size() != 4)
        return usage();
    if (command == "burn")
        return burn(settings, args);
    if (command == "run")
        return run(settings, args);
    return usage();
}
