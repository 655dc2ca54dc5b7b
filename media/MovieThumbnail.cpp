/*
 * Makes a movie's thumbnail. It grabs the upright frame half a second in, draws the bundle's play
 * button over its centre when that image loads, and saves the result as a JPEG whose name appends
 * ".jpg" to the destination item. Failures are logged, and the thumbnail path is returned either
 * way.
 */
#include "media/MovieThumbnail.h"

#include "media/StillImageGenerator.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QPainter>
#include <QSaveFile>

namespace MovieThumbnail {

namespace {
// Qt's quality scale runs from 0 to 100.
constexpr int kJpegQuality = 90; // compression factor 0.9
const MediaTime kFrameTime = MediaTime::make(1, 2);
} // namespace

QString createMovieThumbnail(const QString& moviePath) {
    KIVO_ENTRY();
    // The movie itself is the destination item, so the thumbnail lands beside it.
    return createMovieThumbnail(moviePath, moviePath);
}

QImage composeThumbnail(const QImage& frame, const QImage& overlay) {
    QImage picture(frame.size(), QImage::Format_RGB32);
    QPainter painter(&picture);
    // Source mode replaces the new image's uninitialised pixels outright. The target rectangle
    // equals the frame size, so nothing is scaled.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(picture.rect(), frame);
    if (!overlay.isNull()) {
        // SourceOver lets the button's transparent parts show the frame. A 100x100 button on a
        // 1280x720 frame is drawn at (590, 310).
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        // Centred: the same place whether measured from the top or, as the original does, the bottom.
        painter.drawImage(
            QPoint((picture.width() - overlay.width()) / 2, (picture.height() - overlay.height()) / 2),
            overlay);
    }
    painter.end();
    return picture;
}

QString createMovieThumbnail(const QString& sourcePath, const QString& destItem) {
    KIVO_ENTRY();
    const QString thumbnailPath = destItem + kThumbnailExtension;
    StillImageGenerator generator(MovieAsset::assetWithURL(sourcePath));
    generator.setAppliesPreferredTrackTransform(true);
    QString error;
    const QImage frame = generator.copyCGImageAtTime(kFrameTime, nullptr, &error);
    if (frame.isNull()) {
        kivoLog(QStringLiteral("copyCGImageAtTime returned error = %1").arg(error));
        return thumbnailPath; // nothing to write
    }
    QImage overlay;
    const QString buttonPath = Bundle::pathForResource("PlayButton", "png");
    if (buttonPath.isEmpty() || !overlay.load(buttonPath))
        kivoLog(QStringLiteral("The PlayButton image is missing; the thumbnail has no play symbol."));
    const QImage picture = composeThumbnail(frame, overlay);

    QSaveFile file(thumbnailPath); // written atomically, replacing an older one
    // The chain stops at the first failing step. Without commit, QSaveFile discards its temporary
    // file and any older thumbnail stays.
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "JPEG", kJpegQuality) || !file.commit())
        kivoLog(QStringLiteral("The thumbnail %1 could not be written: %2")
                    .arg(thumbnailPath, file.errorString()));
    return thumbnailPath;
}

} // namespace MovieThumbnail
