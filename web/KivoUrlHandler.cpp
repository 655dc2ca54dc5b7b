/*
 * Runs an upload from a start notification to a done notification. The start handler queues the
 * work; doRunHttpUploaderWithInfo picks a service, and a KivoUploadRequest site step and builder
 * make the request. The request is sent either asynchronously, tracked through fNSURLConn,
 * fReceivedData and fResponseDictionary, or synchronously in a local event loop. Either way the
 * reply becomes a response map that holds the status code, headers, body, error and the service's
 * status and message. That map is handed to the sender named in the info or posted as the done
 * notification, which the handler's own observer reposts as success or failure.
 */
#include "web/KivoUrlHandler.h"

#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "web/InspectionCopy.h"
#include "web/KivoNSXmlParser.h"
#include "web/KivoUploadRequest.h"
#include "web/WebPrefKeys.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {
const QString kBaseUrl = QStringLiteral("baseUrl");
const QString kStatus = QStringLiteral("httpOurCustomStatus");
const QString kMessage = QStringLiteral("httpOurCustomMessage");
const QString kStatusCode = QStringLiteral("httpStatusCode");
const QString kReturnData = QStringLiteral("httpReturnData");
const QString kError = QStringLiteral("httpError");
const QString kFail = QStringLiteral("FAIL");

bool sameText(const QVariant& value, const QString& text) {
    return value.toString().compare(text, Qt::CaseInsensitive) == 0;
}

// "Inside Class => method..." followed by the message.
void logIn(const char* prettyFunction, const QString& message) {
    kivoLog(kivoEntryText(prettyFunction) + message);
}
} // namespace

KivoUrlHandler::KivoUrlHandler(QObject* parent)
    : QObject(parent), mNetwork(new QNetworkAccessManager(this)), fUploadTimeOutTimer(new QTimer(this)) {
    // Single shot: the timer fires at most once per start, and each send restarts it with
    // fUploadTimeOutMs.
    fUploadTimeOutTimer->setSingleShot(true);
    connect(fUploadTimeOutTimer, &QTimer::timeout, this, &KivoUrlHandler::uploadTimerFired);
    // The services take their credentials as form fields; an HTTP challenge goes unanswered and
    // the request ends with its status code.
    connect(mNetwork, &QNetworkAccessManager::authenticationRequired, this,
            [](QNetworkReply* reply, QAuthenticator*) {
                kivoLog(QStringLiteral("Inside KivoUrlHandler => didReceiveAuthenticationChallenge...%1")
                            .arg(reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)));
            });
    auto& center = NotificationCenter::defaultCenter();
    // The observers are keyed by this object, so the destructor removes all of them in one call.
    center.addObserver(this, kUploadStartNotification,
                       [this](const Notification& note) { handleNotification_UploadStart(note); });
    center.addObserver(this, kUploadDoneNotification,
                       [this](const Notification& note) { handleNotification_UploadDone(note); });
    center.addObserver(this, kUploadSuccessNotification, [](const Notification&) {
        kivoLog(QStringLiteral("Inside KivoUrlHandler => handleNotification_UploadSuccess..."));
    });
    center.addObserver(this, kUploadFailNotification, [](const Notification&) {
        kivoLog(QStringLiteral("Inside KivoUrlHandler => handleNotification_UploadFail..."));
    });
}

KivoUrlHandler::~KivoUrlHandler() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (fNSURLConn) {
        // Disconnecting before the abort keeps the finished signal that abort can emit from
        // reaching connectionDidFinish during destruction.
        disconnect(fNSURLConn, nullptr, this, nullptr);
        fNSURLConn->abort();
    }
}

// ---- choosing the service

void KivoUrlHandler::handleNotification_UploadStart(const Notification& note) {
    KIVO_ENTRY();
    const QVariantMap info = note.userInfo;
    // The call is queued, so the upload starts after the poster's call returns rather than inside
    // it. The info is copied into the lambda because the notification is not kept.
    QMetaObject::invokeMethod(
        this, [this, info] { doRunHttpUploaderInThread(info); }, Qt::QueuedConnection);
}

