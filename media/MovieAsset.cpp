/*
 * Reads a movie file once, lazily, and caches its tracks, playability, protection and duration.
 * load opens the file, runs probe and records any error; every accessor goes through load, so the
 * first caller on any thread does the reading while m_lock makes the others wait.
 * loadValuesAsynchronouslyForKeys runs load on the global thread pool, and statusOfValueForKey
 * reports Unknown until it has finished. Stream times whose time base is not 1/n become 90 kHz
 * ticks in mediaTimeFrom.
 */
#include "media/MovieAsset.h"

#include "media/FFmpeg.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QThreadPool>
#include <algorithm>

namespace {
const QStringList kKnownKeys = {"playable", "hasProtectedContent", "tracks", "duration"};

bool isProtected(const AVStream* s) {
    const uint32_t tag = s->codecpar->codec_tag;
    // The encv and enca sample-entry tags mark encrypted tracks; encryption init side data catches
    // the rest.
    return tag == MKTAG('e', 'n', 'c', 'v') || tag == MKTAG('e', 'n', 'c', 'a') ||
           av_stream_get_side_data(s, AV_PKT_DATA_ENCRYPTION_INIT_INFO, nullptr) != nullptr;
}

AssetTrack trackOf(const AVStream* s) {
    const AVCodecParameters* par = s->codecpar;
    AssetTrack t;
    t.trackID = s->index;
    t.codecName = QString::fromLatin1(avcodec_get_name(par->codec_id));
    // A missing start or duration counts as 0, so the range stays numeric whenever the time base
    // is valid.
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    const int64_t length = s->duration == AV_NOPTS_VALUE ? 0 : s->duration;
    t.timeRange = {mediaTimeFrom(start, s->time_base.num, s->time_base.den),
                   mediaTimeFrom(length, s->time_base.num, s->time_base.den)};
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        t.mediaType = MediaType::Video;
        t.hasFormatDescription = par->width > 0 && par->height > 0;
        t.naturalSize = QSizeF(std::max(par->width, 0), std::max(par->height, 0));
        if (par->sample_aspect_ratio.num > 0 && par->sample_aspect_ratio.den > 0) {
            t.sarNum = par->sample_aspect_ratio.num;
            t.sarDen = par->sample_aspect_ratio.den;
        }
        t.rotation = ff::rotationOf(s);
        // The average rate is preferred; a rate with a zero denominator gives 0.
        const AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        t.nominalFrameRate = rate.den > 0 ? av_q2d(rate) : 0;
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        t.mediaType = MediaType::Audio;
        t.sampleRate = par->sample_rate;
        t.channelCount = par->ch_layout.nb_channels;
    }
    return t;
}
} // namespace

QSizeF AssetTrack::presentationDimensions(bool usePixelAspectRatio) const {
    if (!usePixelAspectRatio || sarDen == 0)
        return naturalSize;
    // Only the width is scaled: 720x480 with a sample aspect ratio of 32/27 gives about 853.3x480.
    return {naturalSize.width() * sarNum / sarDen, naturalSize.height()};
}

QTransform AssetTrack::preferredTransform() const {
    return QTransform().rotate(rotation);
}

// Example: time base 1/48000 keeps the value at scale 48000; value 3 in 1001/30000 is 0.1001 s,
// which becomes 3 * 1001 * 90000 / 30000 = 9009 ticks at 90000. A non-positive part gives an
// invalid time.
MediaTime mediaTimeFrom(int64_t value, int tbNum, int tbDen) {
    if (tbNum == 1 && tbDen > 0)
        return MediaTime::make(value, tbDen);
    if (tbNum <= 0 || tbDen <= 0)
        return {};
    return MediaTime::make(av_rescale_q(value, {tbNum, tbDen}, {1, 90000}), 90000);
}

std::shared_ptr<MovieAsset> MovieAsset::assetWithURL(const QString& path) {
    if (path.isEmpty())
        return nullptr;
    // Created inside a shared_ptr, which shared_from_this in loadValuesAsynchronouslyForKeys
    // needs.
    return std::shared_ptr<MovieAsset>(new MovieAsset(path));
}

