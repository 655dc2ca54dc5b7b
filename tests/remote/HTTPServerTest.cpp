/*
 * Drives the shared HTTP server over real loopback sockets on one Qt event loop. It checks the
 * server's replies byte for byte, the green-screen notifications it posts, its log lines and its
 * state changes. The fixture points the data folder at a temporary directory and stores a fresh
 * port in the preference the server binds. It also records every command notification and every
 * state notification. TearDown stops the server and restores the default idle timeout, because
 * every test reuses the same shared instance. Later tests cover requests read in pieces, refused
 * input, idle limits, running out of descriptors, bind errors, the port preference and the handler
 * registry.
 */
#include "remote/HTTPServer.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "remote/AppTextFileResponse.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {
// A port no one listens on now; tests running side by side each take their own.
quint16 freePort() {
    // Binding to port 0 lets the system choose an unused port. The probe closes when it goes out
    // of scope, so the port is only likely, not certain, to still be free when the server binds
    // it.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
    return probe.serverPort();
}

// A client on loopback, driven by the same event loop as the server.
class Client {
public:
    explicit Client(quint16 port) {
        // Each readable chunk is appended, so received holds the whole reply however the server's
        // writes were split.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // connectToHost is asynchronous, so this waits for the connected state before writing. flush
    // returns false when nothing was pending, which is why an empty payload still counts as sent.
    bool send(const QByteArray& bytes) {
        if (!kivotest::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }))
            return false;
        socket.write(bytes);
        return socket.flush() || bytes.isEmpty();
    }
    // closed is set only by the disconnected signal. This therefore waits until the peer has
    // closed, for at most ms milliseconds (five seconds by default).
    bool waitClosed(int ms = 5000) {
        return kivotest::waitUntil([&] { return closed; }, ms);
    }

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

QByteArray htmlResponse(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

class HTTPServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Answers for "/" make the application-data folder: a temporary one.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
        port = freePort();
        // start() binds the port stored under this preference, so each test listens on the port
        // freePort just found.
        defaults->setInteger(port, sPrefHttpServerPort);
        // commands gets the cmd value of each green-screen notification, one entry for each
        // command the server carried out.
        NotificationCenter::defaultCenter().addObserver(
            &observer, kGreenScreenNotification,
            [this](const Notification& n) { commands << n.userInfo.value("cmd").toString(); });
        // Each state notification must name the shared server as its object. states records the
        // sequence, e.g. 1, 2 for a successful start and 3, 0 for a stop.
        NotificationCenter::defaultCenter().addObserver(&observer, HTTPServerNotificationStateChanged,
                                                        [this](const Notification& n) {
                                                            EXPECT_EQ(n.object.value<QObject*>(), server);
                                                            states << server->state();
                                                        });
    }
    void TearDown() override {
        // The server outlives the fixture. If it were left running, or with a short idle timeout,
        // the next test would inherit that.
        server->stop();
        server->setIdleTimeout(HTTPServer::kDefaultIdleTimeout);
        qputenv("XDG_DATA_HOME", savedDataHome);
    }
    // Sends the bytes on a fresh connection and returns everything received until the server closed.
    QByteArray exchange(const QByteArray& request) {
        // A new Client per call gives one connection per request. The server answers once and
        // closes, so waitClosed marks the end of the reply.
        Client client(port);
        EXPECT_TRUE(client.send(request));
        EXPECT_TRUE(client.waitClosed()) << request.toStdString();
        return client.received;
    }
    // Counts the server's log line for each read of incoming data. The log is not cleared between
    // clients, so the count is cumulative over the test.
    bool waitForReads(int count) {
        return kivotest::waitUntil(
            [&] { return log.lines.count("Inside HTTPServer => receiveIncomingData...") >= count; });
    }

    QTemporaryDir dataHome;
    QByteArray savedDataHome;
    kivotest::TempDefaults defaults;
    kivotest::LogCapture log;
    QObject observer;
    // Every test shares the same server object. The fixture does not own it and never deletes it.
    HTTPServer* server = HTTPServer::sharedHTTPServer();
    quint16 port = 0;
    QStringList commands;
    QList<int> states;
};