void KivoUrlHandler::doRunHttpUploaderInThread(const QVariantMap& info) {
    KIVO_ENTRY();
    doRunHttpUploaderWithInfo(info);
}

bool KivoUrlHandler::doRunHttpUploaderWithInfo(const QVariantMap& uploadInfo) {
    KIVO_ENTRY();
    QVariantMap info = uploadInfo;
    // Info with "edViruzezInfo" goes to RW5 when its fuse action is "upload.rw5" in any case, and
    // to the deduv email upload otherwise. Info with "uploadInfo" goes to the transit site, and
    // anything else returns false. Info holding both keys takes the first path.
    if (info.contains(QStringLiteral("edViruzezInfo"))) {
        QVariantMap viruzez = info.value(QStringLiteral("edViruzezInfo")).toMap();
        // Only missing keys are filled. A missing fuse action becomes "NoFuseActionAllowed", which
        // takes the email path, and a missing customer id falls back to "edClientName". An
        // existing empty fuse action is kept and stops the upload below.
        if (!viruzez.contains(QString::fromLatin1(prefCustomFuseAction)))
            viruzez.insert(QString::fromLatin1(prefCustomFuseAction), QStringLiteral("NoFuseActionAllowed"));
        const QVariant client = info.value(QStringLiteral("edClientName"));
        if (!viruzez.contains(QString::fromLatin1(prefCustomerIdKey)) && !client.toString().isEmpty())
            viruzez.insert(QString::fromLatin1(prefCustomerIdKey), client);
        info.insert(QStringLiteral("edViruzezInfo"), viruzez);
        const QString fuseAction = viruzez.value(QString::fromLatin1(prefCustomFuseAction)).toString();
        if (fuseAction.isEmpty()) {
            kivoLog(QStringLiteral("Image Contains edViruzezInfo, but NO Custom fuseAction..."));
            return false;
        }
        if (fuseAction.compare(QLatin1String("upload.rw5"), Qt::CaseInsensitive) == 0) {
            std::optional<QVariantMap> request = KivoUploadRequest::addKeysForRW5Site(info);
            if (!request) {
                kivoLog(QStringLiteral("Image Contains edViruzezInfo, addKeysForRW5Site failed..."));
                return false;
            }
            request->insert(QStringLiteral("doNotUploadImage"), false);
            request->insert(QStringLiteral("doPostFormMethod"), true);
            return doRunCustomAppsWithInfoNew(*request);
        }
        return doRunCustomAppsWithInfo(info);
    }
    if (info.contains(QStringLiteral("uploadInfo"))) {
        const QVariantMap transit = info.value(QStringLiteral("uploadInfo")).toMap();
        const QString site = transit.value(QStringLiteral("f")).toString();
        if (site.isEmpty()) {
            kivoLog(QStringLiteral("Image Contains Upload.Transit Info, but NO fuseAction defined..."));
            return false;
        }
        const QString transitSite =
            Defaults::standardUserDefaults().stringForKey(QString::fromLatin1(sPrefWebTransitSiteValue));
        // A transit upload runs only when the site equals the configured transit site, ignoring
        // case, and is neither "rw5" nor "lmq". Site "ABC" with the setting "abc" passes, and with
        // no setting nothing is uploaded.
        if (sameText(site, QStringLiteral("rw5")) || sameText(site, QStringLiteral("lmq")) ||
            transitSite.isEmpty() || !sameText(site, transitSite)) {
            logIn(__PRETTY_FUNCTION__, QStringLiteral("no upload for the site [%1]").arg(site));
            return false;
        }
        std::optional<QVariantMap> request = KivoUploadRequest::addKeysForTransitSite(info);
        if (!request)
            return false;
        request->insert(QStringLiteral("doNotUploadImage"), false);
        request->insert(QStringLiteral("doPostFormMethod"), true);
        return doRunCustomAppsWithInfoNew(*request);
    }
    kivoLog(QStringLiteral("EXITING doNormalZaz4Upload of KivoUrlHandler => doRunHttpUploaderWithInfo..."));
    return false;
}

