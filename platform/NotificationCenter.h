#pragma once
// In-process notifications. Observers run synchronously on the posting thread and are removed
// automatically when their owner is destroyed.
#include "platform/Notification.h"

#include <QMutex>
#include <QObject>
#include <QSet>
#include <memory>
#include <vector>

class NotificationCenter {
public:
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notification.
    void addObserver(QObject* owner, const QString& name, NotificationHandler handler);
    // An empty name removes every observation of the owner.
    void removeObserver(QObject* owner, const QString& name = {});
    void post(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});

private:
    struct Observer {
        QObject* owner;
        QString name;
        std::shared_ptr<NotificationHandler> handler;
    };
    QMutex m_lock;
    std::vector<Observer> m_observers;
    QSet<QObject*> m_watchedOwners;
};
