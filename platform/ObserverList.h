#pragma once
// The observers of a notification centre: by name (empty: every name), each with the object that
// owns it, forgotten when that object is destroyed. Safe to use from several threads; a handler
// removed while a post is under way is not called after its removal.
#include "platform/Notification.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <memory>
#include <vector>

class ObserverList {
public:
    ObserverList() = default;
    ~ObserverList();
    ObserverList(const ObserverList&) = delete;
    ObserverList& operator=(const ObserverList&) = delete;

    void add(QObject* owner, const QString& name, NotificationHandler handler);
    // An empty name removes every observation of the owner.
    void remove(QObject* owner, const QString& name = {});
    // Calls the observers of the notification's name, in the order they were added.
    void deliver(const Notification& note);

private:
    struct Observer {
        QObject* owner;
        QString name;
        std::shared_ptr<NotificationHandler> handler;
    };
    bool stillObserving(const std::shared_ptr<NotificationHandler>& handler);

    QMutex m_lock;
    std::vector<Observer> m_observers;
    QHash<QObject*, QMetaObject::Connection> m_ownerWatches;
};
