/*
 * Keeps observers in insertion order with shared handler pointers, and watches each owner's
 * destroyed signal to drop its observers. Delivery copies the matching handlers under the lock,
 * then calls each one without the lock after checking that it is still registered.
 */
#include "platform/ObserverList.h"

ObserverList::~ObserverList() {
    // The owner watches are cut so that an owner destroyed later does not call into this destroyed
    // list.
    for (const QMetaObject::Connection& watch : std::as_const(m_ownerWatches))
        QObject::disconnect(watch);
}

void ObserverList::add(QObject* owner, const QString& name, NotificationHandler handler) {
    QMutexLocker lock(&m_lock);
    m_observers.push_back({owner, name, std::make_shared<NotificationHandler>(std::move(handler))});
    // There is one watch per owner, however many names it observes; a null owner is never removed
    // automatically.
    if (owner && !m_ownerWatches.contains(owner))
        m_ownerWatches.insert(owner, QObject::connect(
                                         owner, &QObject::destroyed, owner,
                                         [this, owner] {
                                             remove(owner);
                                             // Relocked separately because remove takes and
                                             // releases the same non-recursive lock.
                                             QMutexLocker l(&m_lock);
                                             m_ownerWatches.remove(owner);
                                         },
                                         Qt::DirectConnection));
}

void ObserverList::remove(QObject* owner, const QString& name) {
    QMutexLocker lock(&m_lock);
    std::erase_if(m_observers,
                  [&](const Observer& o) { return o.owner == owner && (name.isEmpty() || o.name == name); });
}

bool ObserverList::stillObserving(const std::shared_ptr<NotificationHandler>& handler) {
    QMutexLocker lock(&m_lock);
    return std::any_of(m_observers.begin(), m_observers.end(),
                       [&](const Observer& o) { return o.handler == handler; });
}

void ObserverList::deliver(const Notification& note) {
    std::vector<std::shared_ptr<NotificationHandler>> matching;
    {
        QMutexLocker lock(&m_lock);
        for (const Observer& o : m_observers)
            if (o.name.isEmpty() || o.name == note.name)
                matching.push_back(o.handler);
    }
    // Calling without the lock lets a handler add, remove or post again; an observer added during
    // delivery misses this notification.
    for (const auto& handler : matching)
        if (stillObserving(handler))
            (*handler)(note);
}
