/*
 * Builds upload requests in two stages. A site step checks the upload info for the fields a
 * service needs, reads the service's endpoint from the user defaults and returns a copy of the
 * info that carries "keys" and "baseUrl". A builder then turns that map into a GET whose query
 * string holds the keys, or into a multipart POST whose body holds them. A POST body holds either
 * the form fields with an optional image file or a single XML part from the XML writer, and every
 * body uses the shared boundary.
 */
#include "web/KivoUploadRequest.h"

#include "platform/Defaults.h"
#include "platform/Log.h"
#include "web/InspectionCopy.h"
#include "web/KivoPostBody.h"
#include "web/KivoXmlWriter.h"
#include "web/WebPrefKeys.h"

#include <QUrl>

namespace {
const QString kKeys = QStringLiteral("keys");
const QString kBaseUrl = QStringLiteral("baseUrl");

// "Inside Class => method..." followed by the message.
void logIn(const char* prettyFunction, const QString& message) {
    kivoLog(kivoEntryText(prettyFunction) + message);
}

// A text value trimmed, an array joined with ","; other kinds unchanged.
QVariant fieldValue(const QVariant& value) {
    // Callers can pass raw lists: {"a@x","b@y"} becomes the single field "a@x,b@y". Numbers, bools
    // and other kinds pass through unchanged, and KivoPostBody::appendData then logs them and
    // leaves them out.
    if (value.typeId() == QMetaType::QString)
        return value.toString().trimmed();
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(',');
    return value;
}

KivoPostBody fieldsBody(const QVariantMap& keys) {
    // The body opens with one delimiter because each appended part writes its own closing
    // delimiter; QVariantMap iterates in key order, so the fields appear sorted by name.
    KivoPostBody body(KivoUploadRequest::getBoundaryString());
    body.appendBoundary();
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        body.appendData(fieldValue(it.value()), it.key());
    return body;
}

// An endpoint preference, or empty (logged) when the installation has not set it.
QString endpoint(const char* key, const QString& path) {
    QString value = Defaults::standardUserDefaults().stringForKey(QString::fromLatin1(key)).trimmed();
    if (value.isEmpty()) {
        kivoLog(QStringLiteral("Inside KivoUploadRequest => endpoint...no endpoint set in %1")
                    .arg(QLatin1String(key)));
        return {};
    }
    while (!path.isEmpty() && value.endsWith('/'))
        value.chop(1);
    return value + path;
}

QStringList emailsOf(const QVariantMap& info) {
    QStringList emails = info.value(QStringLiteral("emails")).toStringList();
    // The single "email" is added after the "emails" list, so an address found in both appears
    // twice.
    if (const QString one = info.value(QStringLiteral("email")).toString(); !one.isEmpty())
        emails << one;
    return emails;
}

void insertIfPresent(QVariantMap& keys, const QString& key, const QVariant& value) {
    // A key missing from the upload info yields an invalid QVariant and is skipped, as is a null
    // one, so that parameter is left out of the request.
    if (value.isValid() && !value.isNull())
        keys.insert(key, value);
}

// What a site step gives: the upload info with the service's parameters and endpoint.
QVariantMap withKeys(const QVariantMap& uploadInfo, const QVariantMap& keys, const QString& baseUrl) {
    // The copy keeps every field of the upload info, so later steps still read "edFileName" and
    // "sender" from the same map.
    QVariantMap request = uploadInfo;
    request.insert(kKeys, keys);
    request.insert(kBaseUrl, baseUrl);
    return request;
}

QNetworkRequest baseRequest(const QUrl& url) {
    QNetworkRequest request(url);
    // The transfer timeout is in milliseconds, so the 60-second constant becomes 60000.
    // AlwaysNetwork keeps a cached answer from standing in for the upload.
    request.setTransferTimeout(KivoUploadRequest::getURLRequestTimeout * 1000);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return request;
}
} // namespace