bool KivoUrlHandler::doRunCustomAppsWithInfo(const QVariantMap& uploadInfo) {
    KIVO_ENTRY();
    std::optional<QVariantMap> request = KivoUploadRequest::addKeysForDeduvEmailUpload(uploadInfo);
    if (!request)
        return false;
    // The email upload sends no file, and without "doPostFormMethod" it goes out as a GET with the
    // keys in the query string.
    request->insert(QStringLiteral("doNotUploadImage"), true);
    return doRunCustomAppsWithInfoNew(*request);
}

bool KivoUrlHandler::doRunCustomAppsWithInfoNew(const QVariantMap& requestInfo) {
    KIVO_ENTRY();
    std::optional<KivoUrlRequest> request = requestInfo.value(QStringLiteral("doPostFormMethod")).toBool()
                                                ? KivoUploadRequest::buildURLRequestPostForm(requestInfo)
                                                : KivoUploadRequest::buildURLRequestString(requestInfo);
    if (!request) {
        logIn(__PRETTY_FUNCTION__, QStringLiteral("UNABLE to create NSURLRequest..."));
        return false;
    }
    // The User-Agent is set here, after the builder has run, so every request gets it.
    request->request.setRawHeader("User-Agent", userAgent());
    // The async path returns once the reply starts. The sync path blocks under the same timer and
    // returns true whatever the outcome, which is carried by the done notification.
    if (fDoAsync)
        return sendAndProcessUrlRequestAsync(*request, requestInfo);
    QVariantMap info = requestInfo;
    setupUploadTimeOutTimer();
    sendAndProcessUrlRequest(*request, info);
    destroyUploadTimeOutTimer();
    return true;
}

// ---- sending

QNetworkReply* KivoUrlHandler::startReply(const KivoUrlRequest& request) {
    return request.isPost ? mNetwork->post(request.request, request.body) : mNetwork->get(request.request);
}

QVariantMap KivoUrlHandler::errorInfo(const QString& domain, int code, const QString& description) {
    return {{QStringLiteral("domain"), domain},
            {QStringLiteral("code"), code},
            {QStringLiteral("description"), description}};
}

namespace {
// The errors Qt derives from an answer's 4xx or 5xx status alone.
bool restatesTheStatus(QNetworkReply::NetworkError error) {
    // These checks rely on the numbering of QNetworkReply::NetworkError: a 404 gives
    // ContentNotFoundError and a 500 gives InternalServerError. ContentReSendError is left out
    // because it comes from resending upload data, not from a status.
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError &&
            error != QNetworkReply::ContentReSendError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}
} // namespace

std::optional<QVariantMap> KivoUrlHandler::replyError(QNetworkReply* reply, bool tooLarge) {
    std::optional<QVariantMap> error;
    // An oversized answer is error 1001. Otherwise a status-derived error on a reply that carries
    // a status code, such as a 404, is no error here and uploadFailed judges the code; a refused
    // connection has no status and keeps Qt's code.
    if (tooLarge)
        error = errorInfo(QStringLiteral("KivoDomain"), 1001,
                          QStringLiteral("The answer is larger than %1 bytes").arg(kMaxAnswerBytes));
    // An HTTP answer of any status is an answer (its status decides the outcome); a transfer that
    // broke off, before or after the status line, is not.
    else if (reply->error() != QNetworkReply::NoError &&
             !(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
               restatesTheStatus(reply->error())))
        error = errorInfo(QStringLiteral("QNetworkReply"), int(reply->error()), reply->errorString());
    if (error)
        kivoLog(QStringLiteral("Inside KivoUrlHandler => replyError...%1")
                    .arg(error->value(QStringLiteral("description")).toString()));
    return error;
}

