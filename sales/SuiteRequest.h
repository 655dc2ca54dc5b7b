#pragma once
// A request that another application of the suite sends the sales station (KivoVideoAppNotification
// or KivoNotificationForVideo), read defensively: values of the wrong type count as missing.
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct SuiteRequest {
    enum class Kind { Purchase, SetCustomerID, PlayVideoFile, StatusOnly, Unknown };

    QString senderApp;
    QString action;
    QStringList sourceItems; // a single path becomes a one-element list; empty: none
    QString movieFile;       // "" counts as none
    QString moviePath;       // "playvideofile"
    QVariantMap userInfo;

    static SuiteRequest fromUserInfo(const QVariantMap& userInfo);
    Kind kind() const;
    // The actions of the camera station and of status reports, which the sales station lets pass.
    static bool okToSkipThisAction(const QString& action);
    bool isFromThisApplication() const;
};
