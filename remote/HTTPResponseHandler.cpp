/*
 * Chooses a handler class for each parsed request and runs the handler that answers it. The static
 * registry is kept in descending priority and searched in order. The first class whose
 * canHandleRequest accepts builds the handler through its create function. That handler then owns
 * the socket: it drains whatever else the client sends, writes one 200 response, and in
 * endResponse lets go of the server and closes the socket. The socket is deleted once its queued
 * bytes are out, or after kLingerMs.
 */
#include "remote/HTTPResponseHandler.h"

#include "platform/Log.h"
#include "remote/AppTextFileResponse.h"
#include "remote/HTTPServer.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {
// How long a closed connection may take to hand its last bytes to a client that does not read them.
constexpr int kLingerMs = 30000;

// Any class of the same name is removed first, so registering again replaces rather than
// duplicates. Example: priorities [5, 0] plus a new class of priority 0 is inserted at index 1,
// giving [5, new, old].
void insertByPriority(std::vector<HTTPResponseHandler::Class>& classes,
                      const HTTPResponseHandler::Class& cls) {
    std::erase_if(classes, [&](const auto& c) { return c.name == cls.name; });
    const auto at = std::find_if(classes.begin(), classes.end(),
                                 [&](const auto& c) { return c.priority <= cls.priority; });
    classes.insert(at, cls);
}

// Priorities are unsigned, so every later class is inserted at or before the base class's 0. While
// the base class stays registered with that priority it stays last, and a request reaches it when
// no other class accepts.
std::vector<HTTPResponseHandler::Class>& registry() {
    // The built-in classes in the order they are loaded: the base class first.
    static std::vector<HTTPResponseHandler::Class> classes = [] {
        std::vector<HTTPResponseHandler::Class> c;
        insertByPriority(c, HTTPResponseHandler::classOf<HTTPResponseHandler>());
        insertByPriority(c, HTTPResponseHandler::classOf<AppTextFileResponse>());
        return c;
    }();
    return classes;
}

// Parts are wrapped in parentheses and separated by commas: {"/", "a"} gives "(/, a)", and an
// empty list gives "()".
QString joined(const QStringList& parts) {
    return QStringLiteral("(") + parts.join(QStringLiteral(", ")) + ")";
}
} // namespace

void HTTPResponseHandler::registerHandler(const Class& handlerClass) {
    KIVO_ENTRY();
    insertByPriority(registry(), handlerClass);
}

void HTTPResponseHandler::unregisterHandler(const QString& name) {
    KIVO_ENTRY();
    std::erase_if(registry(), [&](const Class& c) { return c.name == name; });
}

const std::vector<HTTPResponseHandler::Class>& HTTPResponseHandler::registeredHandlers() {
    return registry();
}

const HTTPResponseHandler::Class*
HTTPResponseHandler::handlerClassForRequest(const HTTPRequestMessage& request, const QString& method,
                                            const QUrl& url, const HTTPHeaderFields& headerFields) {
    KIVO_ENTRY();
    for (const Class& cls : registry())
        if (cls.canHandleRequest(request, method, url, headerFields))
            return &cls;
    return nullptr;
}

HTTPResponseHandler* HTTPResponseHandler::handlerForRequest(const HTTPRequestMessage& request,
                                                            QTcpSocket* fileHandle, HTTPServer* server) {
    KIVO_ENTRY();
    const Class* cls = handlerClassForRequest(request, request.requestMethod(), request.requestURL(),
                                              request.allHeaderFields());
    // Null only when no registered class accepts; the socket is then left to the caller.
    return cls ? cls->create(request, fileHandle, server) : nullptr;
}

void HTTPResponseHandler::logRequest(const QUrl& url, const HTTPHeaderFields& headerFields) {
    const QString path = url.path();
    // A parameter string exists only when the last ';' comes after the last '/'. Example:
    // "/a/b;x=1" gives "x=1" and components (/, a, b;x=1), while "/a;x/b" gives none.
    const qsizetype semicolon = path.lastIndexOf(';');
    const qsizetype lastSlash = path.lastIndexOf('/');
    const QString parameterString = semicolon > lastSlash ? path.mid(semicolon + 1) : QString();
    QStringList components;
    if (path.startsWith('/'))
        components << QStringLiteral("/");
    for (const QString& part : path.split('/', Qt::SkipEmptyParts))
        components << part;
    QStringList fields;
    for (auto it = headerFields.cbegin(); it != headerFields.cend(); ++it)
        fields << it.key() + QStringLiteral(": ") + it.value();
    kivoLog(QStringLiteral("URL path: %1, parameter string: %2, path components: %3, header fields: %4")
                .arg(path, parameterString, joined(components), joined(fields)));
}