AssetProperties MovieAsset::probe(AVFormatContext* ctx) {
    AssetProperties p;
    int64_t longest = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        if (s->disposition & AV_DISPOSITION_ATTACHED_PIC)
            continue; // cover art, not a picture track
        AssetTrack t = trackOf(s);
        p.hasProtectedContent = p.hasProtectedContent || isProtected(s);
        // Only audio and video tracks count toward playability and duration; other tracks are
        // still listed.
        if (t.mediaType != MediaType::Other) {
            const bool decodable = avcodec_find_decoder(s->codecpar->codec_id) != nullptr;
            const bool sane = t.mediaType == MediaType::Audio ? t.sampleRate > 0 : t.hasFormatDescription;
            // One decodable audio or video track with a sample rate or a picture size makes the
            // whole asset playable.
            p.playable = p.playable || (decodable && sane);
            if (s->duration != AV_NOPTS_VALUE && s->duration > 0)
                longest = std::max(longest, av_rescale_q(s->duration, s->time_base, {1, 1000000}));
        }
        p.tracks.append(t);
    }
    // Encrypted samples show only on their packets: look at the first few.
    ff::Packet packet = ff::makePacket();
    // At most 16 packets are read, and reading stops as soon as one carries encryption info.
    for (int i = 0; i < 16 && !p.hasProtectedContent && av_read_frame(ctx, packet.get()) >= 0; ++i) {
        p.hasProtectedContent =
            av_packet_get_side_data(packet.get(), AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr;
        av_packet_unref(packet.get());
    }
    if (longest == 0 && ctx->duration > 0)
        longest = ctx->duration;
    // Prefer the time base of the first track whose duration is the longest, to keep it exact.
    p.duration = MediaTime::make(longest, 1000000);
    for (const AssetTrack& t : p.tracks) {
        if (t.mediaType != MediaType::Other && t.timeRange.duration.isNumeric() &&
            t.timeRange.duration.in(1000000) == longest) {
            p.duration = t.timeRange.duration;
            break;
        }
    }
    return p;
}

const AssetProperties& MovieAsset::load() {
    // The whole load runs under the lock, so concurrent callers wait for the first one and then
    // get the cache.
    std::lock_guard lock(m_lock);
    if (m_loaded)
        return m_properties;
    QString error;
    if (!QFileInfo(m_path).isFile()) {
        error = QStringLiteral("No such file");
    } else if (ff::InputFormat ctx = ff::openInput(m_path, &error)) {
        m_properties = probe(ctx.get());
    }
    if (!error.isEmpty()) {
        m_error = QStringLiteral("The movie \"%1\" cannot be opened (%2).")
                      .arg(QFileInfo(m_path).fileName(), error);
        kivoLog(m_error);
    }
    // Set even after a failure, so a file that could not be opened is not tried again.
    m_loaded = true;
    return m_properties;
}

void MovieAsset::loadValuesAsynchronouslyForKeys(const QStringList& keys, std::function<void()> completion) {
    Q_UNUSED(keys); // one reading of the file yields every key
    auto self = shared_from_this();
    // The copied shared_ptr keeps the asset alive until the task ends; completion runs on the pool
    // thread.
    QThreadPool::globalInstance()->start([self, completion = std::move(completion)] {
        self->load();
        if (completion)
            completion();
    });
}

KeyValueStatus MovieAsset::statusOfValueForKey(const QString& key, QString* error) const {
    std::lock_guard lock(m_lock);
    // An unknown key fails even before loading.
    if (!kKnownKeys.contains(key)) {
        if (error)
            *error = QStringLiteral("Unknown key \"%1\".").arg(key);
        return KeyValueStatus::Failed;
    }
    if (!m_loaded)
        return KeyValueStatus::Unknown;
    if (!m_error.isEmpty()) {
        if (error)
            *error = m_error;
        return KeyValueStatus::Failed;
    }
    return KeyValueStatus::Loaded;
}

bool MovieAsset::isPlayable() {
    return load().playable;
}
bool MovieAsset::hasProtectedContent() {
    return load().hasProtectedContent;
}
QList<AssetTrack> MovieAsset::tracks() {
    return load().tracks;
}
MediaTime MovieAsset::duration() {
    return load().duration;
}

QList<AssetTrack> MovieAsset::tracksWithMediaType(MediaType type) {
    QList<AssetTrack> out;
    for (const AssetTrack& t : load().tracks)
        if (t.mediaType == type)
            out.append(t);
    return out;
}

std::optional<AssetTrack> MovieAsset::firstTrack(MediaType type) {
    for (const AssetTrack& t : load().tracks)
        if (t.mediaType == type)
            return t;
    return std::nullopt;
}

QString MovieAsset::loadError() const {
    std::lock_guard lock(m_lock);
    return m_error;
}

// A movie without a video track gives an empty size.
QSizeF trackDimensionsForAsset(MovieAsset& asset) {
    const auto video = asset.firstTrack(MediaType::Video);
    if (!video)
        return {};
    // Without a format description the natural size has a zero side, so it is returned unscaled.
    return video->hasFormatDescription ? video->presentationDimensions(true) : video->naturalSize;
}