// The cases show that matching ignores case, query and trailing letters. Each case runs on its own
// connection with commands and log cleared, so a case's checks see only its own exchange.
TEST_F(HTTPServerTest, AnswersEachCommandOnceAndCloses) {
    struct Case {
        QByteArray request;
        QByteArray response;
        QString cmd;
        QString logLine;
    };
    const QByteArray root = "GET / HTTP/1.1\r\nHost: kivo\r\n\r\n";
    // A reply to "/" echoes the raw request between a fixed prefix and four dots. Its
    // Content-Length is the size of this body.
    const QByteArray rootBody = "BAD Command Received:\n\n" + root + "....";
    const QByteArray markup = "GET /<b>hi</b>&x HTTP/1.1\r\n\r\n";
    // Its plain-text reply body is 23 bytes of prefix, 24 of request and 4 dots, which makes the
    // 51 given as Content-Length below.
    const QByteArray markupInRoot = "GET /?q=<b> HTTP/1.1\r\n\r\n";
    const QByteArray post = "POST /GSON HTTP/1.1\r\nContent-Length: 0\r\n\r\n";
    // HTML replies to a bad command turn <, > and & into entities. The plain-text replies to "/"
    // echo them unchanged.
    const Case cases[] = {
        {"GET /GSON HTTP/1.1\r\nHost: kivo\r\n\r\n", htmlResponse("Turning GreenScreen ON..."), "GSON",
         "TurnGREEN ON..."},
        {"get /gsoff HTTP/1.1\r\n\r\n", htmlResponse("Turning GreenScreen OFF..."), "GSOFF",
         "TurnGREEN OFF..."},
        {"GET /GSON?x=1 HTTP/1.1\r\n\r\n", htmlResponse("Turning GreenScreen ON..."), "GSON",
         "TurnGREEN ON..."},
        {"GET /GSONX HTTP/1.0\r\n\r\n", htmlResponse("Turning GreenScreen ON..."), "GSON", "TurnGREEN ON..."},
        // The whole text is searched and GSON is tried first, wherever it stands.
        {"GET /gsoff HTTP/1.1\r\nX-Note: get /gson\r\n\r\n", htmlResponse("Turning GreenScreen ON..."),
         "GSON", "TurnGREEN ON..."},
        {post, htmlResponse("BAD Command Received:\n\n" + post + "...."), {}, "UNKNOWN Command ..."},
        {markup,
         htmlResponse("BAD Command Received:\n\nGET /&lt;b&gt;hi&lt;/b&gt;&amp;x HTTP/1.1\r\n\r\n...."),
         {},
         "UNKNOWN Command ..."},
        // "/" is answered as plain text with its length, the request echoed unchanged.
        {root,
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
             QByteArray::number(rootBody.size()) + "\r\n\r\n" + rootBody,
         {},
         "UNKNOWN Command ..."},
        {markupInRoot,
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: 51\r\n\r\n"
         "BAD Command Received:\n\n" +
             markupInRoot + "....",
         {},
         "UNKNOWN Command ..."},
    };
    // ASSERT, since without a listening server every case below would only wait out its timeout.
    server->start();
    ASSERT_EQ(server->state(), HTTPServer::Running);
    for (const Case& c : cases) {
        commands.clear();
        log.lines.clear();
        EXPECT_EQ(exchange(c.request), c.response) << c.request.toStdString();
        EXPECT_EQ(commands, c.cmd.isEmpty() ? QStringList{} : QStringList{c.cmd}) << c.request.toStdString();
        EXPECT_TRUE(log.contains(c.logLine)) << c.request.toStdString();
    }
    // Handlers may go away only after the connection has closed, so the count is polled rather
    // than read once.
    EXPECT_TRUE(kivotest::waitUntil([&] { return server->responseHandlerCount() == 0; }));
    EXPECT_EQ(server->incomingRequestCount(), 0);
    // Answering "/" creates the application-data folder under the temporary XDG_DATA_HOME set in
    // SetUp.
    EXPECT_TRUE(QDir(dataHome.filePath("Kivo-Video")).exists());
}

