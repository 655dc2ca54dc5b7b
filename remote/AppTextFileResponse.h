#pragma once
// Answers requests for the path "/" with a "text/plain" response that carries its Content-Length.
#include "remote/HTTPResponseHandler.h"

class AppTextFileResponse : public HTTPResponseHandler {
    Q_OBJECT
public:
    using HTTPResponseHandler::HTTPResponseHandler;

    // Registers the class with the handler registry.
    static void load();

    static QString className() { return QStringLiteral("AppTextFileResponse"); }
    static unsigned priority() { return 0; }
    // Accepts requests whose URL path is exactly "/".
    static bool canHandleRequest(const HTTPRequestMessage& request, const QString& method, const QUrl& url,
                                 const HTTPHeaderFields& headerFields);
    // "file.txt" in the user's application-data folder, which is created when missing.
    static QString pathForFile();

    // Writes the header block, then the text unchanged as the body, and asks the server to close.
    void startResponse(const QString& text) override;
};
