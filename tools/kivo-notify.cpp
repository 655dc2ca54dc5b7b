// kivo-notify: post or watch the cross-process notifications of the suite, from a shell.
//   kivo-notify post NAME [--object TEXT] [--wait] [--json '{...}'] key=value ... key=[a,b] ...
//   kivo-notify listen [NAME...]
#include "platform/DistributedNotificationCenter.h"
#include "tools/ToolArguments.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {
int usage() {
    std::fputs(
        "usage: kivo-notify post NAME [--object TEXT] [--wait] [--json JSON] key=value ... key=[a,b] ...\n"
        "       kivo-notify listen [NAME...]\n",
        stderr);
    return 2;
}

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
    auto* center = new DistributedNotificationCenter(QDBusConnection::sessionBus(), qApp);
    if (!center->isConnected()) {
        std::fputs("kivo-notify: no D-Bus session bus\n", stderr);
        return 1;
    }
    center->addObserver(qApp, "", [names](const Notification& n) {
        if (!names.isEmpty() && !names.contains(n.name))
            return;
        QJsonObject line{{"name", n.name},
                         {"object", n.object.toString()},
                         {"userInfo", QJsonObject::fromVariantMap(n.userInfo)}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    });
    std::fputs("kivo-notify: listening\n", stderr);
    return QCoreApplication::exec();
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
    return usage();
}
