#pragma once
// Turns an upload info into the request for one of the operator's services. A site step adds the
// service's parameters ("keys") and endpoint ("baseUrl"); a builder makes the query-string GET or
// the multipart/form-data POST (form fields and a file, or one XML part).
#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QVariant>
#include <optional>

// A request ready to send: a GET without body, or a POST with one.
struct KivoUrlRequest {
    QNetworkRequest request;
    QByteArray body;
    bool isPost = false;
};

class KivoUploadRequest {
public:
    KivoUploadRequest() = delete;

    static constexpr int getURLRequestTimeout = 60;
    static QString getBoundaryString() { return QStringLiteral("0xKhTmLbOuNdArY"); }

    // Site steps: a copy of the upload info with "keys" and "baseUrl", or none (logged) when
    // required data or the service's endpoint is missing.
    static std::optional<QVariantMap> addKeysForDeduvEmailUpload(const QVariantMap& uploadInfo);
    static std::optional<QVariantMap> addKeysForRW5Site(const QVariantMap& uploadInfo);
    static std::optional<QVariantMap> addKeysForTransitSite(const QVariantMap& uploadInfo);

    static std::optional<KivoUrlRequest> buildURLRequestString(const QVariantMap& requestInfo);
    static std::optional<KivoUrlRequest> buildURLRequestPostForm(const QVariantMap& requestInfo);
    static QString buildCustomURLString(const QVariantMap& requestInfo);
    static QByteArray buildCustomPostBodyData(const QVariantMap& keys);
    static QByteArray buildCustomPostBodyData(const QVariantMap& keys, const QString& imagePath,
                                              const QString& key);
    static QByteArray buildCustomPostBodyDataAsXMLData3(const QVariantMap& requestInfo);
};
