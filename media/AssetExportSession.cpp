/*
 * Exports a movie composition by copying its compressed packets, without re-encoding, into a new
 * QuickTime file. Each track with segments gets a TrackCursor that opens the segment files in
 * turn, cuts each to its source range and retimes it to its place on the track; run merges the
 * cursors by decode time and writes one packet at a time. The export runs on the global thread
 * pool, the destructor cancels and waits for it, and status and error are read under the lock.
 */
#include "media/AssetExportSession.h"

#include "media/FFmpeg.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

namespace {

// Reads the packets of one composition track, segment after segment, retimed onto the track's
// timeline in the output stream's time base.
class TrackCursor {
public:
    explicit TrackCursor(const MovieComposition::Track* track) : m_track(track) {}

    // Opens the first segment; its stream gives the output stream's parameters.
    const AVStream* open(QString* error) { return openSegment(error) ? m_stream : nullptr; }
    void setOutput(AVStream* out) { m_out = out; }

    // The next packet (owned by the cursor until the next call); null at the end of the track.
    AVPacket* next(QString* error) {
        // Moves to the next segment whenever one runs out, so a segment that yields nothing is
        // skipped. It returns null at the track's end and on a failed open; only the failure sets
        // error.
        for (;;) {
            if (!m_in && !openSegment(error))
                return nullptr;
            if (readPacket())
                return m_packet.get();
            m_in.reset();
            ++m_segment;
        }
    }

    double nextTime() const { return m_peekTime; }

private:
    bool openSegment(QString* error) {
        // Running past the last segment returns false without touching error: that is how the end
        // of a track differs from a failure.
        if (m_segment >= m_track->segments().size())
            return false;
        const MovieComposition::Segment& s = m_track->segments()[m_segment];
        QString reason;
        m_in = ff::openInput(s.asset->path(), &reason, true);
        if (!m_in || s.sourceTrack.trackID >= int(m_in->nb_streams)) {
            *error = QStringLiteral("The movie \"%1\" cannot be read (%2).").arg(s.asset->path(), reason);
            m_in.reset();
            // Jumping past the last segment makes later calls end at once instead of retrying the
            // unreadable file.
            m_segment = m_track->segments().size();
            return false;
        }
        m_stream = m_in->streams[s.sourceTrack.trackID];
        // All other streams are discarded so the demuxer skips their packets.
        for (unsigned i = 0; i < m_in->nb_streams; ++i)
            m_in->streams[i]->discard = m_in->streams[i] == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        const AVRational tb = m_stream->time_base;
        // Source times count from the file's start time, so it is added back: a range starting at
        // 2 s in a 1/1000 stream of a file starting at 0.5 s gives m_startTs 2000 + 500 = 2500.
        const int64_t offset =
            m_in->start_time == AV_NOPTS_VALUE ? 0 : av_rescale_q(m_in->start_time, AV_TIME_BASE_Q, tb);
        m_startTs = av_rescale_q(s.sourceRange.start.in(1000000), {1, 1000000}, tb) + offset;
        m_endTs = av_rescale_q(MediaTimeRange{s.sourceRange}.end().in(1000000), {1, 1000000}, tb) + offset;
        // Video must begin at a keyframe to be decodable; any other medium takes its first packet.
        m_seenKeyframe = m_stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO;
        m_shift = AV_NOPTS_VALUE;
        // Seeking backward lands on a keyframe at or before the start, so the first packets can
        // lie before the range.
        av_seek_frame(m_in.get(), m_stream->index, m_startTs, AVSEEK_FLAG_BACKWARD);
        return true;
    }

