/*
 * Forwards every call to one ObserverList, so a post runs the matching handlers on the caller's
 * thread before it returns.
 */
#include "platform/NotificationCenter.h"

NotificationCenter& NotificationCenter::defaultCenter() {
    // Constructed on first use; the language makes this static-local initialization thread-safe.
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject* owner, const QString& name, NotificationHandler handler) {
    m_observers.add(owner, name, std::move(handler));
}

void NotificationCenter::removeObserver(QObject* owner, const QString& name) {
    m_observers.remove(owner, name);
}

void NotificationCenter::post(const QString& name, const QVariant& object, const QVariantMap& userInfo) {
    m_observers.deliver({name, object, userInfo});
}
