/*
 * Joins movies end to end. run opens every input, takes the largest width and height and the total
 * length, then chooses a writer. When every part's first picture and sound streams match in codec,
 * codec setup bytes and picture or sound parameters, copyInto places the parts in a composition
 * and exports it without re-encoding. Otherwise transcodeInto decodes each part in turn into one
 * writer, shifting time stamps by the lengths of earlier parts. Output goes to a hidden file
 * beside the destination and replaces it only on success. Cancellation and progress are atomics,
 * so another thread can use them while run works.
 */
#include "media/MovieJoiner.h"

#include "media/AssetExportSession.h"
#include "media/AssetReader.h"
#include "media/AssetWriter.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The parameters a packet copy needs to be equal for every part.
bool sameFormat(const AVStream* a, const AVStream* b) {
    // Codec setup bytes are compared byte for byte. Picture streams must also match size, pixel
    // format and rotation. Any other stream must match sample rate and channel count.
    const AVCodecParameters *p = a->codecpar, *q = b->codecpar;
    if (p->codec_id != q->codec_id || p->extradata_size != q->extradata_size ||
        (p->extradata_size > 0 && memcmp(p->extradata, q->extradata, size_t(p->extradata_size)) != 0))
        return false;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO)
        return p->width == q->width && p->height == q->height && p->format == q->format &&
               ff::rotationOf(a) == ff::rotationOf(b);
    return p->sample_rate == q->sample_rate && p->ch_layout.nb_channels == q->ch_layout.nb_channels;
}

} // namespace

MovieJoiner::MovieJoiner(QStringList movies, QString destFilePath)
    : m_movies(std::move(movies)), m_dest(std::move(destFilePath)) {}

std::shared_ptr<MovieAsset> MovieJoiner::appendMovies(const QStringList& movies,
                                                      const QString& destFilePath) {
    KIVO_ENTRY();
    if (movies.isEmpty() || destFilePath.isEmpty())
        return nullptr;
    MovieJoiner joiner(movies, destFilePath);
    if (!joiner.run())
        kivoLog(QStringLiteral("appendMovies could not write %1: %2")
                    .arg(QFileInfo(destFilePath).fileName(), joiner.error()));
    // The asset is made for the destination whatever run reported. A failure shows only in the
    // log.
    return MovieAsset::assetWithURL(destFilePath);
}

bool MovieJoiner::run() {
    // Clears the parts and total, so run can be called again on the same joiner.
    m_assets.clear();
    m_totalSeconds = 0;
    for (const QString& path : m_movies) {
        auto asset = MovieAsset::assetWithURL(path);
        // The first unreadable movie stops the join before any file is touched.
        if (!asset || !asset->isPlayable()) {
            m_error = QStringLiteral("The movie \"%1\" cannot be read.").arg(path);
            return false;
        }
        for (const AssetTrack& t : asset->tracksWithMediaType(MediaType::Video))
            m_size = m_size.expandedTo(t.naturalSize.toSize());
        m_totalSeconds += asset->duration().seconds();
        m_assets.push_back(asset);
    }
    // Written beside the destination and renamed at the end: an older file stays whole until then.
    const QFileInfo dest(m_dest);
    // Example: "/movies/out.mov" is written first as "/movies/.out.mov.joining.mov".
    const QString temp = dest.dir().filePath("." + dest.fileName() + ".joining.mov");
    // Clears a leftover from an earlier, interrupted join.
    QFile::remove(temp);
    const bool ok = canCopy() ? copyInto(temp) : transcodeInto(temp);
    if (!ok || m_cancelled) {
        QFile::remove(temp);
        if (m_cancelled)
            m_error = QStringLiteral("The join was cancelled.");
        return false;
    }
    // QFile::rename does not overwrite, so the older destination is removed first.
    QFile::remove(m_dest);
    if (!QFile::rename(temp, m_dest)) {
        QFile::remove(temp);
        m_error = QStringLiteral("The file \"%1\" cannot be written.").arg(m_dest);
        return false;
    }
    // Progress reaches full only after the rename has succeeded.
    m_progress = 1.0;
    return true;
}

bool MovieJoiner::canCopy() const {
    // The first part's opened context is kept until the end, because firstStreams point into its
    // streams while later parts are compared.
    ff::InputFormat first;
    const AVStream* firstStreams[2] = {nullptr, nullptr};
    QString error;
    for (const auto& asset : m_assets) {
        ff::InputFormat ctx = ff::openInput(asset->path(), &error, true);
        if (!ctx)
            return false;
        const AssetTrack* kinds[2] = {nullptr, nullptr};
        const auto video = asset->firstTrack(MediaType::Video), audio = asset->firstTrack(MediaType::Audio);
        kinds[0] = video ? &*video : nullptr;
        kinds[1] = audio ? &*audio : nullptr;
        for (int k = 0; k < 2; ++k) {
            // trackID is the stream's index in the file, so it indexes the opened context's
            // streams directly.
            const AVStream* s = kinds[k] ? ctx->streams[kinds[k]->trackID] : nullptr;
            if (!first) {
                firstStreams[k] = s;
                continue;
            }
            // A part that has a kind of stream the first part lacks, or lacks one it has, forces
            // re-encoding.
            if (bool(s) != bool(firstStreams[k]) || (s && !sameFormat(s, firstStreams[k])))
                return false;
        }
        if (!first)
            first = std::move(ctx);
    }
    return true;
}