// A client that pauses inside its request is judged on all of it, not on its last piece.
TEST_F(HTTPServerTest, JudgesTheWholeRequestReadInPieces) {
    server->start();
    Client client(port);
    // The header is sent without its closing blank line, so the request is still incomplete.
    ASSERT_TRUE(client.send("GET /GSON HTTP/1.1\r\nHost: x\r\n"));
    ASSERT_TRUE(waitForReads(1));
    // After the server has read the first piece, 300 ms pass with no reply. The server waits for
    // the end of the header instead of judging the part it has.
    QTest::qWait(300);
    EXPECT_TRUE(client.received.isEmpty());
    ASSERT_TRUE(client.send("\r\n"));
    ASSERT_TRUE(client.waitClosed());
    EXPECT_EQ(client.received, htmlResponse("Turning GreenScreen ON..."));
    EXPECT_EQ(commands, QStringList{"GSON"});

    // The text echoed for a bad command is the whole request too.
    Client bad(port);
    ASSERT_TRUE(bad.send("GET /nothing HTTP/1.1\r\n"));
    // The first client took two reads, so a cumulative count of 3 means the server has read this
    // client's first piece.
    ASSERT_TRUE(waitForReads(3));
    ASSERT_TRUE(bad.send("Host: x\r\n\r\n"));
    ASSERT_TRUE(bad.waitClosed());
    EXPECT_EQ(bad.received,
              htmlResponse("BAD Command Received:\n\nGET /nothing HTTP/1.1\r\nHost: x\r\n\r\n...."));
}

// Each case must get an empty reply and its closing log line, and no case may post a command.
TEST_F(HTTPServerTest, ClosesWithoutAnswerWhatItCannotServe) {
    struct Case {
        QByteArray request;
        QString logLine;
    };
    const Case cases[] = {
        // A TLS greeting: refused at its first bytes, not at the size bound.
        {QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
         "HTTPServer: malformed request; connection closed"},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(20000, 'a'),
         "HTTPServer: request header larger than 16384 bytes; connection closed"},
        // A header the parser takes but whose text is not UTF-8: no command, no answer.
        {"GET /GSON HTTP/1.1\r\nX: \xff\xfe\r\n\r\n",
         "HTTPServer: request is not UTF-8 text; connection closed"},
    };
    server->start();
    for (const Case& c : cases) {
        // An empty reply means the server closed without writing a single byte.
        EXPECT_EQ(exchange(c.request), QByteArray()) << c.logLine.toStdString();
        EXPECT_TRUE(log.contains(c.logLine)) << c.logLine.toStdString();
    }
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(server->incomingRequestCount(), 0);
    EXPECT_EQ(server->responseHandlerCount(), 0);
}

