// Kivo-FlashWriter: writes the movies that "KivoFlashDriveNotification" hands over onto every USB drive
// plugged in (or into the folders prefFlashWriterTargetFolders lists), verifies each copy and unmounts
// the drive. Launched hidden by the program; quits on SIGTERM.
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "tools/flash/FlashWriter.h"
#include "tools/flash/FlashWriterWindow.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int gSignalPipe[2] = {-1, -1};
void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gSignalPipe[1], &byte, 1);
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    // SIGTERM (the program's quit request) ends the event loop, so jobs stop and the window closes cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
        auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QApplication::quit);
        std::signal(SIGTERM, onTerminate);
        std::signal(SIGINT, onTerminate);
    }
    DistributedNotificationCenter& center = DistributedNotificationCenter::defaultCenter();
    if (!center.isConnected())
        kivoLog("Kivo-FlashWriter: no session bus; no hand-over can arrive");
    FlashWriter writer(Defaults::standardUserDefaults(), center);
    FlashWriterWindow window(writer);
    if (qEnvironmentVariable("KIVO_LAUNCH_HIDDEN") != "1")
        window.show();
    kivoLog("Kivo-FlashWriter is listening for KivoFlashDriveNotification");
    return app.exec();
}
