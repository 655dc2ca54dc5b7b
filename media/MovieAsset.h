#pragma once
// A movie file as the editor, the stations and the re-encoder see it: its tracks, sizes, rotation
// and duration. The properties are read from the file once, on first use or in the background
// through loadValuesAsynchronouslyForKeys.
#include "media/MediaTime.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct AVFormatContext;

enum class MediaType { Video, Audio, Other };

struct AssetTrack {
    int trackID = -1; // the stream's index in the file
    MediaType mediaType = MediaType::Other;
    QString codecName;
    // Coded picture size (0 x 0 for sound); there is no format description when it is unknown.
    QSizeF naturalSize;
    bool hasFormatDescription = false;
    int sarNum = 1, sarDen = 1; // the pixel (sample) aspect ratio
    int rotation = 0;           // the preferred transform: degrees clockwise a player turns the picture
    MediaTimeRange timeRange;
    double nominalFrameRate = 0;
    int sampleRate = 0;
    int channelCount = 0;

    // The picture size from the track's format description, with or without the pixel aspect ratio
    // applied (clean aperture is not carried by these files).
    QSizeF presentationDimensions(bool usePixelAspectRatio) const;
    // The turn that shows the coded picture upright.
    QTransform preferredTransform() const;
};

// What one reading of a file yields.
struct AssetProperties {
    bool playable = false;
    bool hasProtectedContent = false;
    QList<AssetTrack> tracks;
    MediaTime duration;
};

enum class KeyValueStatus { Unknown, Loaded, Failed };

class MovieAsset : public std::enable_shared_from_this<MovieAsset> {
public:
    // The asset of a movie file (nothing is read yet); null for an empty path.
    static std::shared_ptr<MovieAsset> assetWithURL(const QString& path);
    // The properties of an opened context (the file, or memory in the fuzz target).
    static AssetProperties probe(AVFormatContext* ctx);

    const QString& path() const { return m_path; }

    // Reads the keys ("playable", "hasProtectedContent", "tracks", "duration") on a worker thread
    // and calls completion there; callers hop to the main thread themselves.
    void loadValuesAsynchronouslyForKeys(const QStringList& keys, std::function<void()> completion);
    KeyValueStatus statusOfValueForKey(const QString& key, QString* error = nullptr) const;

    // These read the file on first use when it has not been loaded yet.
    bool isPlayable();
    bool hasProtectedContent();
    QList<AssetTrack> tracks();
    QList<AssetTrack> tracksWithMediaType(MediaType type);
    std::optional<AssetTrack> firstTrack(MediaType type);
    MediaTime duration();
    // The reading error, or "" when the file read well (or was not read yet).
    QString loadError() const;

private:
    explicit MovieAsset(QString path) : m_path(std::move(path)) {}
    const AssetProperties& load();

    QString m_path;
    mutable std::mutex m_lock;
    bool m_loaded = false;
    QString m_error;
    AssetProperties m_properties;
};

// The main movie's frame size for the join: the first video track's presentation dimensions with
// the pixel aspect ratio applied, else its natural size; 0 x 0 without a video track.
QSizeF trackDimensionsForAsset(MovieAsset& asset);

// A stream time in the track's own time base as a media time.
MediaTime mediaTimeFrom(int64_t value, int tbNum, int tbDen);