std::optional<QVariantMap> KivoUploadRequest::addKeysForDeduvEmailUpload(const QVariantMap& uploadInfo) {
    KIVO_ENTRY();
    const QVariantMap viruzez = uploadInfo.value(QStringLiteral("edViruzezInfo")).toMap();
    const QString customerId = viruzez.value(QString::fromLatin1(prefCustomerIdKey)).toString().trimmed();
    QVariant emails = viruzez.value(QStringLiteral("emails"));
    // "emails" wins when it is present; a lone "email" is wrapped as a one-item list. The check
    // uses toStringList, so an empty list fails just like a missing customer id.
    if (!emails.isValid() && viruzez.contains(QStringLiteral("email")))
        emails = QStringList{viruzez.value(QStringLiteral("email")).toString()};
    if (customerId.isEmpty() || emails.toStringList().isEmpty()) {
        logIn(__PRETTY_FUNCTION__,
              QStringLiteral("Emails and CustomerID REQUIRED... customerId=[%1] and emails=[%2]")
                  .arg(customerId, emails.toStringList().join(',')));
        return std::nullopt;
    }
    const QString baseUrl = endpoint(sPrefWebEmailServiceUrl, {});
    if (baseUrl.isEmpty())
        return std::nullopt;
    // "emails" keeps its original kind here. Both the GET and the form builders later join the
    // list with commas.
    QVariantMap keys{{QStringLiteral("fuseaction"), QStringLiteral("customapps.deduv")},
                     {QStringLiteral("client"), customerId},
                     {QStringLiteral("emails"), emails}};
    insertIfPresent(keys, QStringLiteral("photographer"), uploadInfo.value(QStringLiteral("edUser")));
    insertIfPresent(keys, QStringLiteral("password"), uploadInfo.value(QStringLiteral("edPasswd")));
    insertIfPresent(keys, QStringLiteral("event"), uploadInfo.value(QStringLiteral("edEventName")));
    return withKeys(uploadInfo, keys, baseUrl);
}

std::optional<QVariantMap> KivoUploadRequest::addKeysForRW5Site(const QVariantMap& uploadInfo) {
    KIVO_ENTRY();
    const QVariantMap viruzez = uploadInfo.value(QStringLiteral("edViruzezInfo")).toMap();
    const QString customerId = viruzez.value(QString::fromLatin1(prefCustomerIdKey)).toString().trimmed();
    if (customerId.isEmpty()) {
        logIn(__PRETTY_FUNCTION__, QStringLiteral("customerId is REQUIRED but is NIL??????"));
        return std::nullopt;
    }
    const QString baseUrl = endpoint(sPrefWebRW5ServiceHost, QStringLiteral("/index.php"));
    if (baseUrl.isEmpty())
        return std::nullopt;
    // Account and code each prefer the site's own entry and fall back to the upload's credentials
    // only when the site lacks the key entirely; an empty string in the site entry still wins.
    const auto either = [&](const char* own, const char* fallback) {
        const QVariant value = viruzez.value(QString::fromLatin1(own));
        return value.isValid() ? value : uploadInfo.value(QString::fromLatin1(fallback));
    };
    // The fuse action is sent as stored. doRunHttpUploaderWithInfo routes here only after matching
    // it against "upload.rw5" without regard to case, so the stored spelling is what goes out.
    QVariantMap keys{{QStringLiteral("fuseaction"), viruzez.value(QString::fromLatin1(prefCustomFuseAction))},
                     {QStringLiteral("ids"), customerId},
                     {QStringLiteral("emails"), emailsOf(viruzez)}};
    insertIfPresent(keys, QStringLiteral("account"), either("account", "edUser"));
    insertIfPresent(keys, QStringLiteral("code"), either("code", "edPasswd"));
    insertIfPresent(keys, QStringLiteral("event"), uploadInfo.value(QStringLiteral("edEventName")));
    return withKeys(uploadInfo, keys, baseUrl);
}