TEST_F(HTTPServerTest, ClosesIdleConnectionsAndForgetsPeersThatLeave) {
    // A one-second idle limit keeps the test short. TearDown sets the default back.
    server->setIdleTimeout(1000ms);
    server->start();
    Client slow(port);
    Client leaving(port);
    // No line end follows, so this request stays open.
    ASSERT_TRUE(slow.send("GET /GSON"));
    ASSERT_TRUE(leaving.send("GET /GSON HTTP/1.1\r\n"));
    ASSERT_TRUE(waitForReads(2));
    // Both half-read connections count as incoming requests until they end.
    EXPECT_EQ(server->incomingRequestCount(), 2);
    leaving.socket.disconnectFromHost();
    // A peer that closes its side is dropped at once, without waiting for the idle limit.
    EXPECT_TRUE(kivotest::waitUntil([&] { return server->incomingRequestCount() == 1; }));
    // The slow client keeps its connection while it keeps sending, and loses it when it stops.
    for (int i = 0; i < 3; ++i) {
        // The condition never holds, so this only runs the event loop for 200 ms.
        kivotest::waitUntil([] { return false; }, 200);
        ASSERT_TRUE(slow.send(" "));
    }
    EXPECT_FALSE(slow.closed);
    ASSERT_TRUE(slow.waitClosed());
    EXPECT_TRUE(slow.received.isEmpty());
    EXPECT_EQ(server->incomingRequestCount(), 0);
    EXPECT_TRUE(log.contains("HTTPServer: closing a connection that sent nothing for 1 s"));

    // One that never stops sending but never completes its header is closed after twice the time.
    Client trickling(port);
    ASSERT_TRUE(trickling.send("GET /GSON"));
    // Each loop waits up to 200 ms, so it runs at most about 3 s. That exceeds the 2 s allowed for
    // a header, twice the idle limit, while every gap stays under the idle limit.
    for (int i = 0; i < 15 && !trickling.closed; ++i) {
        kivotest::waitUntil([&] { return trickling.closed; }, 200);
        // There is no flush here. The event loop in the next wait sends the byte.
        trickling.socket.write(" ");
    }
    EXPECT_TRUE(trickling.closed);
    EXPECT_TRUE(log.contains("HTTPServer: closing a connection whose request header took over 2 s"));
}

