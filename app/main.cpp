// Kivo-Video: one program for every station of an event.
#include "app/KIVOApplication.h"
#include "app/MyAppDelegate.h"
#include "app/SingleInstance.h"
#include "platform/Defaults.h"
#include "platform/Log.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The signal handler writes to [1] and the event loop reads from [0]. Both stay -1 if socketpair
// fails.
int gSignalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    // The handler only calls write(). The actual quit happens later, on the Qt event loop, through
    // the notifier.
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(gSignalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the program the normal way, so child applications are asked to quit.
void quitOnSignals(QCoreApplication& app) {
    // If socketpair fails, no handler is installed and SIGTERM and SIGINT keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        // Reading the byte empties the socket, so the notifier does not fire again for the same
        // signal.
        [[maybe_unused]] const auto n = ::read(gSignalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}
} // namespace

int main(int argc, char** argv) {
    // Qt Multimedia's FFmpeg backend seeks frame-accurately; the user may still choose another.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    KIVOApplication app(argc, argv);
    KIVOApplication::setApplicationName("Kivo-Video");
    KIVOApplication::setOrganizationName("Kivo");

    // Arguments that start with '-' are skipped as options, and every other argument counts as a
    // file.
    QStringList files;
    for (const QString& arg : app.arguments().mid(1))
        if (!arg.startsWith('-'))
            files << arg;
    SingleInstance instance(SingleInstance::standardSocketPath());
    // With no files, no hand-over is tried and this start runs as its own program.
    if (!files.isEmpty() && instance.handOver(files)) {
        kivoLog(QStringLiteral("Handed %1 file(s) to the running Kivo-Video").arg(files.size()));
        return 0;
    }

    MyAppDelegate::initialize(Defaults::standardUserDefaults());
    MyAppDelegate delegate(Services::standard());
    delegate.awakeFromNib();
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // Listening begins only after the three launch calls, so handed files reach a delegate that
    // has finished launching.
    instance.listen([&delegate](const QStringList& handed) { delegate.openFiles(handed); });
    if (!files.isEmpty())
        delegate.openFiles(files);

    quitOnSignals(app);
    // aboutToQuit is emitted both after the signal path and after a normal quit, so the
    // termination hooks run on either path.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
        delegate.applicationShouldTerminate();
        delegate.applicationWillTerminate();
    });
    return KIVOApplication::exec();
}