std::optional<QVariantMap> KivoUploadRequest::addKeysForTransitSite(const QVariantMap& uploadInfo) {
    KIVO_ENTRY();
    // The transit fields sit under their own "uploadInfo" key. The group code is checked before
    // the ticket number, so only the first one missing is logged.
    const QVariantMap transit = uploadInfo.value(QStringLiteral("uploadInfo")).toMap();
    const QString groupCode = transit.value(QStringLiteral("groupCode")).toString().trimmed();
    const QString ticketNumber = transit.value(QStringLiteral("ticketNumber")).toString().trimmed();
    if (groupCode.isEmpty()) {
        logIn(__PRETTY_FUNCTION__, QStringLiteral("groupcode is REQUIRED but is NIL??????"));
        return std::nullopt;
    }
    if (ticketNumber.isEmpty()) {
        logIn(__PRETTY_FUNCTION__, QStringLiteral("ticketnumber is REQUIRED but is NIL??????"));
        return std::nullopt;
    }
    const QString baseUrl = endpoint(sPrefWebUploadServiceHost, QStringLiteral("/index.php"));
    if (baseUrl.isEmpty())
        return std::nullopt;
    QVariantMap keys{{QStringLiteral("fuseaction"), QStringLiteral("transit.upload")},
                     {QStringLiteral("groupcode"), groupCode},
                     {QStringLiteral("ticketnumber"), ticketNumber}};
    insertIfPresent(keys, QStringLiteral("username"), uploadInfo.value(QStringLiteral("edUser")));
    insertIfPresent(keys, QStringLiteral("password"), uploadInfo.value(QStringLiteral("edPasswd")));
    return withKeys(uploadInfo, keys, baseUrl);
}

QString KivoUploadRequest::buildCustomURLString(const QVariantMap& requestInfo) {
    const QVariantMap keys = requestInfo.value(kKeys).toMap();
    QStringList pairs;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const QVariant& value = it.value();
        QString encoded;
        // Values are encoded as form components, so an "&" or "=" inside one stays part of it.
        if (value.typeId() == QMetaType::QString) {
            encoded = QString::fromLatin1(QUrl::toPercentEncoding(value.toString().trimmed()));
        } else if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
            QStringList items;
            // List items are percent-encoded one by one but are not trimmed, and the comma between
            // them stays literal: {"a b","c"} gives "a%20b,c".
            for (const QString& item : value.toStringList())
                items << QString::fromLatin1(QUrl::toPercentEncoding(item));
            encoded = items.join(',');
        } else {
            // Numbers, bools and maps are logged and left out of the query.
            kivoLog(
                QStringLiteral("Inside KivoUrlHandler => buildCustomURLString...Skipping Key[%1] = [%2]...")
                    .arg(it.key(), value.toString()));
            continue;
        }
        pairs << it.key() + '=' + encoded;
    }
    const QString base = requestInfo.value(kBaseUrl).toString();
    // With no usable keys the base URL is returned unchanged, without a "?". Keys {fuseaction:"x",
    // client:"7"} give "base?client=7&fuseaction=x", sorted by key.
    return pairs.isEmpty() ? base : base + '?' + pairs.join('&');
}

std::optional<KivoUrlRequest> KivoUploadRequest::buildURLRequestString(const QVariantMap& requestInfo) {
    KIVO_ENTRY();
    // fromEncoded takes the already percent-encoded text as it is, so nothing is encoded twice. A
    // URL without a scheme, as an empty base URL gives, is rejected.
    const QUrl url = QUrl::fromEncoded(buildCustomURLString(requestInfo).toUtf8());
    if (!url.isValid() || url.scheme().isEmpty()) {
        logIn(__PRETTY_FUNCTION__,
              QStringLiteral("not a valid URL: [%1]").arg(requestInfo.value(kBaseUrl).toString()));
        return std::nullopt;
    }
    return KivoUrlRequest{baseRequest(url), {}, false};
}

