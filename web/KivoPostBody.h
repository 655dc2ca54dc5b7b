#pragma once
// A multipart/form-data body, built part by part. Every part is followed by a delimiter line
// ("\r\n--boundary\r\n"), and the body starts with one; the services expect no closing delimiter.
#include <QByteArray>
#include <QString>
#include <QVariant>

class KivoPostBody {
public:
    explicit KivoPostBody(QString boundary);

    // "\r\n--boundary\r\n".
    void appendBoundary();
    // A form field: text as UTF-8, bytes unchanged; other kinds are logged and left out.
    void appendData(const QVariant& value, const QString& name);
    // A file-like part named "dummyfilename.xml" with the content type "text/xml".
    void appendData(const QByteArray& data, const QString& name, const QString& dataType);
    // The file at path, with a content type chosen by its extension. A missing file adds nothing.
    bool appendImageData2(const QString& path, const QString& key);

    // The content type for a file name: "image/png", "video/quicktime" or "image/jpeg".
    static QByteArray contentTypeForFileName(const QString& fileName);

    QByteArray bytes;

private:
    QString mBoundary;
};
