/*
 * Carries notifications between processes as one D-Bus signal. post turns the user info into XML
 * property-list text and sends the signal from the main thread, optionally waiting for a bus round
 * trip. The first addObserver subscribes to that signal from any sender, and onSignal parses the
 * XML back into a dictionary and hands it to the ObserverList. A failed subscription is retried,
 * and logged again, by each later addObserver.
 */
#include "platform/DistributedNotificationCenter.h"

#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/Plist.h"

#include <QDBusMessage>

namespace {
// Larger user info than this is not a notification but an attack or a mistake.
constexpr qsizetype kMaxUserInfoBytes = 256 * 1024;
} // namespace

DistributedNotificationCenter::DistributedNotificationCenter(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
    // Created on the session bus on the first call and never deleted.
    static auto* center = new DistributedNotificationCenter();
    return *center;
}

void DistributedNotificationCenter::addObserver(QObject* owner, const QString& name,
                                                NotificationHandler handler) {
    if (!m_subscribed) {
        // An empty service name matches the signal from every sender on the bus.
        m_subscribed = m_bus.isConnected() && m_bus.connect(QString(), kPath, kInterface, kSignal, this,
                                                            SLOT(onSignal(QString, QString, QString)));
        if (!m_subscribed)
            kivoLog("No D-Bus session bus: notifications from other applications will not arrive");
    }
    // An observer is kept even without a subscription, and starts receiving once a later call
    // subscribes.
    m_observers.add(owner, name, std::move(handler));
}

void DistributedNotificationCenter::removeObserver(QObject* owner, const QString& name) {
    m_observers.remove(owner, name);
}

bool DistributedNotificationCenter::post(const QString& name, const QString& object,
                                         const QVariantMap& userInfo, bool waitUntilSent) {
    const QByteArray xml = Plist::toXml(userInfo);
    if (xml.isEmpty()) {
        kivoLog(QStringLiteral("Not posting %1: its user info is not a property list").arg(name));
        return false;
    }
    if (MainThread::isMain())
        return postOnMain(name, object, xml, waitUntilSent);
    bool ok = true; // a post handed over without waiting counts as sent
    // ok is written only when waiting, and then runOnMain blocks until the lambda has run, so the
    // reference never outlives this call.
    MainThread::runOnMain(
        [this, name, object, xml, waitUntilSent, &ok] {
            const bool sent = postOnMain(name, object, xml, waitUntilSent);
            if (waitUntilSent)
                ok = sent;
        },
        waitUntilSent);
    return ok;
}

bool DistributedNotificationCenter::postOnMain(const QString& name, const QString& object,
                                               const QByteArray& userInfoXml, bool wait) {
    if (!m_bus.isConnected()) {
        kivoLog(QStringLiteral("Not posting %1: no D-Bus session bus").arg(name));
        return false;
    }
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kSignal);
    // The argument order must match onSignal's three string parameters.
    signal << name << object << QString::fromUtf8(userInfoXml);
    if (!m_bus.send(signal))
        return false;
    if (wait) {
        // The bus handles a connection's messages in order: once it has answered this call, it has
        // routed the signal sent before it.
        const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId"));
        return reply.type() == QDBusMessage::ReplyMessage;
    }
    return true;
}

void DistributedNotificationCenter::onSignal(const QString& name, const QString& object,
                                             const QString& userInfoXml) {
    const QByteArray xml = userInfoXml.toUtf8();
    QVariantMap userInfo;
    if (!xml.isEmpty()) {
        // Oversized text is refused before parsing and logged like unparseable text; an empty text
        // yields an empty dictionary instead.
        const auto parsed = xml.size() <= kMaxUserInfoBytes ? Plist::parse(xml) : std::nullopt;
        if (!parsed || parsed->typeId() != QMetaType::QVariantMap) {
            // The name is cut to 200 characters so one odd sender cannot flood the log with a long
            // name.
            kivoLog(
                QStringLiteral("Ignoring notification %1 from another application: its user info is not a "
                               "property-list dictionary")
                    .arg(name.left(200)));
            return;
        }
        userInfo = parsed->toMap();
    }
    m_observers.deliver({name, object, userInfo});
}
