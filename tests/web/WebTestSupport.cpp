/*
 * Implements the web-test fixtures. TempLogFolder points XDG_STATE_HOME at its temporary dir while
 * it lives, then restores the old value or unsets it. TestHttpServer accepts loopback connections
 * and buffers each socket's bytes in mPending until a whole request has arrived: the headers plus
 * Content-Length bytes of body. It then appends the request to requests and writes back whatever
 * answer holds at that moment, so a test sets answer before its client sends. Two small file
 * helpers read permission bits and write test files.
 */
#include "tests/web/WebTestSupport.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <sys/stat.h>

namespace webtest {

TempLogFolder::TempLogFolder()
    : mOld(qgetenv("XDG_STATE_HOME")), mHadOld(qEnvironmentVariableIsSet("XDG_STATE_HOME")) {
    qputenv("XDG_STATE_HOME", dir.path().toUtf8());
}

TempLogFolder::~TempLogFolder() {
    if (mHadOld)
        qputenv("XDG_STATE_HOME", mOld);
    else
        qunsetenv("XDG_STATE_HOME");
}

QString TempLogFolder::logsFolder() const {
    return Paths::logsFolder();
}

TestHttpServer::TestHttpServer() {
    // Port 0 lets the system pick a free port; url() reads back the port actually bound.
    mServer.listen(QHostAddress::LocalHost, 0);
    connect(&mServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = mServer.nextPendingConnection()) {
            // Parenting to the server keeps each socket alive until the server is destroyed, even
            // after disconnectFromHost.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        }
    });
}

QString TestHttpServer::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path);
}

// Called on each readyRead with only the new bytes. Example: after "POST /x
// HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel" the body is still short (3 of 5), so it returns and
// waits; the next chunk "lo" completes it.
void TestHttpServer::readFrom(QTcpSocket* socket) {
    QByteArray& data = mPending[socket];
    data += socket->readAll();
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    RecordedRequest request;
    // Splitting on '\n' leaves a trailing '\r' on each line, which trimmed() removes below.
    const QList<QByteArray> lines = data.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    // A missing or non-numeric Content-Length counts as 0, so the request completes right after
    // the header.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (data.size() < headerEnd + 4 + length)
        return;
    request.body = data.mid(headerEnd + 4, length);
    mPending.remove(socket);
    requests << request;
    // A silent answer still records the request but leaves the socket open with no reply.
    if (answer.silent)
        return;
    // The reason phrase is fixed; only the status number varies.
    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Whatever\r\n";
    if (!answer.contentType.isEmpty())
        reply += "Content-Type: " + answer.contentType + "\r\n";
    // A promisedLength above the body size announces more bytes than are sent, so the client sees
    // a cut-off reply.
    const qsizetype promised = answer.promisedLength >= 0 ? answer.promisedLength : answer.body.size();
    reply +=
        "Content-Length: " + QByteArray::number(promised) + "\r\nConnection: close\r\n\r\n" + answer.body;
    socket->write(reply);
    socket->disconnectFromHost();
}

int fileMode(const QString& path) {
    struct stat st {};
    // Masking with 0777 keeps only the permission bits; any stat failure gives -1.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

} // namespace webtest
