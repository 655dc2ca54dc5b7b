/*
 * Tests that ZOVREK_XMLinEXIF embeds a property-list value into a JPEG's EXIF data and reads it
 * back. Qt builds a small 32x24 JPEG, and Exiv2 then adds camera entries through a temporary file.
 * The tests check several things. A round trip keeps the camera entries and the picture. Inputs
 * that carry no value give nothing. A JPEG without EXIF comes back re-encoded but carries nothing.
 * Values that cannot be carried are refused with a log message. The path-based forms behave like
 * the byte forms.
 */
#include "web/ZOVREK_XMLinEXIF.h"
#include "tests/support/TestSupport.h"
#include "tests/web/WebTestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

namespace {
// Qt's JPEG writer adds no EXIF here, which is why this serves as the "no EXIF" case below.
QByteArray plainJpeg() {
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(QColor(20, 120, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// A camera picture: model and date, and optionally a user comment (written by Exiv2 into a file).
QByteArray cameraJpeg(const std::string& comment = {}) {
    // Exiv2 writes metadata through a file path, so the bytes go into a temporary folder, get
    // tagged there and are read back before the folder is removed.
    QTemporaryDir dir;
    const QString path = webtest::writeFile(dir, "camera.jpg", plainJpeg());
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = "Kivo";
    exif["Exif.Image.Model"] = "KivoCam 3000";
    exif["Exif.Photo.DateTimeOriginal"] = "2026:12:12 10:30:00";
    if (!comment.empty())
        exif["Exif.Photo.UserComment"] = comment;
    image->setExifData(exif);
    image->writeMetadata();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

Exiv2::ExifData exifOf(const QByteArray& jpeg) {
    // Opening from memory needs no file, so the result bytes can be inspected directly.
    auto image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
    image->readMetadata();
    return image->exifData();
}

std::string exifText(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    // A missing key gives an empty string, so the EXPECT_EQ shows a readable mismatch instead of
    // failing inside Exiv2.
    return it == exif.end() ? std::string() : it->toString();
}

// The value mixes the kinds a property list must carry intact. The text includes a non-ASCII
// letter and XML special characters, and it also holds an integer, a UTC date, a list and a nested
// map. The map contains a byte array that begins with a NUL.
const QVariantMap kCarried{{"customerId", "C-17"},
                           {"name", "Zoë Smith & Sons <x>"},
                           {"count", 3},
                           {"taken", QDateTime(QDate(2026, 12, 12), QTime(10, 30), Qt::UTC)},
                           {"emails", QVariantList{"a@x.com", "b@y.com"}},
                           {"upload", QVariantMap{{"f", "transit"}, {"raw", QByteArray("\x00\x01", 2)}}}};

TEST(ZOVREK_XMLinEXIF, RoundTripKeepsTheCameraEntries) {
    const QByteArray source = cameraJpeg();
    const std::optional<QByteArray> carried =
        ZOVREK_XMLinEXIF::jpegDataWithPropertyListObject(kCarried, source);
    ASSERT_TRUE(carried);
    // Compares the whole nested value, so any lost type or element fails here.
    EXPECT_EQ(ZOVREK_XMLinEXIF::propertyListObjectForJpegData(*carried), QVariant(kCarried));
    const Exiv2::ExifData exif = exifOf(*carried);
    EXPECT_EQ(exifText(exif, "Exif.Image.Model"), "KivoCam 3000");
    EXPECT_EQ(exifText(exif, "Exif.Photo.DateTimeOriginal"), "2026:12:12 10:30:00");
    // The picture must still decode at its original size after the EXIF change.
    const QImage decoded = QImage::fromData(*carried, "JPEG");
    EXPECT_EQ(decoded.size(), QSize(32, 24));

    // A second value replaces the first.
    const auto again = ZOVREK_XMLinEXIF::jpegDataWithPropertyListObject(QVariantList{"only"}, *carried);
    ASSERT_TRUE(again);
    EXPECT_EQ(ZOVREK_XMLinEXIF::propertyListObjectForJpegData(*again), QVariant(QVariantList{"only"}));
}

TEST(ZOVREK_XMLinEXIF, ExtractionGivesNoneWithoutAPropertyList) {
    // Each case has a label so a failing expectation names its input.
    const struct {
        const char* label;
        QByteArray jpeg;
    } cases[] = {
        {"plain text comment", cameraJpeg("charset=Ascii just a note")},
        {"no comment", cameraJpeg()},
        {"no EXIF", plainJpeg()},
        {"not an image", "GIF89a? no"},
        {"nothing", {}},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(ZOVREK_XMLinEXIF::propertyListObjectForJpegData(c.jpeg)) << c.label;
}

TEST(ZOVREK_XMLinEXIF, ImageWithoutExifIsReencodedWithoutComment) {
    // Starting from a JPEG without EXIF, the result decodes at full size yet has no EXIF and
    // yields no value.
    const auto result = ZOVREK_XMLinEXIF::jpegDataWithPropertyListObject(kCarried, plainJpeg());
    ASSERT_TRUE(result);
    EXPECT_EQ(QImage::fromData(*result, "JPEG").size(), QSize(32, 24));
    EXPECT_TRUE(exifOf(*result).empty());
    EXPECT_FALSE(ZOVREK_XMLinEXIF::propertyListObjectForJpegData(*result));
}

TEST(ZOVREK_XMLinEXIF, EmbeddingRefusesWhatCannotBeCarried) {
    // Captures log output so the refusal messages below can be checked.
    kivotest::LogCapture log;
    // The next four calls each give nothing: a null value, empty bytes, bytes that are not a JPEG,
    // and a QPoint, which has no property-list form.
    EXPECT_FALSE(ZOVREK_XMLinEXIF::jpegDataWithPropertyListObject(QVariant(), cameraJpeg()));
    EXPECT_FALSE(ZOVREK_XMLinEXIF::jpegDataWithPropertyListObject(kCarried, {}));
    EXPECT_FALSE(ZOVREK_XMLinEXIF::jpegDataWithPropertyListObject(kCarried, "not a jpeg"));
    EXPECT_FALSE(
        ZOVREK_XMLinEXIF::jpegDataWithPropertyListObject(QVariantMap{{"p", QPoint(1, 2)}}, cameraJpeg()));
    EXPECT_TRUE(log.contains("unable to create XML data for object:"));
    // More than an EXIF segment can hold.
    EXPECT_FALSE(ZOVREK_XMLinEXIF::jpegDataWithPropertyListObject(QString(70000, 'x'), cameraJpeg()));
    EXPECT_TRUE(log.contains("does not fit into the EXIF data of a JPEG"));
}

TEST(ZOVREK_XMLinEXIF, PathForms) {
    QTemporaryDir dir;
    const QString path = webtest::writeFile(dir, "pic.jpg", cameraJpeg());
    // The path form reads the JPEG from disk and returns the new bytes; the file itself is left
    // unchanged.
    const auto carried =
        ZOVREK_XMLinEXIF::jpegDataWithPropertyListObjectEmbeddedInExifDataForJpegAtPath(kCarried, path);
    ASSERT_TRUE(carried);
    const QString carriedPath = webtest::writeFile(dir, "carried.jpg", *carried);
    EXPECT_EQ(ZOVREK_XMLinEXIF::propertyListObjectForJpegAtPath(carriedPath), QVariant(kCarried));
    // An empty path and a missing file both give nothing rather than an error value.
    EXPECT_FALSE(ZOVREK_XMLinEXIF::propertyListObjectForJpegAtPath({}));
    EXPECT_FALSE(ZOVREK_XMLinEXIF::propertyListObjectForJpegAtPath(dir.filePath("missing.jpg")));
    EXPECT_FALSE(
        ZOVREK_XMLinEXIF::jpegDataWithPropertyListObjectEmbeddedInExifDataForJpegAtPath(kCarried, {}));
}
} // namespace
