#pragma once
// The observers of a notification centre: by name (empty: every name), each with the object that
// owns it. Safe to use from several threads; a handler removed while a post is under way is not
// called after its removal.
#include "platform/Notification.h"

#include <QMutex>
#include <QObject>
#include <memory>
#include <vector>

class ObserverList {
public:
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
};
