/*
 * Embeds a property-list value as XML in the EXIF user comment of a JPEG and reads it back, using
 * Qt for the pixels and Exiv2 for the metadata. Writing works in this order: serialize the value
 * with Plist::toXml, decode the source image, read its EXIF block and set the comment. The image
 * is then re-encoded at quality 90, the EXIF block is grafted onto the new bytes, and the result
 * is read back to confirm the comment survived. Reading finds the comment, strips trailing padding
 * and parses it with Plist::parse. The path variants only load the file first.
 */
#include "web/ZOVREK_XMLinEXIF.h"

#include "platform/Log.h"
#include "platform/Plist.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <algorithm>
#include <exiv2/exiv2.hpp>
#include <mutex>

namespace {
const char* const kUserComment = "Exif.Photo.UserComment";
constexpr int kJpegQuality = 90;

// Receives Exiv2's own diagnostics and trims each one so it becomes a single log line.
void exivLog(int level, const char* text) {
    kivoLog(QStringLiteral("Exiv2 [%1]: %2").arg(level).arg(QString::fromUtf8(text).trimmed()));
}

// std::call_once installs the handler and level only on the first call, even when several threads
// read images at once. Only messages at error level or above reach the log.
void setUpExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setHandler(exivLog);
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
    });
}

// The EXIF data of an image; empty when it has none or cannot be read.
Exiv2::ExifData readExif(const QByteArray& bytes) {
    // ImageFactory::open throws when the bytes are not a format Exiv2 recognizes, so every caller
    // wraps this in a try block.
    setUpExiv2();
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()),
                                           long(bytes.size()));
    image->readMetadata();
    return image->exifData();
}

// Encodes into memory, and an encoder failure yields empty bytes, which callers treat as failure.
// A quality of -1 selects Qt's default JPEG quality.
QByteArray encodeJpeg(const QImage& image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", quality))
        return {};
    return out;
}

// After writeMetadata the rewritten file lives in Exiv2's in-memory io. It is read back from
// offset 0 to its full size.
QByteArray withExif(const QByteArray& jpeg, const Exiv2::ExifData& exif) {
    auto image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
    image->readMetadata();
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf buf = io.read(long(io.size()));
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), qsizetype(buf.size_));
}

// An unopenable file logs the reason and returns empty bytes, which both entry points then reject
// like an empty file.
QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        kivoLog(QStringLiteral("Inside ZOVREK_XMLinEXIF => readWholeFile...unable to read %1: %2")
                    .arg(path, file.errorString()));
        return {};
    }
    return file.readAll();
}

// QDebug formatting lets a value of any type appear in the log.
QString describe(const QVariant& value) {
    QString text;
    QDebug(&text) << value;
    return text;
}
} // namespace

