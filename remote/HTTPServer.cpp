/*
 * Runs the listening socket and each connection until a response handler takes it over. start
 * builds an IPv4 listening descriptor with POSIX calls and hands it to a QTcpServer. Each accepted
 * socket gets an IncomingRequest in m_incomingRequests, fed by readyRead until HTTPRequestMessage
 * reports a complete header. The entry is then removed with the socket left open, the received
 * text goes to RemoteCommands::perform, and a handler takes the socket and stays in
 * m_responseHandlers until closeHandler. One timer sweeps slow connections, and stop undoes
 * everything, leaving the server Idle.
 */
#include "remote/HTTPServer.h"

#include "platform/Defaults.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "remote/HTTPResponseHandler.h"
#include "remote/RemoteCommands.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kAcceptRetryMs = 1000;
} // namespace

HTTPServer* HTTPServer::sharedHTTPServer() {
    // Never destroyed: connections may still be closing while the program ends.
    static HTTPServer* const instance = new HTTPServer;
    return instance;
}

HTTPServer::HTTPServer() : m_idleSweep(new QTimer(this)) {
    // Sockets deliver their events to the thread of their owner: always the main thread.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    // m_idleSweep, created as a child in the initialiser, moved to the main thread together with
    // this object.
    setIdleTimeout(kDefaultIdleTimeout);
    connect(m_idleSweep, &QTimer::timeout, this, &HTTPServer::closeIdleConnections);
}

void HTTPServer::setIdleTimeout(std::chrono::milliseconds timeout) {
    m_idleTimeout = timeout;
    // A connection is closed between one and one and a quarter timeouts after its last data.
    m_idleSweep->setInterval(std::max(timeout / 4, std::chrono::milliseconds(10)));
}

void HTTPServer::closeIdleConnections() {
    const auto now = std::chrono::steady_clock::now();
    // Connections are collected first and closed afterwards, because closing erases them from the
    // hash being walked.
    QList<std::pair<QTcpSocket*, QString>> closing;
    for (auto it = m_incomingRequests.cbegin(); it != m_incomingRequests.cend(); ++it) {
        // With 30 s: a connection silent for 30 s goes for idleness, and one that keeps trickling
        // bytes goes 60 s after it was accepted.
        if (now - it->lastActivity >= m_idleTimeout)
            closing.append(
                {it.key(), QStringLiteral("HTTPServer: closing a connection that sent nothing for %1 s")
                               .arg(double(m_idleTimeout.count()) / 1000.0)});
        // A client that sends a byte now and then must not hold its connection for ever either.
        else if (now - it->accepted >= 2 * m_idleTimeout)
            closing.append(
                {it.key(),
                 QStringLiteral("HTTPServer: closing a connection whose request header took over %1 s")
                     .arg(double(2 * m_idleTimeout.count()) / 1000.0)});
    }
    for (const auto& [connection, why] : closing) {
        kivoLog(why);
        stopReceivingForFileHandle(connection, true);
    }
}

quint16 HTTPServer::configuredPort() {
    KIVO_ENTRY();
    const Defaults& defaults = Defaults::standardUserDefaults();
    const QVariant stored = defaults.objectForKey(sPrefHttpServerPort);
    const qlonglong port = defaults.integerForKey(sPrefHttpServerPort);
    // A stored value that reads as 0 but is not the text "0", such as "abc", is logged and falls
    // through to the default below.
    if (stored.isValid() && port == 0 && stored.toString() != QLatin1String("0"))
        kivoLog(QStringLiteral("HTTPServer: %1 is not a number; listening on %2")
                    .arg(sPrefHttpServerPort)
                    .arg(kDefaultPort));
    // Example: 70000 or -1 gives 9090, 8080 gives 8080, and a stored 0 or no value gives 9090
    // silently.
    if (port < 0 || port > 65535) {
        kivoLog(QStringLiteral("HTTPServer: %1 = %2 is not a port number; listening on %3")
                    .arg(sPrefHttpServerPort)
                    .arg(port)
                    .arg(kDefaultPort));
        return kDefaultPort;
    }
    return port == 0 ? kDefaultPort : quint16(port);
}

void HTTPServer::setState(int state) {
    // Observers hear only real changes: a successful start posts Starting, then Running.
    if (state == m_state)
        return;
    m_state = state;
    NotificationCenter::defaultCenter().post(HTTPServerNotificationStateChanged,
                                             QVariant::fromValue<QObject*>(this));
}

