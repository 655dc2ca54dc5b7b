// Kivo-FlashWriter: writes the movies that "KivoFlashDriveNotification" hands over onto every USB drive
// plugged in (or into the folders prefFlashWriterTargetFolders lists), verifies each copy and unmounts
// the drive. Launched hidden by the program; quits on SIGTERM. One writer serves a session: a second
// one waits until the first ends.
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "tools/flash/FlashWriter.h"
#include "tools/flash/FlashWriterWindow.h"

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QSocketNotifier>
#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr const char* kFlashWriterService = "org.kivo.FlashWriter";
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
    std::unique_ptr<FlashWriter> writer;
    std::unique_ptr<FlashWriterWindow> window;
    auto startWriting = [&] {
        writer = std::make_unique<FlashWriter>(Defaults::standardUserDefaults(), center);
        window = std::make_unique<FlashWriterWindow>(*writer);
        if (qEnvironmentVariable("KIVO_LAUNCH_HIDDEN") != "1")
            window->show();
        kivoLog("Kivo-FlashWriter is listening for KivoFlashDriveNotification");
    };
    QDBusConnectionInterface* bus = center.bus().interface();
    if (!center.isConnected() || !bus) {
        kivoLog("Kivo-FlashWriter: no session bus; no hand-over can arrive");
        startWriting();
        return app.exec();
    }
    // One writer per session: two (the sales station's and one the output station launched on the
    // same machine) would each copy every movie. A later one waits in the bus's queue for the name
    // and takes over when the first ends.
    QObject::connect(bus, &QDBusConnectionInterface::serviceRegistered, &app, [&](const QString& name) {
        if (name == kFlashWriterService && !writer)
            startWriting();
    });
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> claim =
        bus->registerService(kFlashWriterService, QDBusConnectionInterface::QueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    if (!claim.isValid()) {
        kivoLog(QStringLiteral("Kivo-FlashWriter: cannot claim %1 (%2)")
                    .arg(kFlashWriterService, claim.error().message()));
        startWriting();
    } else if (claim.value() == QDBusConnectionInterface::ServiceQueued) {
        kivoLog("Kivo-FlashWriter: another flash writer serves this session; this one waits to take over");
    } else if (!writer) {
        startWriting();
    }
    return app.exec();
}
