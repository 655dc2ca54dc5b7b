/*
 * Keeps one running program per socket path and lets a later start hand its files to it. handOver
 * sends the absolute paths as one newline-joined, NUL-terminated UTF-8 message and waits for "ok".
 * listen probes for a live owner, removes a leftover socket and serves connections. Each
 * connection buffers until the NUL arrives, then answers "ok" and passes the list to the openFiles
 * callback.
 */
#include "app/SingleInstance.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr qsizetype kMaxMessage = 1024 * 1024;
}

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), m_socketPath(socketPath) {}

QString SingleInstance::standardSocketPath() {
    return Paths::configFolder() + "/instance.sock";
}

bool SingleInstance::handOver(const QStringList& files) const {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    // If nothing answers within a second, no program is listening there and the caller gets false.
    if (!socket.waitForConnected(1000))
        return false;
    QStringList absolute;
    for (const QString& f : files)
        absolute << QFileInfo(f).absoluteFilePath();
    // Relative paths are resolved here, against this process's working directory, since the
    // receiving program may have another one.
    socket.write(absolute.join('\n').toUtf8() + '\0');
    if (!socket.waitForBytesWritten(2000))
        return false;
    // The running program answers once it has the whole list.
    return socket.waitForReadyRead(2000) && socket.readAll().startsWith("ok");
}

bool SingleInstance::listen(std::function<void(const QStringList&)> openFiles) {
    // The socket's folder is created first; mkpath also succeeds when it already exists.
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    {
        // Listening would take the name over even from a running program: ask first.
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(500)) {
            kivoLog(QStringLiteral("Another Kivo-Video already listens on %1").arg(m_socketPath));
            return false;
        }
    }
    // What is left there is a socket of a program that died.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    // The socket is restricted to the current user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        kivoLog(QStringLiteral("Cannot listen on %1: files opened later start a second program")
                    .arg(m_socketPath));
        return false;
    }
    kivoLog(QStringLiteral("Listening for files handed over on %1").arg(m_socketPath));
    connect(m_server, &QLocalServer::newConnection, this, [this, openFiles] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            // Each connection has its own buffer, kept alive by the readyRead lambda, because a
            // message may arrive over several reads.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, openFiles] {
                buffer->append(socket->readAll());
                // A message over 1 MiB ends the connection without an answer, so the sender's wait
                // for "ok" fails.
                if (buffer->size() > kMaxMessage) {
                    socket->abort();
                    return;
                }
                if (!buffer->endsWith('\0'))
                    return;
                buffer->chop(1);
                socket->write("ok");
                socket->flush();
                // Empty lines are dropped: "/a\n\n/b" gives two files, and an empty message still
                // gets "ok" but opens nothing.
                const QStringList files = QString::fromUtf8(*buffer).split('\n', Qt::SkipEmptyParts);
                buffer->clear();
                if (!files.isEmpty())
                    openFiles(files);
            });
        }
    });
    return true;
}
