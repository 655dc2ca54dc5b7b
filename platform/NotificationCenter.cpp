#include "platform/NotificationCenter.h"

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, NotificationHandler handler) {
    QMutexLocker lock(&m_lock);
    m_observers.push_back({owner, name, std::make_shared<NotificationHandler>(std::move(handler))});
    if (owner && !m_watchedOwners.contains(owner)) {
        m_watchedOwners.insert(owner);
        QObject::connect(
            owner, &QObject::destroyed, owner,
            [this, owner] {
                removeObserver(owner);
                QMutexLocker l(&m_lock);
                m_watchedOwners.remove(owner);
            },
            Qt::DirectConnection);
    }
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name) {
    QMutexLocker lock(&m_lock);
    std::erase_if(m_observers,
                  [&](const Observer& o) { return o.owner == owner && (name.isEmpty() || o.name == name); });
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    std::vector<Observer> matching;
    {
        QMutexLocker lock(&m_lock);
        for (const Observer& o : m_observers)
            if (o.name.isEmpty() || o.name == name)
                matching.push_back(o);
    }
    const Notification note{name, object, userInfo};
    for (const Observer& o : matching) {
        // An observer removed by an earlier handler of this same post is not called.
        bool stillThere = false;
        {
            QMutexLocker lock(&m_lock);
            for (const Observer& cur : m_observers)
                if (cur.handler == o.handler) {
                    stillThere = true;
                    break;
                }
        }
        if (stillThere)
            (*o.handler)(note);
    }
}
