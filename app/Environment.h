#pragma once
// What the shell learns about the machine and its own bundle at start.
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

namespace Environment {
// The IPv4 address of interface "en0" (the last one wins). Linux rarely names an interface "en0":
// without one, the interface that carries the default route stands in. "error" when neither has one.
QString ipAddress(const QList<QPair<QString, QString>>& ipv4ByInterface,
                  const QString& defaultRouteInterface);
// The interface of the default route from the text of /proc/net/route, or "".
QString defaultRouteInterface(const QString& procNetRoute);
// This machine's interfaces and routes, through the two functions above.
QString currentIPAddress();
// "1.0.0  Copyright ..." from the bundle's information.
QString versionText(bool hasBundle, const QVariantMap& info);
} // namespace Environment
