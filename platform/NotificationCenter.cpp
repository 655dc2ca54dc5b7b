#include "platform/NotificationCenter.h"

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, NotificationHandler handler) {
    m_observers.add(owner, name, std::move(handler));
    QMutexLocker lock(&m_ownersLock);
    if (owner && !m_watchedOwners.contains(owner)) {
        m_watchedOwners.insert(owner);
        QObject::connect(
            owner, &QObject::destroyed, owner,
            [this, owner] {
                removeObserver(owner);
                QMutexLocker l(&m_ownersLock);
                m_watchedOwners.remove(owner);
            },
            Qt::DirectConnection);
    }
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name) {
    m_observers.remove(owner, name);
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    m_observers.deliver({name, object, userInfo});
}