void KivoUrlHandler::collectAnswer(QNetworkReply* reply, QByteArray* into, bool* tooLarge) {
    *tooLarge = false;
    // A new response (after a redirect) starts the body again.
    connect(reply, &QNetworkReply::metaDataChanged, this, [into] { into->clear(); });
    connect(reply, &QNetworkReply::readyRead, this, [reply, into, tooLarge] {
        if (*tooLarge)
            return;
        // The size is checked before reading, so the buffer never grows past kMaxAnswerBytes. On
        // overflow the partial data is dropped and abort ends the reply, whose finished handler
        // then sees tooLarge. The into and tooLarge pointers must stay valid while these
        // connections exist.
        if (into->size() + reply->bytesAvailable() > kMaxAnswerBytes) {
            *tooLarge = true;
            into->clear();
            reply->abort();
            return;
        }
        into->append(reply->readAll());
    });
}

QVariantMap KivoUrlHandler::responseForReply(QNetworkReply* reply, const QVariantMap& info,
                                             const QByteArray& data, bool tooLarge) {
    QVariantMap response = info;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Status and headers are recorded whenever the server answered, even when an error follows.
    if (status.isValid()) {
        QVariantMap headers;
        for (const auto& [name, value] : reply->rawHeaderPairs())
            headers.insert(QString::fromLatin1(name), QString::fromUtf8(value));
        response.insert(kStatusCode, status.toInt());
        response.insert(QStringLiteral("httpAllHeaderFields"), headers);
        response.insert(QStringLiteral("httpResponse"),
                        QVariantMap{{QStringLiteral("url"), reply->url().toString()},
                                    {kStatusCode, status.toInt()},
                                    {QStringLiteral("httpAllHeaderFields"), headers}});
    }
    if (const std::optional<QVariantMap> error = replyError(reply, tooLarge)) {
        // On error the body is kept only when some arrived, and no XML is read, so uploadFailed
        // decides by httpError.
        if (!data.isEmpty())
            response.insert(kReturnData, data);
        response.insert(kError, *error);
        // Without an answer, the error's code stands in for the status code.
        if (!response.contains(kStatusCode))
            response.insert(kStatusCode, error->value(QStringLiteral("code")));
        return response;
    }
    response.insert(kReturnData, data);
    InspectionCopy::write(QStringLiteral("response.xml"), data);
    // An answer that is not XML is the message of the failure, so the operator sees the server's page.
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    const QString text = QString::fromUtf8(data);
    // A reply with a content type that is not text/xml and a body without "<response", such as an
    // HTML error page, fails with the page as its message. A reply with no content type goes on to
    // XML parsing.
    if (!contentType.isEmpty() && !contentType.startsWith(QLatin1String("text/xml"), Qt::CaseInsensitive) &&
        !text.contains(QLatin1String("<response"), Qt::CaseInsensitive)) {
        response.insert(kMessage, text);
        response.insert(kStatus, kFail);
    }
    if (data.isEmpty())
        kivoLog(QStringLiteral(
            "KivoUrlHandler => connectionDidFinishLoading...There is NO self.fReceivedData to process?????"));
    return response;
}

bool KivoUrlHandler::sendAndProcessUrlRequestAsync(const KivoUrlRequest& request, const QVariantMap& info) {
    KIVO_ENTRY();
    if (fNSURLConn) {
        // One upload at a time: a new request replaces the running one.
        disconnect(fNSURLConn, nullptr, this, nullptr);
        fNSURLConn->abort();
        fNSURLConn->deleteLater();
    }
    // The response map starts as the request info, so the answer is merged over the request
    // fields, "sender" included.
    fReceivedData.clear();
    fResponseDictionary = info;
    QNetworkReply* reply = startReply(request);
    if (!reply)
        return false;
    fNSURLConn = reply;
    fStarted = true;
    setupUploadTimeOutTimer();
    collectAnswer(reply, &fReceivedData, &mAnswerTooLarge);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { connectionDidFinish(reply); });
    return true;
}