bool HTTPResponseHandler::canHandleRequest(const HTTPRequestMessage&, const QString&, const QUrl& url,
                                           const HTTPHeaderFields& headerFields) {
    KIVO_ENTRY();
    logRequest(url, headerFields);
    return true;
}

HTTPResponseHandler::HTTPResponseHandler(const HTTPRequestMessage& request, QTcpSocket* fileHandle,
                                         HTTPServer* server)
    : m_request(request), m_requestMethod(request.requestMethod()), m_url(request.requestURL()),
      m_headerFields(request.allHeaderFields()), m_fileHandle(fileHandle), m_server(server) {
    KIVO_ENTRY();
    // Both connections are cut again by endResponse, so after that neither reading nor a
    // disconnect reaches this handler.
    connect(fileHandle, &QTcpSocket::readyRead, this, &HTTPResponseHandler::readUntilPeerCloses);
    connect(fileHandle, &QTcpSocket::disconnected, this, [this] {
        if (m_server)
            m_server->closeHandler(this);
    });
}

HTTPResponseHandler::~HTTPResponseHandler() {
    // endResponse clears m_server, so a handler already ended by closeHandler or stop is not ended
    // twice.
    if (m_server)
        endResponse();
}

void HTTPResponseHandler::readUntilPeerCloses() {
    // What a client sends after its header (a body, a second request) gets no answer of its own.
    if (m_fileHandle)
        m_fileHandle->readAll();
}

QByteArray HTTPResponseHandler::responseHeader(const std::vector<std::pair<QByteArray, QByteArray>>& fields) {
    // Example: {{"Connection", "close"}} gives "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n".
    QByteArray header = "HTTP/1.1 200 OK\r\n";
    for (const auto& [name, value] : fields)
        header += name + ": " + value + "\r\n";
    return header + "\r\n";
}

bool HTTPResponseHandler::write(const QByteArray& bytes) {
    if (!m_fileHandle || m_fileHandle->state() != QAbstractSocket::ConnectedState)
        return false;
    m_fileHandle->write(bytes);
    // flush writes as much as the socket takes without waiting; the rest goes out from the event
    // loop.
    m_fileHandle->flush();
    return true;
}

void HTTPResponseHandler::startResponse(const QString& text) {
    KIVO_ENTRY();
    // With an empty text the handler stays registered and the socket open until the client
    // disconnects or the server stops.
    if (text.isEmpty())
        return;
    // The text may echo the request: escaped so that a browser shows it rather than runs it.
    write(responseHeader({{"Content-Type", "text/html"}, {"Connection", "close"}}) +
          text.toHtmlEscaped().toUtf8());
    // The server ends the response and schedules this handler's deletion; the bytes written above
    // still go out before the socket closes.
    if (m_server)
        m_server->closeHandler(this);
}

void HTTPResponseHandler::endResponse() {
    KIVO_ENTRY();
    // Both fields are cleared first, so a second call, from the destructor or a signal raised
    // below, returns at once.
    m_server = nullptr;
    QTcpSocket* connection = m_fileHandle;
    m_fileHandle = nullptr;
    if (!connection)
        return;
    // Removes the readyRead and disconnected slots aimed at this handler, so the server is not
    // asked to close it again.
    connection->disconnect(this);
    connection->disconnectFromHost();
    // disconnectFromHost closes at once when nothing is left to write; otherwise the socket waits
    // in ClosingState.
    if (connection->state() == QAbstractSocket::UnconnectedState) {
        connection->deleteLater();
        return;
    }
    // Bytes still queued for a slow reader: close once they are out, or give up after a while.
    connect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
    // The socket is the timer's context, so the timer is dropped if a normal close deletes the
    // socket first.
    QTimer::singleShot(kLingerMs, connection, [connection] {
        connection->abort();
        connection->deleteLater();
    });
}