TEST_F(HTTPServerTest, ASilentClientCostsNothingUntilItSends) {
    server->start();
    Client silent(port);
    kivotest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(silent.socket.state(), QAbstractSocket::ConnectedState);
    // The system has completed the connection, yet the server logs no accept and counts no request
    // while the client has sent nothing.
    EXPECT_FALSE(log.contains("Inside HTTPServer => acceptConnections..."));
    EXPECT_EQ(server->incomingRequestCount(), 0);
    ASSERT_TRUE(silent.send("GET /GSON HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(silent.waitClosed());
    EXPECT_EQ(silent.received, htmlResponse("Turning GreenScreen ON..."));
}

TEST_F(HTTPServerTest, StopClosesHalfReadConnectionsAndRestartsOnTheSamePort) {
    server->start();
    ASSERT_EQ(exchange("GET /GSON HTTP/1.1\r\n\r\n"), htmlResponse("Turning GreenScreen ON..."));
    Client halfRead(port);
    ASSERT_TRUE(halfRead.send("GET /GSOFF HTTP/1.1\r\nHost"));
    // Two reads so far: the answered exchange above and this client's partial header.
    ASSERT_TRUE(waitForReads(2));
    ASSERT_EQ(server->incomingRequestCount(), 1);

    // stop closes the half-read connection without a reply, and its GSOFF is never carried out.
    server->stop();
    EXPECT_TRUE(halfRead.waitClosed());
    EXPECT_TRUE(halfRead.received.isEmpty());
    EXPECT_EQ(server->incomingRequestCount(), 0);
    EXPECT_EQ(commands, QStringList{"GSON"});
    // Nothing listens after stop, so this connection attempt falls back to the unconnected state.
    Client refused(port);
    EXPECT_TRUE(
        kivotest::waitUntil([&] { return refused.socket.state() == QAbstractSocket::UnconnectedState; }));

    // The answered connection left the port in TIME_WAIT on this side; the restart still binds.
    server->start();
    EXPECT_EQ(server->state(), HTTPServer::Running);
    EXPECT_FALSE(server->lastError().has_value());
    EXPECT_EQ(exchange("GET /gsoff HTTP/1.1\r\n\r\n"), htmlResponse("Turning GreenScreen OFF..."));
    // The first start gives 1, 2, the stop gives 3, 0 and the restart gives 1, 2.
    EXPECT_EQ(states, (QList<int>{1, 2, 3, 0, 1, 2}));
}

TEST_F(HTTPServerTest, KeepsAcceptingAfterRunningOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers open descriptors of their own to check memory";
#endif
    server->start();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The client is created before the limit drops, so its own socket already has a descriptor.
    Client client(port);
    // Every descriptor below a low limit taken, again whenever one is freed: the server cannot accept.
    rlimit tight = saved;
    // The limit becomes the number of descriptors now open plus 8. fill then takes every remaining
    // slot, so the server's accept has none left.
    tight.rlim_cur = rlim_t(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size() + 8);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;
    const auto fill = [&] {
        // Opens /dev/null repeatedly until open fails, which happens at the limit.
        for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
            fillers.push_back(fd);
    };
    fill();
    // The server is handed the connection once the request is there.
    const bool sent = client.send("GET /GSON HTTP/1.1\r\n\r\n");
    // Refilling on every poll takes back any descriptor that was freed, so accept keeps failing
    // until the log line appears.
    const bool failed = kivotest::waitUntil([&] {
        fill();
        return log.contains("HTTPServer: cannot accept a connection");
    });
    // Keeps every slot taken for 300 ms more, so accept keeps failing for a while after the first
    // failure.
    kivotest::waitUntil([&] { return fill(), false; }, 300);
    // Descriptors and the limit are restored before any ASSERT. Otherwise a failed assertion would
    // leave the rest of the process unable to open files.
    for (int fd : fillers)
        ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(sent);
    ASSERT_TRUE(failed);
    // With descriptors available again, the waiting connection is accepted and answered normally.
    EXPECT_TRUE(client.waitClosed());
    EXPECT_EQ(client.received, htmlResponse("Turning GreenScreen ON..."));
}

TEST_F(HTTPServerTest, AnObserverMayStopTheServerWhileACommandIsCarriedOut) {
    QObject stopper;
    // This observer stops the server from inside the notification that the command posts.
    NotificationCenter::defaultCenter().addObserver(&stopper, kGreenScreenNotification,
                                                    [this](const Notification&) { server->stop(); });
    server->start();
    // The stop happens before the reply is written, so the client gets no bytes. The command is
    // still posted once, and no handler is left over.
    EXPECT_EQ(exchange("GET /GSON HTTP/1.1\r\n\r\n"), QByteArray());
    EXPECT_EQ(commands, QStringList{"GSON"});
    EXPECT_EQ(server->state(), HTTPServer::Idle);
    EXPECT_EQ(server->responseHandlerCount(), 0);
}

TEST_F(HTTPServerTest, APortInUseLeavesTheServerIdleWithTheBindError) {
    QTcpServer holder;
    // holder takes the port first, so the server's bind fails.
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, port));
    server->start();
    EXPECT_EQ(server->state(), HTTPServer::Idle);
    ASSERT_TRUE(server->lastError().has_value());
    EXPECT_EQ(server->lastError()->domain, "HTTPServerError");
    EXPECT_EQ(server->lastError()->code, 0);
    EXPECT_EQ(server->lastError()->localizedDescription, "Unable to bind socket to address.");
    EXPECT_TRUE(log.contains("HTTPServer error: Unable to bind socket to address."));
    // A failed start reports 1 and then goes straight to 3, 0, without ever reporting 2.
    EXPECT_EQ(states, (QList<int>{1, 3, 0}));

    // A later start that succeeds clears the error; a second start changes nothing.
    holder.close();
    server->start();
    // A second start on a running server changes nothing and posts no state change, as the states
    // list shows.
    server->start();
    EXPECT_EQ(server->state(), HTTPServer::Running);
    EXPECT_FALSE(server->lastError().has_value());
    EXPECT_EQ(states, (QList<int>{1, 3, 0, 1, 2}));
}

// A double holding a whole number is accepted. Zero, negative values, values above 65535 and
// non-numbers fall back to 9090.
TEST(HTTPServer, PortComesFromThePreference) {
    kivotest::TempDefaults defaults;
    // With no preference set, the port is 9090.
    EXPECT_EQ(HTTPServer::configuredPort(), 9090);
    const std::pair<QVariant, quint16> cases[] = {
        {0, 9090},     {8080, 8080}, {8080.0, 8080}, {QString("abc"), 9090},
        {70000, 9090}, {-1, 9090},   {65535, 65535},
    };
    for (const auto& [value, port] : cases) {
        defaults->setObject(value, sPrefHttpServerPort);
        EXPECT_EQ(HTTPServer::configuredPort(), port) << value.toString().toStdString();
    }
}