void HTTPServer::errorWithName(const QString& message) {
    KIVO_ENTRY();
    // The message itself is the translation source text. stop() returns the state to Idle, so
    // start can be tried again; the error stays until the next start clears it.
    const QString description = QCoreApplication::translate("HTTPServer", message.toUtf8().constData());
    m_lastError = HTTPServerError{QStringLiteral("HTTPServerError"), 0, description};
    stop();
    kivoLog(QStringLiteral("HTTPServer error: %1").arg(description));
}

void HTTPServer::start() {
    KIVO_ENTRY();
    if (m_state != Idle) {
        kivoLog(QStringLiteral("HTTPServer: already started"));
        return;
    }
    const quint16 port = configuredPort();
    m_lastError.reset();
    setState(Starting);

    // SOCK_CLOEXEC keeps the listening descriptor out of programs this process executes.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return errorWithName(QStringLiteral("Unable to create socket."));
    // Lets a restart listen again while connections of the previous run are in TIME_WAIT.
    const int yes = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0) {
        ::close(fd);
        return errorWithName(QStringLiteral("Unable to set socket options."));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // bind and listen share one message, and each failure path closes the descriptor before
    // reporting.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return errorWithName(QStringLiteral("Unable to bind socket to address."));
    }

    // Connections that send nothing stay with the system until they do (or the idle time is over),
    // so silent clients hold no descriptor of this process.
    const int deferSeconds = int(std::max<qint64>(1, m_idleTimeout.count() / 1000));
    // Not fatal: without the option the system hands over connections before they send anything.
    if (::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &deferSeconds, sizeof deferSeconds) != 0)
        kivoLog(QStringLiteral("HTTPServer: connections are accepted before their first data"));

    m_listeningHandle = new QTcpServer(this);
    if (!m_listeningHandle->setSocketDescriptor(fd)) {
        delete m_listeningHandle;
        m_listeningHandle = nullptr;
        // F_GETFD fails on a descriptor that is no longer open, so it is closed here only if it
        // still is.
        if (::fcntl(fd, F_GETFD) != -1)
            ::close(fd);
        return errorWithName(QStringLiteral("Unable to bind socket to address."));
    }
    connect(m_listeningHandle, &QTcpServer::newConnection, this, &HTTPServer::acceptConnections);
    connect(m_listeningHandle, &QTcpServer::acceptError, this, &HTTPServer::acceptFailed);
    m_idleSweep->start();
    setState(Running);
}

void HTTPServer::stop() {
    KIVO_ENTRY();
    // From Starting or Running this posts Stopping and then Idle.
    setState(Stopping);
    m_idleSweep->stop();
    if (m_listeningHandle) {
        // Its signals are cut before close, so no accept or error slot runs on a server being torn
        // down.
        m_listeningHandle->disconnect(this);
        m_listeningHandle->close();
        m_listeningHandle->deleteLater();
        m_listeningHandle = nullptr;
    }
    // The set is emptied before the loop, so a closeHandler reached while these handlers end finds
    // nothing and returns.
    const QSet<HTTPResponseHandler*> handlers = std::exchange(m_responseHandlers, {});
    for (HTTPResponseHandler* handler : handlers) {
        handler->endResponse();
        handler->deleteLater();
    }
    // keys() is a copy, so erasing entries inside the loop is harmless.
    for (QTcpSocket* connection : m_incomingRequests.keys())
        stopReceivingForFileHandle(connection, true);
    setState(Idle);
}

void HTTPServer::acceptConnections() {
    KIVO_ENTRY();
    while (m_listeningHandle && m_listeningHandle->hasPendingConnections()) {
        QTcpSocket* connection = m_listeningHandle->nextPendingConnection();
        // Reparented away from the QTcpServer, so deleting the listening socket in stop does not
        // take live connections with it.
        connection->setParent(this);
        IncomingRequest& incoming = m_incomingRequests[connection];
        // operator[] creates the entry, and both clocks start now, so the sweep's double limit
        // counts from acceptance.
        incoming.accepted = incoming.lastActivity = std::chrono::steady_clock::now();
        connect(connection, &QTcpSocket::readyRead, this,
                [this, connection] { receiveIncomingData(connection); });
        // The peer closed (or reset) before its header was complete: nothing to answer.
        connect(connection, &QTcpSocket::disconnected, this,
                [this, connection] { stopReceivingForFileHandle(connection, true); });
    }
}

