// The remote-control server alone, for load tests: listens on the port given as the only argument,
// with a throw-away preferences store, until SIGTERM or SIGINT; then stops the server and exits.
#include "platform/Defaults.h"
#include "remote/HTTPServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2];
void onSignal(int) {
    const char byte = 1;
    (void)!::write(signalPipe[1], &byte, 1);
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("prefs.plist"));
    Defaults::setStandardUserDefaults(&defaults);
    defaults.setInteger(QByteArray(argv[1]).toInt(), sPrefHttpServerPort);

    HTTPServer* server = HTTPServer::sharedHTTPServer();
    server->start();
    if (server->state() != HTTPServer::Running) {
        std::fprintf(stderr, "could not start: %s\n", qPrintable(server->lastError()->localizedDescription));
        return 1;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        server->stop();
        app.quit();
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}
