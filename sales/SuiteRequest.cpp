/*
 * Turns a suite request's userInfo map into typed fields and classifies its action; action names
 * compare case-insensitively, and the raw map is kept beside the extracted values.
 */
#include "sales/SuiteRequest.h"

#include "platform/NotificationNames.h"

namespace {
QString textOf(const QVariant& value) {
    // Only a real string counts: a number or a list under the key yields an empty string, not its
    // conversion.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool is(const QString& action, const char* name) {
    return action.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}
} // namespace

SuiteRequest SuiteRequest::fromUserInfo(const QVariantMap& userInfo) {
    SuiteRequest r;
    r.userInfo = userInfo;
    r.senderApp = textOf(userInfo.value(kKeySenderApp));
    r.action = textOf(userInfo.value(kKeyAction));
    // Map keys match exactly, unlike action names.
    r.movieFile = textOf(userInfo.value("movieFile"));
    r.moviePath = textOf(userInfo.value("moviepath"));
    const QVariant source = userInfo.value("sourceItem");
    // sourceItem may be one path or a list; empty strings and non-string items are dropped, so
    // {"a", 3, ""} gives ["a"].
    if (source.typeId() == QMetaType::QString) {
        if (!source.toString().isEmpty())
            r.sourceItems << source.toString();
    } else if (source.typeId() == QMetaType::QVariantList || source.typeId() == QMetaType::QStringList) {
        for (const QVariant& item : source.toList())
            if (item.typeId() == QMetaType::QString && !item.toString().isEmpty())
                r.sourceItems << item.toString();
    }
    return r;
}

bool SuiteRequest::okToSkipThisAction(const QString& action) {
    for (const char* name : {"GetStatus", "StopRecording", "StartRecording", "statusIsRecording",
                             "statusNotRecording", "statusMovieThumbnailCreated"})
        if (is(action, name))
            return true;
    return false;
}

SuiteRequest::Kind SuiteRequest::kind() const {
    if (is(action, "burnVideo"))
        return Kind::Purchase;
    if (is(action, "SetCustomerID"))
        return Kind::SetCustomerID;
    if (is(action, "playvideofile"))
        return Kind::PlayVideoFile;
    // Status and recording actions become StatusOnly; any other action, including an empty or
    // missing one, is Unknown.
    if (okToSkipThisAction(action))
        return Kind::StatusOnly;
    return Kind::Unknown;
}

bool SuiteRequest::isFromThisApplication() const {
    return senderApp.compare(kThisSenderApp, Qt::CaseInsensitive) == 0;
}
