#pragma once
// Carries a property-list value (dictionary, list, text, number, date or data tree) inside a JPEG
// image: the value is written as an XML property list into the EXIF user comment. Stateless.
#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

class ZOVREK_XMLinEXIF {
public:
    ZOVREK_XMLinEXIF() = delete;

    // New JPEG bytes (quality 90) carrying the value, with every other EXIF entry of the source
    // kept; none when the value or the image is missing or unusable. A source without EXIF data is
    // re-encoded with the encoder's defaults and carries no comment.
    static std::optional<QByteArray> jpegDataWithPropertyListObject(const QVariant& value,
                                                                    const QByteArray& jpegData);
    static std::optional<QByteArray>
    jpegDataWithPropertyListObjectEmbeddedInExifDataForJpegAtPath(const QVariant& value, const QString& path);

    // The carried value; none when there is no user comment or it is not a property list.
    static std::optional<QVariant> propertyListObjectForJpegData(const QByteArray& jpegData);
    static std::optional<QVariant> propertyListObjectForJpegAtPath(const QString& path);
};