void KivoUrlHandler::connectionDidFinish(QNetworkReply* reply) {
    KIVO_ENTRY();
    // The timer stops first so it cannot abort a finished reply. The reply is deleted later
    // because its attributes and headers are still read below.
    destroyUploadTimeOutTimer();
    reply->deleteLater();
    fNSURLConn = nullptr;
    fResponseDictionary = responseForReply(reply, fResponseDictionary, fReceivedData, mAnswerTooLarge);
    fReceivedData.clear();
    // On error the done notification goes out here, and a sender still receives the response.
    // Otherwise only the sender, or the fallback in finishNSUrlConnection, reports.
    if (fResponseDictionary.contains(kError)) {
        postUploadDone(fResponseDictionary);
        finishNSUrlConnection(true);
        return;
    }
    finishNSUrlConnection(false);
}

void KivoUrlHandler::finishNSUrlConnection(bool doneAlreadyPosted) {
    QObject* senderObject = fResponseDictionary.value(QStringLiteral("sender")).value<QObject*>();
    // A sender of another type, or no sender at all, leads to the fallback below.
    if (auto* sender = dynamic_cast<KivoUploadSender*>(senderObject)) {
        sender->didEndNSURLConnection(this, fResponseDictionary);
        return;
    }
    kivoLog(QStringLiteral("KivoUrlHandler => finishNSUrlConnection...UNABLE to find method for %1:%2")
                .arg(senderObject ? QString::fromLatin1(senderObject->metaObject()->className())
                                  : QStringLiteral("(null)"),
                     QStringLiteral("didEndNSURLConnection:context:")));
    // Without a sender to take the answer, the handler reads it itself so the upload still ends
    // with an outcome.
    if (doneAlreadyPosted)
        return;
    // A response already marked FAIL for a non-XML answer is not parsed again.
    if (!fResponseDictionary.contains(kStatus))
        processAnswer(fResponseDictionary, fResponseDictionary.value(kReturnData).toByteArray());
    postUploadDone(fResponseDictionary);
}

bool KivoUrlHandler::sendAndProcessUrlRequest(const KivoUrlRequest& request, QVariantMap& info) {
    KIVO_ENTRY();
    QNetworkReply* reply = startReply(request);
    QByteArray data;
    bool tooLarge = false;
    collectAnswer(reply, &data, &tooLarge);
    // The nested event loop lets other queued events run while it waits. The isFinished check
    // avoids waiting for a finished signal that has already fired.
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // Disconnecting drops the collectAnswer lambdas, which point at the local data and tooLarge,
    // before those locals go out of scope.
    disconnect(reply, nullptr, this, nullptr);
    QVariantMap response = responseForReply(reply, info, data, tooLarge);
    reply->deleteLater();
    if (!response.contains(kError) && !response.contains(kStatus))
        processAnswer(response, data);
    fResponseDictionary = response;
    postUploadDone(response);
    info.clear();
    return true;
}

void KivoUrlHandler::processAnswer(QVariantMap& response, const QByteArray& body) {
    KivoNSXmlParser parser(body);
    if (!parser.parse()) {
        response.insert(kStatus, kFail);
        response.insert(kMessage, parser.parserError());
        return;
    }
    const QVariantMap result = parser.mDictionary.value_or(QVariantMap());
    // The pair is read under a top-level "response" entry when one exists, otherwise at the top:
    // {"response": {"status": "OK", "message": "Sent"}} gives OK and Sent.
    const QVariantMap pair = result.contains(QStringLiteral("response"))
                                 ? result.value(QStringLiteral("response")).toMap()
                                 : result;
    const QVariant status = pair.value(QStringLiteral("status"));
    const QVariant message = pair.value(QStringLiteral("message"));
    // Both entries must be present; if either is missing the response is marked FAIL.
    if (!status.isValid() || !message.isValid()) {
        response.insert(kStatus, kFail);
        response.insert(kMessage,
                        QStringLiteral("Not enough data returned for message/status response pair...A"));
        return;
    }
    response.insert(kStatus, status.toString());
    response.insert(kMessage, message.toString());
}

