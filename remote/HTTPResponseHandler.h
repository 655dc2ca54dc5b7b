#pragma once
// Answers one request on one connection: writes a single response and asks the server to close it.
// Handler classes are kept in a registry ordered by priority; the first class that accepts a request
// answers it. A subclass provides the same static members as this class (className, priority,
// canHandleRequest) and registers itself with registerHandler<T>().
#include "remote/HTTPRequestMessage.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class HTTPServer;
class QTcpSocket;

class HTTPResponseHandler : public QObject {
    Q_OBJECT
public:
    // What the registry knows of a handler class.
    struct Class {
        QString name;
        unsigned priority = 0;
        std::function<bool(const HTTPRequestMessage&, const QString&, const QUrl&, const HTTPHeaderFields&)>
            canHandleRequest;
        std::function<HTTPResponseHandler*(const HTTPRequestMessage&, QTcpSocket*, HTTPServer*)> create;
    };

    template <class T> static Class classOf() {
        return {T::className(), T::priority(), &T::canHandleRequest,
                [](const HTTPRequestMessage& request, QTcpSocket* fileHandle, HTTPServer* server) {
                    return static_cast<HTTPResponseHandler*>(new T(request, fileHandle, server));
                }};
    }
    template <class T> static void registerHandler() { registerHandler(classOf<T>()); }
    // Inserts before the first class of lower or equal priority: descending priority, and among equal
    // priorities the class registered last comes first.
    static void registerHandler(const Class& handlerClass);
    static void unregisterHandler(const QString& name);
    // The registry, created with the built-in classes (this one, then AppTextFileResponse) on first use.
    static const std::vector<Class>& registeredHandlers();

    // The first registered class that accepts the request; nullptr when none does.
    static const Class* handlerClassForRequest(const HTTPRequestMessage& request, const QString& method,
                                               const QUrl& url, const HTTPHeaderFields& headerFields);
    // A handler of the class chosen for the request, owning the connection from now on.
    static HTTPResponseHandler* handlerForRequest(const HTTPRequestMessage& request, QTcpSocket* fileHandle,
                                                  HTTPServer* server);

    static QString className() { return QStringLiteral("HTTPResponseHandler"); }
    static unsigned priority() { return 0; }
    // Logs what was asked and accepts every request.
    static bool canHandleRequest(const HTTPRequestMessage& request, const QString& method, const QUrl& url,
                                 const HTTPHeaderFields& headerFields);

    HTTPResponseHandler(const HTTPRequestMessage& request, QTcpSocket* fileHandle, HTTPServer* server);
    // A handler released while it still has its server ends its response first.
    ~HTTPResponseHandler() override;

    // Sends a "text/html" response whose body is the text (markup in it escaped), then asks the
    // server to close this handler. An empty text writes nothing.
    virtual void startResponse(const QString& text);
    // Stops reading the connection and closes it once what was written has been sent.
    void endResponse();

    const HTTPRequestMessage& request() const { return m_request; }
    QString requestMethod() const { return m_requestMethod; }
    QUrl url() const { return m_url; }
    const HTTPHeaderFields& headerFields() const { return m_headerFields; }

protected:
    // The header block of a 200 response: status line, the given fields, blank line.
    static QByteArray responseHeader(const std::vector<std::pair<QByteArray, QByteArray>>& fields);
    // Writes bytes to the connection; false when it is already gone.
    bool write(const QByteArray& bytes);
    // Logs a request's URL path, parameter string, path components and header fields.
    static void logRequest(const QUrl& url, const HTTPHeaderFields& headerFields);
    HTTPServer* server() const { return m_server; }

private:
    void readUntilPeerCloses();

    HTTPRequestMessage m_request;
    QString m_requestMethod;
    QUrl m_url;
    HTTPHeaderFields m_headerFields;
    QPointer<QTcpSocket> m_fileHandle;
    HTTPServer* m_server = nullptr;
};
