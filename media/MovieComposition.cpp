/*
 * Builds edited timelines from ranges of source movies' tracks. Each track keeps its segments
 * sorted by start time. insertTimeRange clips the requested range to the source track's span,
 * splits any segment the insertion point falls inside, moves later segments by the inserted length
 * and adds the new segment. All comparisons and sums first convert times to one common scale.
 * withAsset lays each picture and sound track of an asset, whole and at time zero, into a fresh
 * track, and the composition's duration is the latest track end.
 */
#include "media/MovieComposition.h"

#include <algorithm>

namespace {
// One second is 600000 units, so common frame lengths are whole numbers: 1/30 s is 20000 units and
// 1/25 s is 24000.
constexpr int32_t kScale = 600000; // common time scale of the composition's arithmetic

// The same instant re-expressed at kScale, so segment times share one scale after a split.
MediaTime atScale(MediaTime t) {
    return MediaTime::make(t.in(kScale), kScale);
}
MediaTime plus(MediaTime a, MediaTime b) {
    return MediaTime::make(a.in(kScale) + b.in(kScale), kScale);
}
} // namespace

std::shared_ptr<MovieComposition> MovieComposition::composition() {
    return std::shared_ptr<MovieComposition>(new MovieComposition);
}

std::shared_ptr<MovieComposition> MovieComposition::withAsset(const std::shared_ptr<MovieAsset>& asset) {
    auto c = composition();
    if (!asset)
        return c;
    // Tracks of type Other are skipped. Each kept source track gets its own new composition track,
    // so an asset with two sound tracks yields two sound tracks here.
    for (const AssetTrack& t : asset->tracks()) {
        if (t.mediaType == MediaType::Other)
            continue;
        c->addMutableTrackWithMediaType(t.mediaType)
            ->insertTimeRange(t.timeRange, asset, t, MediaTime::make(0, 1));
    }
    return c;
}

MovieComposition::Track* MovieComposition::addMutableTrackWithMediaType(MediaType type,
                                                                        int preferredTrackID) {
    // The preferred ID is kept only when it is positive and free. Otherwise the lowest free ID
    // from 1 up is used: with IDs 1 and 3 taken, a preferred 3 becomes 2.
    int id = preferredTrackID;
    auto taken = [this](int candidate) {
        return std::any_of(m_tracks.begin(), m_tracks.end(),
                           [&](const auto& t) { return t->m_trackID == candidate; });
    };
    if (id <= 0 || taken(id)) {
        id = 1;
        while (taken(id))
            ++id;
    }
    m_tracks.emplace_back(new Track(id, type));
    return m_tracks.back().get();
}

QList<MovieComposition::Track*> MovieComposition::tracks() const {
    QList<Track*> out;
    for (const auto& t : m_tracks)
        out << t.get();
    return out;
}

QList<MovieComposition::Track*> MovieComposition::tracksWithMediaType(MediaType type) const {
    QList<Track*> out;
    for (const auto& t : m_tracks)
        if (t->mediaType() == type)
            out << t.get();
    return out;
}

MediaTime MovieComposition::duration() const {
    // Starts at zero, so a composition without tracks, or with only empty tracks, lasts zero.
    MediaTime longest = MediaTime::make(0, kScale);
    for (const auto& t : m_tracks)
        longest = MediaTime::make(std::max(longest.value, t->duration().in(kScale)), kScale);
    return longest;
}

bool MovieComposition::isPlayable() const {
    return std::any_of(m_tracks.begin(), m_tracks.end(),
                       [](const auto& t) { return !t->segments().isEmpty(); });
}

MediaTime MovieComposition::Track::duration() const {
    if (m_segments.isEmpty())
        return MediaTime::make(0, kScale);
    // Relies on the segments being sorted and not overlapping, so the last segment ends the track.
    const Segment& last = m_segments.last();
    return plus(last.at, last.sourceRange.duration);
}

bool MovieComposition::Track::insertTimeRange(const MediaTimeRange& range,
                                              const std::shared_ptr<MovieAsset>& asset,
                                              const AssetTrack& sourceTrack, MediaTime at, QString* error) {
    // A null asset or a mismatched media type fails. An empty or fully clipped range still returns
    // true below.
    if (!asset || sourceTrack.mediaType != m_type) {
        if (error)
            *error = QStringLiteral("The source track does not fit this track.");
        return false;
    }
    // Cut the range to the source track's span.
    const int64_t trackStart = sourceTrack.timeRange.start.in(kScale);
    const int64_t trackEnd = trackStart + sourceTrack.timeRange.duration.in(kScale);
    const int64_t start = std::max(range.start.in(kScale), trackStart);
    const int64_t end = std::min(range.start.in(kScale) + range.duration.in(kScale), trackEnd);
    if (end <= start)
        return true; // nothing to insert
    const int64_t length = end - start;
    const int64_t where = at.in(kScale);

    // Split a segment that the insertion point falls inside, then move everything after it.
    QList<Segment> result;
    for (const Segment& s : m_segments) {
        const int64_t sAt = s.at.in(kScale), sLen = s.sourceRange.duration.in(kScale);
        // Example: a segment at 0 s lasting 4 s, insertion at 1 s, length 3 s. The head keeps 0 s
        // to 1 s. The tail starts 1 s later in the source, lasts 3 s and now sits at 4 s, after
        // the inserted piece.
        if (sAt < where && where < sAt + sLen) {
            Segment head = s, tail = s;
            head.sourceRange = {atScale(s.sourceRange.start), MediaTime::make(where - sAt, kScale)};
            tail.sourceRange = {MediaTime::make(s.sourceRange.start.in(kScale) + where - sAt, kScale),
                                MediaTime::make(sAt + sLen - where, kScale)};
            tail.at = MediaTime::make(where + length, kScale);
            result << head << tail;
        } else if (sAt >= where) {
            Segment moved = s;
            moved.at = MediaTime::make(sAt + length, kScale);
            result << moved;
        } else {
            result << s;
        }
    }
    result << Segment{asset,
                      sourceTrack,
                      {MediaTime::make(start, kScale), MediaTime::make(length, kScale)},
                      MediaTime::make(where, kScale)};
    // The new segment and any tail were appended out of order. Sorting puts the new segment
    // between head and tail, and moved segments always start after it.
    std::sort(result.begin(), result.end(),
              [](const Segment& a, const Segment& b) { return a.at.in(kScale) < b.at.in(kScale); });
    m_segments = result;
    return true;
}
