/*
 * Builds a multipart/form-data body in the public bytes array, one part at a time. Each append
 * writes a part's headers and content and then a delimiter, so the caller writes one opening
 * delimiter first and each part then ends where the next one begins. Form fields, an inline data
 * part and a file read from disk all use this layout, and names are percent-encoded before they go
 * inside quotes.
 */
#include "web/KivoPostBody.h"

#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>

namespace {
// Names and file names go inside a quoted header value: a quote or a line break there would let
// a file name add headers or parts, so they are percent-encoded as browsers do.
QByteArray headerValue(const QString& text) {
    // The text is encoded to UTF-8 first, so non-ASCII names pass through unchanged; only the
    // three bytes below are rewritten, e.g. a"b becomes a%22b.
    QByteArray out = text.toUtf8();
    out.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return out;
}
} // namespace

KivoPostBody::KivoPostBody(QString boundary) : mBoundary(std::move(boundary)) {}

void KivoPostBody::appendBoundary() {
    bytes += "\r\n--" + mBoundary.toUtf8() + "\r\n";
}

void KivoPostBody::appendData(const QVariant& value, const QString& name) {
    // An invalid value or an empty name adds nothing, not even a delimiter, so the parts around it
    // stay joined correctly.
    if (!value.isValid() || name.isEmpty())
        return;
    QByteArray data;
    if (value.typeId() == QMetaType::QString)
        data = value.toString().toUtf8();
    else if (value.typeId() == QMetaType::QByteArray)
        data = value.toByteArray();
    else {
        kivoLog(QStringLiteral(
                    "Inside KivoPostBody => appendData...unsupported value of type %1 for %2 is left out")
                    .arg(QString::fromLatin1(value.typeName()), name));
        return;
    }
    // The boundary is fixed by the services; a value holding it would start a part of its own.
    if (data.contains("\r\n--" + mBoundary.toUtf8())) {
        kivoLog(QStringLiteral(
                    "Inside KivoPostBody => appendData...the value of %1 holds the boundary and is left out")
                    .arg(name));
        return;
    }
    bytes += "Content-Disposition: form-data; name=\"" + headerValue(name) + "\"\r\n\r\n";
    bytes += data;
    appendBoundary();
}

void KivoPostBody::appendData(const QByteArray& data, const QString& name, const QString& dataType) {
    if (name.isEmpty())
        return;
    bytes += "Content-Disposition: form-data; name=\"" + headerValue(name) +
             "\"; filename=\"dummyfilename.xml\"\r\n";
    if (!dataType.isEmpty())
        bytes += "Content-Type: text/xml\r\n\r\n";
    bytes += data;
    appendBoundary();
}

QByteArray KivoPostBody::contentTypeForFileName(const QString& fileName) {
    // Only the part after the last dot counts, lowercased: "photo.PNG" gives image/png,
    // "clip.tar.mov" gives video/quicktime, and any other extension, or none, gives image/jpeg.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == QLatin1String("png"))
        return "image/png";
    if (extension == QLatin1String("mov"))
        return "video/quicktime";
    return "image/jpeg";
}

bool KivoPostBody::appendImageData2(const QString& path, const QString& key) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || info.isDir()) {
        kivoLog(
            QStringLiteral("Inside KivoPostBody => appendImageData2...Problem with Adding Image Data...%1")
                .arg(path));
        return false;
    }
    bytes += "Content-Disposition: form-data; name=\"" + headerValue(key) + "\"; filename=\"" +
             headerValue(info.fileName()) + "\"\r\n";
    bytes += "Content-Type: " + contentTypeForFileName(info.fileName()) + "\r\n\r\n";
    QFile file(path);
    // The part headers are already written when the open fails, so the part goes out with empty
    // content and the call still returns true.
    if (file.open(QIODevice::ReadOnly))
        bytes += file.readAll();
    else
        kivoLog(QStringLiteral("Inside KivoPostBody => appendImageData2...unable to read %1: %2")
                    .arg(path, file.errorString()));
    appendBoundary();
    return true;
}
