#pragma once
// An edited movie: tracks made of time ranges of source movies' tracks placed on a common
// timeline. The trim editor builds one from the selection; an export session writes it out.
#include "media/MovieAsset.h"

#include <QList>
#include <memory>

class MovieComposition {
public:
    struct Segment {
        std::shared_ptr<MovieAsset> asset;
        AssetTrack sourceTrack;
        MediaTimeRange sourceRange; // on the source track's timeline
        MediaTime at;               // where it starts on the composition's timeline
    };

    class Track {
    public:
        int trackID() const { return m_trackID; }
        MediaType mediaType() const { return m_type; }
        const QList<Segment>& segments() const { return m_segments; }
        // Inserts a range of a source track at a time, moving what lies after it later. The range is
        // cut to the source track's own span; an empty range inserts nothing.
        bool insertTimeRange(const MediaTimeRange& range, const std::shared_ptr<MovieAsset>& asset,
                             const AssetTrack& sourceTrack, MediaTime at, QString* error = nullptr);
        MediaTime duration() const;

    private:
        friend class MovieComposition;
        Track(int id, MediaType type) : m_trackID(id), m_type(type) {}
        int m_trackID;
        MediaType m_type;
        QList<Segment> m_segments; // in timeline order, not overlapping
    };

    // An empty composition.
    static std::shared_ptr<MovieComposition> composition();
    // A composition of every picture and sound track of an asset over its whole length.
    static std::shared_ptr<MovieComposition> withAsset(const std::shared_ptr<MovieAsset>& asset);

    // A new empty track; the identifier is chosen when preferredTrackID is not positive or taken.
    Track* addMutableTrackWithMediaType(MediaType type, int preferredTrackID = 0);
    QList<Track*> tracks() const;
    QList<Track*> tracksWithMediaType(MediaType type) const;
    MediaTime duration() const;
    // Something to show: at least one track with a segment.
    bool isPlayable() const;

private:
    MovieComposition() = default;
    std::vector<std::unique_ptr<Track>> m_tracks;
};
