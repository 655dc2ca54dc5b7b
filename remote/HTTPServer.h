#pragma once
// The embedded remote-control server: one per process (sharedHTTPServer), listening on every IPv4
// interface on the port of the preference prefHttpServerPort (9090 when absent or 0). Each connection
// carries one request: the server collects its header, carries out the command it names
// (RemoteCommands), hands the connection to a response handler that writes one response and closes
// it. Everything runs on the main thread's event loop.
//
// The application shell starts it only in green-screen test mode (prefTestGreenScreenFF) and stops it
// at termination:
//     HTTPServer::sharedHTTPServer()->start();
//     HTTPServer::sharedHTTPServer()->stop();
#include "remote/HTTPRequestMessage.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <chrono>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QTimer;
class HTTPResponseHandler;

// Posted in-process on every change of state, with the server as object.
inline constexpr const char* HTTPServerNotificationStateChanged = "ServerNotificationStateChanged";
// The port to listen on.
inline constexpr const char* sPrefHttpServerPort = "prefHttpServerPort";

// A failure of the server: domain "HTTPServerError", code 0.
struct HTTPServerError {
    QString domain;
    int code = 0;
    QString localizedDescription;
};

class HTTPServer : public QObject {
    Q_OBJECT
public:
    enum State { Idle = 0, Starting = 1, Running = 2, Stopping = 3 };

    static constexpr quint16 kDefaultPort = 9090;
    static constexpr std::chrono::milliseconds kDefaultIdleTimeout{30000};

    // The one server of the process, created on first use (thread-safe); it lives until the end.
    static HTTPServer* sharedHTTPServer();

    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // Listens on the configured port; on failure lastError() says why and the state is Idle again.
    // Does nothing unless the server is idle.
    void start();
    // Closes the listening socket, every connection still being read and every handler's connection.
    void stop();

    int state() const { return m_state; }
    std::optional<HTTPServerError> lastError() const { return m_lastError; }

    // The port start() listens on: prefHttpServerPort, or 9090 when it is absent, 0 or not a port.
    static quint16 configuredPort();

    // A connection that sends nothing for this long before its header is complete is closed, and so
    // is one whose header is not complete after twice as long. One that connects and sends nothing
    // at all is not even handed over by the system for that long.
    void setIdleTimeout(std::chrono::milliseconds timeout);

    // Ends that handler's response (closing its connection) and drops it.
    void closeHandler(HTTPResponseHandler* handler);

    // Connections still being read, and handlers still answering (for tests and diagnostics).
    qsizetype incomingRequestCount() const { return m_incomingRequests.size(); }
    qsizetype responseHandlerCount() const { return m_responseHandlers.size(); }

private:
    HTTPServer();

    struct IncomingRequest {
        HTTPRequestMessage message;
        // Every byte read so far: the command is searched for in the whole request.
        QByteArray received;
        std::chrono::steady_clock::time_point accepted;
        std::chrono::steady_clock::time_point lastActivity;
    };

    void setState(int state);
    void errorWithName(const QString& message);
    void acceptConnections();
    void acceptFailed();
    void closeIdleConnections();
    void receiveIncomingData(QTcpSocket* connection);
    void respond(QTcpSocket* connection, const HTTPRequestMessage& message, const QByteArray& received);
    void stopReceivingForFileHandle(QTcpSocket* connection, bool close);

    int m_state = Idle;
    std::optional<HTTPServerError> m_lastError;
    QTcpServer* m_listeningHandle = nullptr;
    QHash<QTcpSocket*, IncomingRequest> m_incomingRequests;
    QSet<HTTPResponseHandler*> m_responseHandlers;
    std::chrono::milliseconds m_idleTimeout = kDefaultIdleTimeout;
    // One sweep for all connections: a timer each would make every start and stop of a timer cost
    // in proportion to the connections held.
    QTimer* m_idleSweep = nullptr;
};