    bool readPacket() {
        for (;;) {
            av_packet_unref(m_packet.get());
            if (av_read_frame(m_in.get(), m_packet.get()) < 0)
                return false;
            if (m_packet->stream_index != m_stream->index)
                continue;
            AVPacket* p = m_packet.get();
            const int64_t dts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
            if (dts == AV_NOPTS_VALUE)
                continue;
            if (dts >= m_endTs)
                return false; // everything shown before the end has been read
            if (!m_seenKeyframe) {
                if (!(p->flags & AV_PKT_FLAG_KEY))
                    continue;
                m_seenKeyframe = true;
            }
            if (m_shift == AV_NOPTS_VALUE) {
                // The first segment keeps its lead-in before the start (hidden by the edit list);
                // later ones begin at their keyframe, as timestamps cannot run backwards.
                const int64_t first = p->pts != AV_NOPTS_VALUE ? p->pts : dts;
                // With m_startTs 2500 and the first keyframe at pts 2000, the first segment shifts
                // by 2500, so its lead-in gets times 500 ticks before the segment's place; a later
                // segment shifts by 2000, moving its keyframe onto that place.
                m_shift = (m_segment == 0 || first >= m_startTs) ? m_startTs : first;
                m_atTs = av_rescale_q(m_track->segments()[m_segment].at.in(1000000), {1, 1000000},
                                      m_out->time_base);
            }
            const int64_t pts = p->pts != AV_NOPTS_VALUE ? p->pts : dts;
            // Each time becomes track time: shifted by the segment's start, converted to the
            // output time base, then offset by the segment's place on the track.
            p->pts = av_rescale_q(pts - m_shift, m_stream->time_base, m_out->time_base) + m_atTs;
            p->dts = av_rescale_q(dts - m_shift, m_stream->time_base, m_out->time_base) + m_atTs;
            // Decode times are forced to rise by at least one tick, across segments too, and
            // presentation never precedes decode, as the muxer requires.
            if (m_lastDts != AV_NOPTS_VALUE && p->dts <= m_lastDts)
                p->dts = m_lastDts + 1;
            if (p->pts < p->dts)
                p->pts = p->dts;
            m_lastDts = p->dts;
            p->duration = av_rescale_q(p->duration, m_stream->time_base, m_out->time_base);
            p->stream_index = m_out->index;
            p->pos = -1;
            // The decode time in seconds, by which run chooses the track to write next.
            m_peekTime = p->dts * av_q2d(m_out->time_base);
            return true;
        }
    }

    const MovieComposition::Track* m_track;
    AVStream* m_out = nullptr;
    qsizetype m_segment = 0;
    ff::InputFormat m_in;
    AVStream* m_stream = nullptr;
    ff::Packet m_packet = ff::makePacket();
    int64_t m_startTs = 0, m_endTs = 0, m_atTs = 0, m_shift = AV_NOPTS_VALUE;
    int64_t m_lastDts = AV_NOPTS_VALUE;
    bool m_seenKeyframe = false;
    double m_peekTime = 0;
};

} // namespace

AssetExportSession::AssetExportSession(std::shared_ptr<MovieComposition> composition, QString presetName)
    : m_composition(std::move(composition)), m_presetName(std::move(presetName)) {}

// Cancels an export in progress and blocks until the pool task has cleared m_running, after which
// the task no longer touches the session.
AssetExportSession::~AssetExportSession() {
    m_cancelRequested = true;
    std::unique_lock lock(m_lock);
    m_ended.wait(lock, [this] { return !m_running; });
}

AssetExportSession::Status AssetExportSession::status() const {
    std::lock_guard lock(m_lock);
    return m_status;
}

QString AssetExportSession::error() const {
    std::lock_guard lock(m_lock);
    return m_error;
}

void AssetExportSession::exportAsynchronouslyWithCompletionHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(m_lock);
        // Set before the task is queued, so a destructor called right away still waits for it.
        m_running = true;
        m_status = Status::Waiting;
    }
    QThreadPool::globalInstance()->start([this, handler = std::move(handler)] {
        exportSynchronously();
        {
            std::lock_guard lock(m_lock);
            m_running = false;
            m_ended.notify_all();
        }
        // The session is not touched from here on: the handler may release it.
        if (handler)
            handler();
    });
}

void AssetExportSession::exportSynchronously() {
    {
        std::lock_guard lock(m_lock);
        m_status = Status::Exporting;
    }
    QString error;
    const bool ok = run(&error);
    // A cancel overrides the result and reports no error.
    if (m_cancelRequested)
        finish(Status::Cancelled, {});
    else
        finish(ok ? Status::Completed : Status::Failed, error);
}

