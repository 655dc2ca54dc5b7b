#pragma once
// An HTTP/1.x request read from a connection a piece at a time. Only the header is collected: the
// server answers as soon as the blank line after the header fields has arrived and never waits for a
// body. A header that grows past kMaxHeaderBytes without completing is refused, so one client cannot
// make the server buffer without bound.
#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <QUrl>

using HTTPHeaderFields = QMap<QString, QString>;

class HTTPRequestMessage {
public:
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;

    enum class Status { Incomplete, HeaderComplete, Malformed, TooLarge };

    // Adds the next bytes read from the connection; false once the data cannot be a request header
    // (malformed or too large). Bytes after a complete header belong to the body and are ignored.
    bool appendBytes(QByteArrayView data);

    Status status() const { return m_status; }
    bool isHeaderComplete() const { return m_status == Status::HeaderComplete; }

    // Valid once the request line has been read.
    QString requestMethod() const { return m_method; }
    QUrl requestURL() const { return m_url; }
    QString httpVersion() const { return m_version; }
    // Header names as sent; a field sent more than once has its values joined with ", ".
    const HTTPHeaderFields& allHeaderFields() const { return m_headerFields; }

private:
    bool takeLine(QByteArrayView line);
    bool parseRequestLine(QByteArrayView line);
    bool parseHeaderLine(QByteArrayView line);

    Status m_status = Status::Incomplete;
    QByteArray m_partialLine;
    qsizetype m_headerBytes = 0;
    bool m_haveRequestLine = false;
    QString m_method;
    QUrl m_url;
    QString m_version;
    HTTPHeaderFields m_headerFields;
};