std::optional<KivoUrlRequest> KivoUploadRequest::buildURLRequestPostForm(const QVariantMap& requestInfo) {
    KIVO_ENTRY();
    // A file name is required unless "doNotUploadImage" is set, and the XML method is held to this
    // as well.
    const bool withoutFile = requestInfo.value(QStringLiteral("doNotUploadImage")).toBool();
    const QString fileName = requestInfo.value(QStringLiteral("edFileName")).toString();
    const QUrl url(requestInfo.value(kBaseUrl).toString());
    if (!url.isValid() || url.scheme().isEmpty() || !requestInfo.contains(kKeys) ||
        (!withoutFile && fileName.isEmpty())) {
        logIn(__PRETTY_FUNCTION__, QStringLiteral("baseUrl, keys and edFileName are REQUIRED..."));
        return std::nullopt;
    }
    const QVariantMap keys = requestInfo.value(kKeys).toMap();
    QByteArray body;
    // The XML method takes precedence over both form variants. Each branch writes a copy of its
    // body under its own file name.
    if (requestInfo.value(QStringLiteral("doXmlMethod")).toBool()) {
        body = buildCustomPostBodyDataAsXMLData3(requestInfo);
        InspectionCopy::write(QStringLiteral("postBodyWithXMLData.txt"), body);
    } else if (withoutFile) {
        body = buildCustomPostBodyData(keys);
        InspectionCopy::write(QStringLiteral("postBodyWithOUTImage.txt"), body);
    } else {
        body = buildCustomPostBodyData(keys, fileName, QStringLiteral("imgfile"));
        InspectionCopy::write(QStringLiteral("postBodyWithImage2.txt"), body);
    }
    if (body.isEmpty()) {
        logIn(__PRETTY_FUNCTION__, QStringLiteral("postBody returned NIL?????"));
        return std::nullopt;
    }
    QNetworkRequest request = baseRequest(url);
    // The header names the same boundary the body was built with, because both come from
    // getBoundaryString.
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + getBoundaryString().toUtf8());
    return KivoUrlRequest{request, body, true};
}

QByteArray KivoUploadRequest::buildCustomPostBodyData(const QVariantMap& keys) {
    return fieldsBody(keys).bytes;
}

QByteArray KivoUploadRequest::buildCustomPostBodyData(const QVariantMap& keys, const QString& imagePath,
                                                      const QString& key) {
    KivoPostBody body = fieldsBody(keys);
    // The result of appendImageData2 is not checked: a missing file leaves only the field parts,
    // and the body still ends on a delimiter.
    body.appendImageData2(imagePath, key);
    return body.bytes;
}

QByteArray KivoUploadRequest::buildCustomPostBodyDataAsXMLData3(const QVariantMap& requestInfo) {
    KivoXmlWriter writer;
    // The writer gets the "userdata" to "user" lookup before the conversion. The root name is
    // "printstation" when the request gives none or an empty one.
    writer.mLookupArrayName = {{QStringLiteral("userdata"), QStringLiteral("user")}};
    const QString rootName = requestInfo.value(QStringLiteral("mainXmlKeyName")).toString();
    QVariantMap info{
        {QStringLiteral("dictionary"), requestInfo.value(kKeys)},
        {QStringLiteral("mainXmlKeyName"), rootName.isEmpty() ? QStringLiteral("printstation") : rootName}};
    // "attributes" is passed only when present, so otherwise the writer sees no key at all.
    if (requestInfo.contains(QStringLiteral("attributes")))
        info.insert(QStringLiteral("attributes"), requestInfo.value(QStringLiteral("attributes")));
    writer.doStartConversion3(info);
    // The whole XML document goes out as a single part named "data" after the opening delimiter,
    // and no form fields are added.
    KivoPostBody body(getBoundaryString());
    body.appendBoundary();
    body.appendData(writer.mString.toUtf8(), QStringLiteral("data"), QStringLiteral("text/xml"));
    return body.bytes;
}