void KivoUrlHandler::postUploadDone(const QVariantMap& response) {
    fStarted = false;
    NotificationCenter::defaultCenter().post(kUploadDoneNotification, selfObject(), response);
}

// ---- watchdog

void KivoUrlHandler::setupUploadTimeOutTimer() {
    fUploadTimeOutTimer->start(fUploadTimeOutMs);
}

void KivoUrlHandler::destroyUploadTimeOutTimer() {
    fUploadTimeOutTimer->stop();
}

void KivoUrlHandler::uploadTimerFired() {
    logIn(__PRETTY_FUNCTION__, QStringLiteral("..Taking too long to upload - need to relaunch...."));
    // With a reply running, it is aborted and reported as error 1000 with the base URL. Without
    // one, as during a synchronous send, the progress delegate is asked on a later event to
    // relaunch the app, with launch flags that depend on whether the application is active.
    if (QNetworkReply* reply = fNSURLConn) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
        fNSURLConn = nullptr;
        const QString baseUrl = fResponseDictionary.value(kBaseUrl).toString();
        fResponseDictionary.insert(
            kError, errorInfo(QStringLiteral("KivoDomain"), 1000,
                              QStringLiteral("Connection Timed Out at: %1")
                                  .arg(baseUrl.isEmpty() ? QStringLiteral("no valid baseUrl for some reason")
                                                         : baseUrl)));
        postUploadDone(fResponseDictionary);
    } else if (fProgressDelegate) {
        const bool active = QGuiApplication::applicationState() == Qt::ApplicationActive;
        const QVariantMap info{{QStringLiteral("LSLaunchFlags"), active ? 1 : 0x100300},
                               {QStringLiteral("sender"), selfObject()}};
        KivoUploadProgressDelegate* delegate = fProgressDelegate;
        QMetaObject::invokeMethod(
            this, [delegate, info] { delegate->relaunchApp(info); }, Qt::QueuedConnection);
    }
    destroyUploadTimeOutTimer();
}

// ---- outcome

bool KivoUrlHandler::uploadFailed(const QVariantMap& response) {
    // A response fails on any error entry, on a FAIL or ERROR status in any case, on a Warning
    // other than "No Email Addresses Sent", or on a status code other than 200. A Warning saying
    // "No Email Addresses Sent" with code 200 succeeds.
    if (response.contains(kError) || response.contains(QStringLiteral("httpOurCustomError")))
        return true;
    const QVariant status = response.value(kStatus);
    if (sameText(status, kFail) || sameText(status, QStringLiteral("ERROR")))
        return true;
    if (sameText(status, QStringLiteral("Warning")) &&
        !sameText(response.value(kMessage), QStringLiteral("No Email Addresses Sent")))
        return true;
    if (response.contains(kStatusCode) && response.value(kStatusCode).toInt() != 200) {
        kivoLog(QStringLiteral("HTTP Status Code is [%1]").arg(response.value(kStatusCode).toLongLong()));
        return true;
    }
    return false;
}

void KivoUrlHandler::handleNotification_UploadDone(const Notification& note) {
    KIVO_ENTRY();
    QObject* object = note.object.value<QObject*>();
    // Only done notifications from this handler, or ones with no object, are turned into success
    // or failure; other objects' notifications are ignored here.
    if (note.object.isValid() && !note.object.isNull() && object != this)
        return;
    const bool failed = uploadFailed(note.userInfo);
    NotificationCenter::defaultCenter().post(failed ? kUploadFailNotification : kUploadSuccessNotification,
                                             selfObject(), note.userInfo);
}
