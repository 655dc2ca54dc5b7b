#include "app/Environment.h"

#include "platform/Bundle.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QRegularExpression>

namespace Environment {

QString ipAddress(const QList<QPair<QString, QString>>& ipv4ByInterface,
                  const QString& defaultRouteInterface) {
    for (const QString& wanted : {QStringLiteral("en0"), defaultRouteInterface}) {
        if (wanted.isEmpty())
            continue;
        QString found;
        for (const auto& [name, address] : ipv4ByInterface)
            if (name == wanted)
                found = address;
        if (!found.isEmpty())
            return found;
    }
    return QStringLiteral("error");
}

QString defaultRouteInterface(const QString& procNetRoute) {
    // Iface Destination Gateway Flags ...; the default route has destination 00000000.
    const QStringList lines = procNetRoute.split('\n');
    // Starts at 1 to skip the header line. For example, "eth0 00000000 ..." splits into fields
    // whose second is 00000000, giving "eth0". Lines with fewer than two fields, such as a
    // trailing empty line, are ignored.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
        if (fields.size() >= 2 && fields[1] == "00000000")
            return fields[0];
    }
    return {};
}

QString currentIPAddress() {
    QList<QPair<QString, QString>> entries;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                entries.append({iface.name(), entry.ip().toString()});
    QFile routes("/proc/net/route");
    // If the file cannot be opened, the route text is empty, no default-route interface is found
    // and only "en0" is tried.
    const QString routeText =
        routes.open(QIODevice::ReadOnly) ? QString::fromLatin1(routes.readAll()) : QString();
    return ipAddress(entries, defaultRouteInterface(routeText));
}

QString versionText(bool hasBundle, const QVariantMap& info) {
    if (!hasBundle)
        return QStringLiteral("Unknown Version");
    QString text = info.value("CFBundleShortVersionString").toString();
    if (text.isEmpty())
        text = QStringLiteral("Unknown CFBundleShortVersionString");
    const QString notice = info.value("NSHumanReadableCopyright").toString();
    if (!notice.isEmpty())
        text += "  " + notice;
    return text;
}

} // namespace Environment