void HTTPServer::acceptFailed() {
    KIVO_ENTRY();
    // Out of descriptors, most likely: the listening socket has stopped accepting; it tries again
    // once connections had time to close, instead of staying deaf until the next start.
    kivoLog(QStringLiteral("HTTPServer: cannot accept a connection (%1); trying again in %2 ms")
                .arg(m_listeningHandle->errorString())
                .arg(kAcceptRetryMs));
    // The listening socket is the timer's context: if stop deletes it first, the retry is dropped.
    QTimer::singleShot(kAcceptRetryMs, m_listeningHandle, &QTcpServer::resumeAccepting);
}

void HTTPServer::receiveIncomingData(QTcpSocket* connection) {
    KIVO_ENTRY();
    auto it = m_incomingRequests.find(connection);
    // Data for a connection no longer being read, because it was handed to a handler or closed, is
    // ignored.
    if (it == m_incomingRequests.end())
        return;
    const QByteArray data = connection->readAll();
    if (data.isEmpty())
        return;
    it->lastActivity = std::chrono::steady_clock::now();
    // Bounded with the header: a read that does not complete it holds header bytes only.
    it->received += data;
    // appendBytes refuses a header over kMaxHeaderBytes or a malformed one; either way the socket
    // is dropped without a reply.
    if (!it->message.appendBytes(data)) {
        if (it->message.status() == HTTPRequestMessage::Status::TooLarge)
            kivoLog(QStringLiteral("HTTPServer: request header larger than %1 bytes; connection closed")
                        .arg(HTTPRequestMessage::kMaxHeaderBytes));
        else
            kivoLog(QStringLiteral("HTTPServer: malformed request; connection closed"));
        stopReceivingForFileHandle(connection, true);
        return;
    }
    if (!it->message.isHeaderComplete())
        return;
    // These are moved out before the entry is erased, because stopReceivingForFileHandle destroys
    // it; close false keeps the socket open.
    const HTTPRequestMessage message = std::move(it->message);
    const QByteArray received = std::move(it->received);
    stopReceivingForFileHandle(connection, false);
    respond(connection, message, received);
}

void HTTPServer::respond(QTcpSocket* connection, const HTTPRequestMessage& message,
                         const QByteArray& received) {
    KIVO_ENTRY();
    HTTPResponseHandler* handler = HTTPResponseHandler::handlerForRequest(message, connection, this);
    if (!handler) {
        kivoLog(QStringLiteral("HTTPServer: no handler for %1; connection closed")
                    .arg(message.requestURL().path()));
        connection->abort();
        connection->deleteLater();
        return;
    }
    // Parented to the server and listed in m_responseHandlers until closeHandler or stop ends it.
    handler->setParent(this);
    m_responseHandlers.insert(handler);

    // The command is judged on the whole request as received, however the client split it up.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString requestText = decoder.decode(received);
    // Invalid UTF-8 gets no reply: the handler is closed at once, before any command runs.
    if (decoder.hasError()) {
        kivoLog(QStringLiteral("HTTPServer: request is not UTF-8 text; connection closed"));
        closeHandler(handler);
        return;
    }
    // The QPointer catches a handler already deleted; the set check catches one that stop or
    // closeHandler has ended but not yet deleted.
    const QPointer<HTTPResponseHandler> guard(handler);
    // Example: "GET /GSON HTTP/1.1 ..." returns "Turning GreenScreen ON...", which startResponse
    // sends back before closing.
    const QString commandText = RemoteCommands::perform(requestText);
    // An observer of the command may have stopped the server meanwhile.
    if (guard && m_responseHandlers.contains(handler))
        handler->startResponse(commandText);
}

void HTTPServer::closeHandler(HTTPResponseHandler* handler) {
    KIVO_ENTRY();
    // Unknown or already closed handlers are ignored, so the handler's disconnect slot and
    // startResponse may both call this.
    if (!m_responseHandlers.remove(handler))
        return;
    handler->endResponse();
    handler->deleteLater();
}

void HTTPServer::stopReceivingForFileHandle(QTcpSocket* connection, bool close) {
    KIVO_ENTRY();
    auto it = m_incomingRequests.find(connection);
    if (it != m_incomingRequests.end())
        m_incomingRequests.erase(it);
    // Removes this server's readyRead and disconnected slots; with close false the socket stays
    // connected for the handler about to take it.
    connection->disconnect(this);
    if (close) {
        connection->abort();
        connection->deleteLater();
    }
}
