#pragma once
// Sends one customer's data, optionally with a picture or movie file, to one of the operator's web
// services and announces the outcome.
//
// An upload starts when "UploadStartNotification" is posted with the upload info as user info.
// The handler picks the service from the upload info ("edViruzezInfo": e-mail or RW5 service;
// "uploadInfo": transit service), builds a query-string request or a multipart POST, sends it
// (asynchronously by default, guarded by a watchdog) and posts "UploadDoneNotification" followed
// by "UploadSuccessNotification" or "UploadFailNotification", each with the handler as object and
// the response dictionary as user info.
//
// The endpoints are preferences (web/WebPrefKeys.h); a service without one is not used.
#include "platform/Notification.h"
#include "web/KivoUploadRequest.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class KivoUrlHandler;

// The "sender" of an upload info (a QObject that also derives from this) hears the end of an
// asynchronous request.
class KivoUploadSender {
public:
    virtual ~KivoUploadSender() = default;
    virtual void didEndNSURLConnection(KivoUrlHandler* handler, const QVariantMap& context) = 0;
};

// Asked to relaunch the application when an upload hangs outside any connection.
class KivoUploadProgressDelegate {
public:
    virtual ~KivoUploadProgressDelegate() = default;
    virtual void relaunchApp(const QVariantMap& info) = 0;
};

class KivoUrlHandler : public QObject {
    Q_OBJECT
public:
    static constexpr int getUploadTimeOut = 60;
    // Answers larger than this are refused: the services answer with a few lines of XML.
    static constexpr qsizetype kMaxAnswerBytes = 16 * 1024 * 1024;
    static QByteArray userAgent() { return "Kivo-HttpUploader/version1.0.0/ORLANorlanORLAN"; }

    explicit KivoUrlHandler(QObject* parent = nullptr);
    ~KivoUrlHandler() override;

    void handleNotification_UploadStart(const Notification& note);
    void doRunHttpUploaderInThread(const QVariantMap& info);
    bool doRunHttpUploaderWithInfo(const QVariantMap& uploadInfo);
    bool doRunCustomAppsWithInfo(const QVariantMap& uploadInfo);
    bool doRunCustomAppsWithInfoNew(const QVariantMap& requestInfo);

    bool sendAndProcessUrlRequestAsync(const KivoUrlRequest& request, const QVariantMap& info);
    bool sendAndProcessUrlRequest(const KivoUrlRequest& request, QVariantMap& info);

    void setupUploadTimeOutTimer();
    void destroyUploadTimeOutTimer();
    void uploadTimerFired();

    void handleNotification_UploadDone(const Notification& note);
    // The outcome rules: true when the response dictionary describes a failed upload.
    static bool uploadFailed(const QVariantMap& response);

    KivoUploadProgressDelegate* fProgressDelegate = nullptr;
    QVariantMap fResponseDictionary;
    QByteArray fReceivedData;
    QPointer<QNetworkReply> fNSURLConn;
    bool fDoAsync = true;
    bool fStarted = false;
    bool fDoVerbose = false;
    // The watchdog's interval: the request time-out plus the upload time-out.
    int fUploadTimeOutMs = (KivoUploadRequest::getURLRequestTimeout + getUploadTimeOut) * 1000;

private:
    QNetworkReply* startReply(const KivoUrlRequest& request);
    // Collects the answer into `into`; a body over kMaxAnswerBytes aborts the reply.
    void collectAnswer(QNetworkReply* reply, QByteArray* into, bool* tooLarge);
    void connectionDidFinish(QNetworkReply* reply);
    void finishNSUrlConnection(bool doneAlreadyPosted);
    void postUploadDone(const QVariantMap& response);
    // What both paths report of a finished reply: status, headers, the answer, or the error.
    static QVariantMap responseForReply(QNetworkReply* reply, const QVariantMap& info, const QByteArray& data,
                                        bool tooLarge);
    static void processAnswer(QVariantMap& response, const QByteArray& body);
    static QVariantMap errorInfo(const QString& domain, int code, const QString& description);
    // The error of a request that got no usable answer; none when an HTTP answer arrived.
    static std::optional<QVariantMap> replyError(QNetworkReply* reply, bool tooLarge);
    QVariant selfObject() { return QVariant::fromValue<QObject*>(this); }

    QNetworkAccessManager* mNetwork;
    bool mAnswerTooLarge = false;
    QTimer* fUploadTimeOutTimer;
};
