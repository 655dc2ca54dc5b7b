/*
 * Answers requests for the path "/" by writing the given text as a plain-text body with a
 * byte-exact Content-Length, then asks the server to close the handler.
 */
#include "remote/AppTextFileResponse.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "remote/HTTPServer.h"

#include <QDir>

void AppTextFileResponse::load() {
    KIVO_ENTRY();
    registerHandler<AppTextFileResponse>();
}

bool AppTextFileResponse::canHandleRequest(const HTTPRequestMessage&, const QString&, const QUrl& url,
                                           const HTTPHeaderFields& headerFields) {
    KIVO_ENTRY();
    logRequest(url, headerFields);
    // QUrl::path excludes the query, so "/?a=1" is accepted too, while "/index" is not.
    return url.path() == QLatin1String("/");
}

QString AppTextFileResponse::pathForFile() {
    KIVO_ENTRY();
    const QString folder = Paths::applicationDataFolder();
    if (!QDir().mkpath(folder))
        kivoLog(QStringLiteral("AppTextFileResponse: could not create %1").arg(folder));
    return QDir(folder).filePath(QStringLiteral("file.txt"));
}

void AppTextFileResponse::startResponse(const QString& text) {
    KIVO_ENTRY();
    // Empty text writes nothing and leaves the handler open.
    if (text.isEmpty())
        return;
    (void)pathForFile();
    // Content-Length counts UTF-8 bytes, not characters: "é" counts 2.
    const QByteArray body = text.toUtf8();
    write(responseHeader({{"Content-Type", "text/plain"},
                          {"Connection", "close"},
                          {"Content-Length", QByteArray::number(body.size())}}));
    write(body);
    if (server())
        server()->closeHandler(this);
}