TEST(HTTPServer, IsOneInstance) {
    EXPECT_EQ(HTTPServer::sharedHTTPServer(), HTTPServer::sharedHTTPServer());
    EXPECT_EQ(HTTPServer::sharedHTTPServer()->state(), HTTPServer::Idle);
    // Checked at compile time: the single instance cannot be copied or default-constructed.
    static_assert(!std::is_copy_constructible_v<HTTPServer> && !std::is_default_constructible_v<HTTPServer>);
}

namespace {
// A handler of priority P that accepts only the path /fake. Its name carries P, so the registry
// order can be read from the names.
template <unsigned P> struct FakeHandler : HTTPResponseHandler {
    using HTTPResponseHandler::HTTPResponseHandler;
    static QString className() { return QStringLiteral("Fake%1").arg(P); }
    static unsigned priority() { return P; }
    static bool canHandleRequest(const HTTPRequestMessage&, const QString&, const QUrl& url,
                                 const HTTPHeaderFields&) {
        return url.path() == "/fake";
    }
};

// The names of the registered handler classes, in the order the registry keeps them.
QStringList registryNames() {
    QStringList names;
    for (const auto& cls : HTTPResponseHandler::registeredHandlers())
        names << cls.name;
    return names;
}
} // namespace

TEST(HTTPResponseHandler, RegistryIsOrderedByPriorityLatestFirst) {
    // Before the fakes are added, the base handler comes last, after AppTextFileResponse.
    EXPECT_EQ(registryNames(), (QStringList{"AppTextFileResponse", "HTTPResponseHandler"}));
    HTTPResponseHandler::registerHandler<FakeHandler<0>>();
    HTTPResponseHandler::registerHandler<FakeHandler<5>>();
    HTTPResponseHandler::registerHandler<FakeHandler<2>>();
    EXPECT_EQ(registryNames(),
              (QStringList{"Fake5", "Fake2", "Fake0", "AppTextFileResponse", "HTTPResponseHandler"}));
    // Loading a class again moves it, it does not list it twice.
    AppTextFileResponse::load();
    EXPECT_EQ(registryNames(),
              (QStringList{"Fake5", "Fake2", "AppTextFileResponse", "Fake0", "HTTPResponseHandler"}));

    // The first class in registry order whose canHandleRequest accepts the request is chosen.
    // Fake5 wins over Fake2 and Fake0 for /fake, and any other path falls through to the base
    // handler.
    HTTPRequestMessage request;
    ASSERT_TRUE(request.appendBytes("GET /fake HTTP/1.1\r\n\r\n"));
    const auto* chosen = HTTPResponseHandler::handlerClassForRequest(request, request.requestMethod(),
                                                                     request.requestURL(), {});
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->name, "Fake5");
    HTTPRequestMessage other;
    ASSERT_TRUE(other.appendBytes("GET /other HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(
        HTTPResponseHandler::handlerClassForRequest(other, other.requestMethod(), other.requestURL(), {})
            ->name,
        "HTTPResponseHandler");

    // The registry is global, so the fakes are removed to leave it as the other tests expect.
    for (const char* name : {"Fake0", "Fake2", "Fake5"})
        HTTPResponseHandler::unregisterHandler(name);
}

TEST(AppTextFileResponse, PathForFileIsInTheApplicationDataFolder) {
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    // Asking for the path also creates the folder that holds the file, as the next check shows.
    EXPECT_EQ(AppTextFileResponse::pathForFile(), home.path() + "/Kivo-Video/file.txt");
    EXPECT_TRUE(QDir(home.path() + "/Kivo-Video").exists());
    qputenv("XDG_DATA_HOME", saved);
}
