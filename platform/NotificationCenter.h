#pragma once
// In-process notifications. Observers run synchronously on the posting thread and are removed
// automatically when their owner is destroyed.
#include "platform/ObserverList.h"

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
    ObserverList m_observers;
};
