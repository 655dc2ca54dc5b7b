// kivo-notify: post or watch the cross-process notifications of the suite, and drive the running
// station, from a shell.
//   kivo-notify post NAME [--object TEXT] [--wait] [--json '{...}'] key=value ... key=[a,b] ...
//   kivo-notify listen [NAME...]
//   kivo-notify action [--station camera|sales|output] NAME
//   kivo-notify answer [--station camera|sales|output] BUTTON
//   kivo-notify state [--station camera|sales|output]
#include "platform/DistributedNotificationCenter.h"
#include "platform/StationBus.h"
#include "tools/ToolArguments.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {
int usage() {
    std::fputs(
        "usage: kivo-notify post NAME [--object TEXT] [--wait] [--json JSON] key=value ... key=[a,b] ...\n"
        "       kivo-notify listen [NAME...]\n"
        "       kivo-notify action [--station camera|sales|output] NAME\n"
        "       kivo-notify answer [--station camera|sales|output] BUTTON\n"
        "       kivo-notify state [--station camera|sales|output]\n",
        stderr);
    return 2;
}

// The first argument is the name; the rest are options or key=value pairs, read left to right.
int post(const QStringList& args) {
    if (args.isEmpty())
        return usage();
    const QString name = args.first();
    QString object;
    QVariantMap userInfo;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--wait")
            continue; // every post from here waits: the process ends right after it
        if ((a == "--object" || a == "--json") && i + 1 < args.size()) {
            const QString value = args[++i];
            if (a == "--object") {
                object = value;
                continue;
            }
            const QJsonDocument doc = QJsonDocument::fromJson(value.toUtf8());
            if (!doc.isObject()) {
                std::fprintf(stderr, "kivo-notify: --json needs a JSON object\n");
                return 2;
            }
            // Keys from the JSON object replace any earlier value of the same key, and later
            // arguments replace these in turn.
            userInfo.insert(doc.object().toVariantMap());
            continue;
        }
        const auto kv = ToolArguments::parseKeyValue(a);
        if (!kv) {
            std::fprintf(stderr, "kivo-notify: \"%s\" is not key=value\n", qPrintable(a));
            return 2;
        }
        userInfo.insert(kv->first, kv->second);
    }
    DistributedNotificationCenter center;
    if (!center.isConnected()) {
        std::fputs("kivo-notify: no D-Bus session bus\n", stderr);
        return 1;
    }
    return center.post(name, object, userInfo, true) ? 0 : 1;
}

int listen(const QStringList& names) {
    // Parented to qApp, so the center lives as long as the event loop below.
    auto* center = new DistributedNotificationCenter(QDBusConnection::sessionBus(), qApp);
    if (!center->isConnected()) {
        std::fputs("kivo-notify: no D-Bus session bus\n", stderr);
        return 1;
    }
    // The empty name observes every notification; filtering by the names given happens here, and
    // with no names everything is printed.
    center->addObserver(qApp, "", [names](const Notification& n) {
        if (!names.isEmpty() && !names.contains(n.name))
            return;
        QJsonObject line{{"name", n.name},
                         {"object", n.object.toString()},
                         {"userInfo", QJsonObject::fromVariantMap(n.userInfo)}};
        // One compact JSON object per line, flushed at once, so a pipe reader gets each
        // notification as it arrives.
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    });
    // Written to stderr, so stdout carries only the JSON lines.
    std::fputs("kivo-notify: listening\n", stderr);
    // Runs until the process is stopped from outside.
    return QCoreApplication::exec();
}
int fail(const QString& message) {
    std::fprintf(stderr, "kivo-notify: %s\n", qPrintable(message));
    return 1;
}

// The bus name of the station asked for, or of the one station running; "" with a message when none.
QString stationService(const QDBusConnection& bus, const QString& station, QString* error) {
    // For a named station the service name is returned even when an error is set, so callers must
    // test the error, not the service.
    if (!station.isEmpty()) {
        const QString service = StationBus::serviceName(station);
        if (service.isEmpty())
            *error = QStringLiteral("\"%1\" is no station (camera, sales or output)").arg(station);
        else if (!StationBus::isRunning(bus, station))
            *error = QStringLiteral("no %1 station is running").arg(station);
        return service;
    }
    // With no station named, exactly one running station is needed; none, or more than one, is an
    // error.
    QStringList running;
    for (const QString& name : StationBus::stationNames())
        if (StationBus::isRunning(bus, name))
            running << name;
    if (running.size() == 1)
        return StationBus::serviceName(running.first());
    *error = running.isEmpty() ? QStringLiteral("no station is running")
                               : QStringLiteral("several stations are running (%1): name one with --station")
                                     .arg(running.join(", "));
    return {};
}

// Calls the running station: action NAME, answer BUTTON, state.
int callStation(const QString& verb, QStringList args) {
    QString station;
    // --station may stand anywhere and is removed together with its value before the remaining
    // arguments are counted; ["--station", "camera", "Record"] leaves ["Record"].
    if (const qsizetype at = args.indexOf("--station"); at >= 0) {
        if (at + 1 >= args.size())
            return usage();
        station = args[at + 1];
        args.remove(at, 2);
    }
    // state takes no argument; action and answer take exactly one.
    if (args.size() != (verb == "state" ? 0 : 1))
        return usage();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail("no D-Bus session bus");
    QString error;
    const QString service = stationService(bus, station, &error);
    if (!error.isEmpty())
        return fail(error);
    const QString method = verb == "action" ? "Trigger" : verb == "answer" ? "Answer" : "State";
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, StationBus::kPath, StationBus::kInterface, method);
    if (!args.isEmpty())
        call << args.first();
    // Waits up to 10000 ms, that is 10 seconds, for the station's reply.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail(QStringLiteral("%1: %2").arg(reply.errorName(), reply.errorMessage()));
    // A reply without arguments yields an invalid QVariant: state then prints an empty line, and
    // action or answer counts it as no.
    const QVariant value = reply.arguments().value(0);
    if (verb == "state") {
        std::printf("%s\n", qPrintable(value.toString()));
        return 0;
    }
    return value.toBool() ? 0 : fail(QStringLiteral("the station answered no"));
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName("kivo-notify");
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString verb = args.takeFirst();
    if (verb == "post")
        return post(args);
    if (verb == "listen")
        return listen(args);
    // The three station verbs share one path and differ only in the method called.
    if (verb == "action" || verb == "answer" || verb == "state")
        return callStation(verb, args);
    return usage();
}