void AssetExportSession::finish(Status status, const QString& error) {
    if (status != Status::Completed)
        QFile::remove(m_outputURL);
    std::lock_guard lock(m_lock);
    m_status = status;
    m_error = error;
    // Progress is forced to 1 only on completion; other endings leave the last value.
    if (status == Status::Completed)
        m_progress = 1.0f;
}

bool AssetExportSession::run(QString* error) {
    KIVO_ENTRY();
    // All checks come before any output is created; only passthrough into a QuickTime movie is
    // done.
    if (m_presetName != AVAssetExportPresetPassthrough) {
        *error = QStringLiteral("The export preset \"%1\" is not supported.").arg(m_presetName);
        return false;
    }
    if (m_outputFileType != AVFileTypeQuickTimeMovie) {
        *error = QStringLiteral("The file type \"%1\" is not supported.").arg(m_outputFileType);
        return false;
    }
    if (!m_composition || !m_composition->isPlayable()) {
        *error = QStringLiteral("There is nothing to export.");
        return false;
    }
    // An existing file is refused rather than overwritten.
    if (m_outputURL.isEmpty() || QFileInfo::exists(m_outputURL)) {
        *error = QStringLiteral("The output file \"%1\" cannot be written (it exists or has no name).")
                     .arg(m_outputURL);
        return false;
    }
    ff::OutputFormat out = ff::createOutput(m_outputURL, "mov", error);
    if (!out)
        return false;

    std::vector<std::unique_ptr<TrackCursor>> cursors;
    for (const MovieComposition::Track* track : m_composition->tracks()) {
        if (track->segments().isEmpty())
            continue;
        auto cursor = std::make_unique<TrackCursor>(track);
        const AVStream* in = cursor->open(error);
        if (!in)
            return false;
        AVStream* stream = avformat_new_stream(out.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, in->codecpar) < 0) {
            *error = QStringLiteral("Out of memory.");
            return false;
        }
        stream->codecpar->codec_tag = 0; // let the QuickTime muxer choose its own tag
        // The cursor reads this stream's time base only while reading, after beginOutput, so it
        // uses whatever base the muxer settles on.
        stream->time_base = in->time_base;
        ff::copyDisplayMatrix(in, stream);
        cursor->setOutput(stream);
        cursors.push_back(std::move(cursor));
    }
    if (!ff::beginOutput(out.get(), error))
        return false;

    // Merge the tracks by time, one packet at a time, so memory stays flat.
    const double total = std::max(m_composition->duration().seconds(), 1e-6);
    // Each cursor holds one packet ahead; the lowest decode time is written next, e.g. sound at
    // 0.02 s before a picture at 0.033 s.
    std::vector<AVPacket*> pending(cursors.size(), nullptr);
    for (size_t i = 0; i < cursors.size(); ++i)
        pending[i] = cursors[i]->next(error);
    // A null packet means the end or a failure; only the error text tells them apart, and it
    // starts empty in exportSynchronously.
    if (!error->isEmpty())
        return false;
    for (;;) {
        // Checked before each packet; the false return becomes Cancelled in exportSynchronously.
        if (m_cancelRequested)
            return false;
        int pick = -1;
        for (size_t i = 0; i < cursors.size(); ++i)
            if (pending[i] && (pick < 0 || cursors[i]->nextTime() < cursors[size_t(pick)]->nextTime()))
                pick = int(i);
        if (pick < 0)
            break;
        // The chosen packet's time over the composition's length, clamped to 0..1; total is kept
        // above zero so an empty length cannot divide by zero.
        m_progress = float(std::clamp(cursors[size_t(pick)]->nextTime() / total, 0.0, 1.0));
        const int rc = av_interleaved_write_frame(out.get(), pending[size_t(pick)]);
        if (rc < 0) {
            *error = QStringLiteral("The movie cannot be written (%1).").arg(ff::errorText(rc));
            return false;
        }
        // Only the cursor just written is advanced; the others keep their waiting packet.
        pending[size_t(pick)] = cursors[size_t(pick)]->next(error);
        if (!error->isEmpty())
            return false;
    }
    // Reached once every cursor has run out.
    const int rc = av_write_trailer(out.get());
    if (rc < 0) {
        *error = QStringLiteral("The movie cannot be finished (%1).").arg(ff::errorText(rc));
        return false;
    }
    return true;
}