bool MovieJoiner::copyInto(const QString& path) {
    auto composition = MovieComposition::composition();
    MovieComposition::Track* tracks[2] = {nullptr, nullptr};
    // Each part starts where the previous asset's whole duration ended. Parts of 10 s and 5 s
    // start at 0 s and 10 s, even if a track inside a part is shorter.
    MediaTime at = MediaTime::make(0, 1);
    for (const auto& asset : m_assets) {
        int k = 0;
        for (MediaType type : {MediaType::Video, MediaType::Audio}) {
            if (const auto t = asset->firstTrack(type)) {
                if (!tracks[k])
                    tracks[k] = composition->addMutableTrackWithMediaType(type);
                tracks[k]->insertTimeRange(t->timeRange, asset, *t, at);
            }
            ++k;
        }
        at = MediaTimeRange{at, asset->duration()}.end();
    }
    // Passthrough copies packets as they are, which canCopy has allowed by matching formats.
    AssetExportSession session(composition, AVAssetExportPresetPassthrough);
    session.setOutputURL(path);
    session.exportSynchronously();
    m_error = session.error();
    return session.status() == AssetExportSession::Status::Completed;
}

bool MovieJoiner::transcodeInto(const QString& path) {
    std::unique_ptr<AssetWriter> writer = AssetWriter::create(path, &m_error);
    if (!writer)
        return false;
    // The writer takes the highest frame rate and the highest sample rate among the parts. The
    // sample rate is clamped to 8000 to 48000 Hz, so 22050 and 44100 give 44100, and 96000 gives
    // 48000.
    bool anyVideo = false, anyAudio = false;
    double rate = 0;
    int sampleRate = 0;
    for (const auto& asset : m_assets) {
        if (const auto v = asset->firstTrack(MediaType::Video)) {
            anyVideo = true;
            rate = std::max(rate, v->nominalFrameRate);
        }
        if (const auto a = asset->firstTrack(MediaType::Audio)) {
            anyAudio = true;
            sampleRate = std::max(sampleRate, a->sampleRate);
        }
    }
    AssetWriterInput* videoIn = nullptr;
    AssetWriterInput* audioIn = nullptr;
    if (anyVideo)
        videoIn = writer->addVideoInput({m_size.width(), m_size.height(), 0, rate});
    if (anyAudio)
        audioIn = writer->addAudioInput({std::clamp(sampleRate, 8000, 48000), 2, 128000});
    if (!writer->startWriting()) {
        m_error = writer->error();
        return false;
    }
    // The summed duration in seconds of the parts already written.
    double offset = 0;
    for (const auto& asset : m_assets) {
        std::unique_ptr<AssetReader> reader = AssetReader::create(asset, &m_error);
        if (!reader)
            return false;
        AssetReaderTrackOutput* outs[2] = {nullptr, nullptr};
        if (const auto v = asset->firstTrack(MediaType::Video))
            outs[0] = reader->addOutput(*v);
        if (const auto a = asset->firstTrack(MediaType::Audio))
            outs[1] = reader->addOutput(*a);
        if (!reader->startReading()) {
            m_error = reader->error();
            return false;
        }
        AssetWriterInput* ins[2] = {videoIn, audioIn};
        std::unique_ptr<SampleBuffer> next[2];
        // Primes one pending buffer per track. A missing track stays null and is never chosen.
        for (int k = 0; k < 2; ++k)
            next[k] = outs[k] ? outs[k]->copyNextSampleBuffer() : nullptr;
        // Both tracks in time order, so the writer interleaves without piling up.
        while (next[0] || next[1]) {
            if (m_cancelled)
                return false;
            // Takes the earlier of the two pending buffers, with ties going to picture. When one
            // track is drained, the other is taken: video at 0.033 s and sound at 0.021 s writes
            // the sound first.
            const int k = !next[0]                                                                     ? 1
                          : !next[1]                                                                   ? 0
                          : next[0]->presentationTime.seconds() <= next[1]->presentationTime.seconds() ? 0
                                                                                                       : 1;
            SampleBuffer& b = *next[k];
            // Shifts the buffer onto the joined timeline in microseconds: 1.5 s into the second
            // part, after a 10 s part, becomes 11.5 s, or 11500000/1000000.
            b.presentationTime =
                MediaTime::make(b.presentationTime.in(1000000) + int64_t(offset * 1000000), 1000000);
            // Progress is a fraction of the total length. The 1e-6 floor keeps inputs of zero
            // length from dividing by zero.
            m_progress = std::clamp(b.presentationTime.seconds() / std::max(m_totalSeconds, 1e-6), 0.0, 1.0);
            if (!ins[k]->appendSampleBuffer(b)) {
                m_error = writer->error();
                return false;
            }
            // A null result ends that track for this part.
            next[k] = outs[k]->copyNextSampleBuffer();
        }
        // Separates a read that stopped on an error from one that reached the end of the data.
        if (reader->status() == AssetReader::Status::Failed) {
            m_error = reader->error();
            return false;
        }
        // Advances by the asset's duration, not the last time stamp, so parts line up as they do
        // in copyInto.
        offset += asset->duration().seconds();
    }
    if (!writer->finishWriting()) {
        m_error = writer->error();
        return false;
    }
    return true;
}
