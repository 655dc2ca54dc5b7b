#pragma once
// Fixtures of the web-exchange tests: a private log folder for the inspection copies, and a
// loopback HTTP server that records requests and answers from a script.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

namespace webtest {

// Points the log folder into a temporary folder while it lives.
class TempLogFolder {
public:
    TempLogFolder();
    ~TempLogFolder();
    QString logsFolder() const;
    QTemporaryDir dir;

private:
    QByteArray mOld;
    bool mHadOld;
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target;                     // path and query as sent
    QHash<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct Answer {
    int status = 200;
    QByteArray contentType = "text/xml";
    QByteArray body;
    bool silent = false;           // never answer (the client's watchdog must end the request)
    qsizetype promisedLength = -1; // the Content-Length sent when it is not the body's (a cut-off answer)
};

// Listens on a loopback port chosen by the system, so parallel test processes never collide.
class TestHttpServer : public QObject {
public:
    TestHttpServer();
    QString url(const QString& path = {}) const;
    Answer answer;
    QList<RecordedRequest> requests;

private:
    void readFrom(QTcpSocket* socket);
    QTcpServer mServer;
    QHash<QTcpSocket*, QByteArray> mPending;
};

// A small PNG, a few bytes of "movie" and so on, written into dir under name.
// The permission bits of a file (0600 and so on), -1 when it is missing.
int fileMode(const QString& path);

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes);

} // namespace webtest