// Invalid values and empty bytes fail here, before any serializing or decoding.
std::optional<QByteArray> ZOVREK_XMLinEXIF::jpegDataWithPropertyListObject(const QVariant& value,
                                                                           const QByteArray& jpegData) {
    KIVO_ENTRY();
    if (!value.isValid() || jpegData.isEmpty())
        return std::nullopt;
    const QByteArray xml = Plist::toXml(value);
    if (xml.isEmpty()) {
        kivoLog(QStringLiteral("unable to create XML data for object:%1").arg(describe(value)));
        return std::nullopt;
    }
    // Round-tripping through QString checks that the XML is valid UTF-8: invalid sequences become
    // replacement characters, and the re-encoded bytes then differ.
    const QString text = QString::fromUtf8(xml);
    if (text.toUtf8() != xml) {
        kivoLog(QStringLiteral("unable to create string from XML data using [NSString stringWithCString: "
                               "encoding:NSUTF8StringEncoding]"));
        kivoLog(QStringLiteral("raw XML data:]") + QString::fromLatin1(xml.toHex(' ')));
        return std::nullopt;
    }
    // The pixels are decoded here and re-encoded later, so the output is a new JPEG rather than an
    // edited copy of the input.
    const QImage image = QImage::fromData(jpegData);
    if (image.isNull()) {
        kivoLog(QStringLiteral(
            "Inside ZOVREK_XMLinEXIF => jpegDataWithPropertyListObject...the image cannot be decoded"));
        return std::nullopt;
    }
    // The outer handler catches whatever Exiv2 throws from here on, including during withExif and
    // the verification read.
    try {
        Exiv2::ExifData exif;
        // Unreadable EXIF data is not fatal here: the exception is logged and exif stays empty.
        try {
            exif = readExif(jpegData);
        } catch (const Exiv2::AnyError& e) {
            kivoLog(
                QStringLiteral("Inside ZOVREK_XMLinEXIF => jpegDataWithPropertyListObject...no EXIF data: %1")
                    .arg(QString::fromUtf8(e.what())));
        }
        if (exif.empty()) {
            // Nothing to carry the comment in: the image alone, with the encoder's defaults.
            const QByteArray plain = encodeJpeg(image, -1);
            return plain.isEmpty() ? std::nullopt : std::optional<QByteArray>(plain);
        }
        // ASCII text stays one byte a character; anything else is stored as Unicode.
        const bool ascii =
            std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        // Exiv2 takes the charset= prefix as the comment's character set and the rest as its text.
        // Example: an ASCII value is stored as charset=Ascii followed by its XML.
        exif[kUserComment] = std::string(ascii ? "charset=Ascii " : "charset=Unicode ") + xml.toStdString();
        // Re-encoding drops the source's metadata, so the EXIF block read earlier is attached
        // again afterwards.
        const QByteArray encoded = encodeJpeg(image, kJpegQuality);
        if (encoded.isEmpty()) {
            kivoLog(QStringLiteral(
                "Inside ZOVREK_XMLinEXIF => jpegDataWithPropertyListObject...JPEG encoding failed"));
            return std::nullopt;
        }
        const QByteArray result = withExif(encoded, exif);
        // When the EXIF data outgrows its JPEG segment, Exiv2 drops large entries without a word:
        // a result without the comment would look like success but carry nothing.
        const Exiv2::ExifData written = readExif(result);
        if (written.findKey(Exiv2::ExifKey(kUserComment)) == written.end()) {
            kivoLog(QStringLiteral(
                        "Inside ZOVREK_XMLinEXIF => jpegDataWithPropertyListObject...the value (%1 bytes of "
                        "XML) does not fit into the EXIF data of a JPEG")
                        .arg(xml.size()));
            return std::nullopt;
        }
        return result;
    } catch (const std::exception& e) {
        kivoLog(
            QStringLiteral("Inside ZOVREK_XMLinEXIF => jpegDataWithPropertyListObject...unable to write the "
                           "comment: %1")
                .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// Only an empty path is rejected here; an unreadable file arrives as empty bytes and fails in
// jpegDataWithPropertyListObject.
std::optional<QByteArray>
ZOVREK_XMLinEXIF::jpegDataWithPropertyListObjectEmbeddedInExifDataForJpegAtPath(const QVariant& value,
                                                                                const QString& path) {
    KIVO_ENTRY();
    if (path.isEmpty())
        return std::nullopt;
    return jpegDataWithPropertyListObject(value, readWholeFile(path));
}

// Returns none for empty bytes, for an image without the comment tag, or on any exception while
// reading.
std::optional<QVariant> ZOVREK_XMLinEXIF::propertyListObjectForJpegData(const QByteArray& jpegData) {
    KIVO_ENTRY();
    if (jpegData.isEmpty())
        return std::nullopt;
    std::string comment;
    try {
        const Exiv2::ExifData exif = readExif(jpegData);
        const auto it = exif.findKey(Exiv2::ExifKey(kUserComment));
        if (it == exif.end())
            return std::nullopt;
        // A CommentValue yields its text without the charset prefix; any other value type falls
        // back to its generic string form.
        const auto* commentValue = dynamic_cast<const Exiv2::CommentValue*>(&it->value());
        comment = commentValue ? commentValue->comment() : it->value().toString();
    } catch (const std::exception& e) {
        kivoLog(QStringLiteral(
                    "Inside ZOVREK_XMLinEXIF => propertyListObjectForJpegData...unable to read EXIF data: %1")
                    .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
    // Writers pad the comment with NUL characters.
    QByteArray bytes = QByteArray::fromStdString(comment);
    // Trailing spaces go as well. Example: the XML followed by three NULs and a space becomes just
    // the XML.
    while (!bytes.isEmpty() && (bytes.back() == '\0' || bytes.back() == ' '))
        bytes.chop(1);
    return Plist::parse(bytes);
}

// Mirrors the path variant for writing: only an empty path is rejected before the file is read.
std::optional<QVariant> ZOVREK_XMLinEXIF::propertyListObjectForJpegAtPath(const QString& path) {
    KIVO_ENTRY();
    if (path.isEmpty())
        return std::nullopt;
    return propertyListObjectForJpegData(readWholeFile(path));
}
