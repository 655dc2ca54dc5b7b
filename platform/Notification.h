#pragma once
#include <QString>
#include <QVariant>
#include <functional>

// One posted notification: its name, an object (a QObject*, a dictionary, a text) and user info.
struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

using NotificationHandler = std::function<void(const Notification&)>;
