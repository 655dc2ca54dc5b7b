#pragma once
// Pictures of a movie at given times, turned upright by the track's preferred transform when asked.
#include "media/MovieAsset.h"

#include <QImage>
#include <functional>
#include <memory>

class StillImageGenerator {
public:
    explicit StillImageGenerator(std::shared_ptr<MovieAsset> asset) : m_asset(std::move(asset)) {}

    void setAppliesPreferredTrackTransform(bool applies) { m_appliesTransform = applies; }
    // The picture shown at the time (the last frame for a time past the end of a short movie);
    // a null image with an error when there is none. actualTime receives the frame's own time.
    QImage copyCGImageAtTime(MediaTime requested, MediaTime* actualTime, QString* error) const;
    // Each time's picture on a worker thread; handler runs there, once per time.
    using Handler =
        std::function<void(MediaTime requested, const QImage& image, MediaTime actual, const QString& error)>;
    void generateCGImagesAsynchronouslyForTimes(const QList<MediaTime>& times, Handler handler) const;

private:
    std::shared_ptr<MovieAsset> m_asset;
    bool m_appliesTransform = false;
};
