#pragma once
// Cross-process notifications over the D-Bus session bus. A notification is one broadcast signal
// carrying its name, an object text and the user info as an XML property list (a dictionary of
// strings, numbers, booleans, lists and dictionaries). Posts go out from the main thread; observers
// are called on the main thread, also while the program's windows are in the background.
#include "platform/ObserverList.h"

#include <QDBusConnection>
#include <QObject>

class DistributedNotificationCenter : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/org/kivo/DistributedNotification";
    static constexpr const char* kInterface = "org.kivo.DistributedNotification";
    static constexpr const char* kSignal = "Post";

    explicit DistributedNotificationCenter(QDBusConnection bus = QDBusConnection::sessionBus(),
                                           QObject* parent = nullptr);
    static DistributedNotificationCenter& defaultCenter();

    bool isConnected() const { return m_bus.isConnected(); }
    // The session bus it carries notifications on: this machine's.
    QDBusConnection bus() const { return m_bus; }

    // An empty name observes every notification. Observers go when their owner is destroyed.
    void addObserver(QObject* owner, const QString& name, NotificationHandler handler);
    void removeObserver(QObject* owner, const QString& name = {});

    // With waitUntilSent the call returns once the bus has taken the notification for delivery.
    // False when there is no bus or the user info is not a property-list dictionary.
    bool post(const QString& name, const QString& object, const QVariantMap& userInfo,
              bool waitUntilSent = false);

private Q_SLOTS:
    void onSignal(const QString& name, const QString& object, const QString& userInfoXml);

private:
    bool postOnMain(const QString& name, const QString& object, const QByteArray& userInfoXml, bool wait);

    QDBusConnection m_bus;
    ObserverList m_observers;
    bool m_subscribed = false;
};
