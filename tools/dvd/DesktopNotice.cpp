/*
 * Posts one desktop notification over the session bus and waits at most five seconds for the
 * service. Success is reported only when an ordinary reply comes back.
 */
#include "tools/dvd/DesktopNotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

bool showDesktopNotice(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage notify =
        QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify");
    // Stays up until dismissed (timeout 0): the operator may be away from the screen.
    notify << QStringLiteral("Kivo-Video DVD Burner") << uint(0) << QStringLiteral("media-optical") << summary
           << body << QStringList() << QVariantMap{{"urgency", QVariant::fromValue(uchar(2))}} << int(0);
    // An error reply, a timeout or a missing service all give false.
    return bus.call(notify, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}
