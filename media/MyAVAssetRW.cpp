/*
 * Re-encodes one movie into another file on a serial background queue. start marks a job as
 * running, loads the asset's tracks and duration, then continues on the queue. There it checks the
 * load, removes an existing output, builds a reader and a writer with a channel for the first
 * sound and first picture tracks, and starts both channels. The last channel to finish queues
 * channelsDidFinish, which finishes or cancels the writer. readingAndWritingDidFinishSuccessfully
 * releases everything, informs the delegate, alerts on error, and ends the job the destructor
 * waits for.
 */
#include "media/MyAVAssetRW.h"

#include "platform/AlertPresenter.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
// Used when the target bitrate is 0.
constexpr int32_t kDefaultBitrateInKbps = 500;
constexpr int32_t kDefaultSoundSampleRate = 22050;
constexpr int64_t kAudioBitRate = 128000;
// 500 kbps becomes 512000 bit/s.
constexpr int kBitsPerKbps = 1024;

MediaError writeError(const QString& reason) {
    return MediaError::because(QStringLiteral("The movie could not be re-encoded."), reason);
}
} // namespace

MyAVAssetRW::MyAVAssetRW(AlertPresenter* alerts, NotificationCenter* center)
    : m_alerts(alerts ? alerts : &AlertPresenter::shared()),
      m_center(center ? center : &NotificationCenter::defaultCenter()) {
    m_serializationQueue = std::make_unique<DispatchQueue>(
        QStringLiteral("<MyAVAssetRW: 0x%1> serialization queue").arg(quintptr(this), 0, 16));
}

MyAVAssetRW::~MyAVAssetRW() {
    // The queued cancellation stops the channels. The wait lasts until endJob clears the running
    // flag, and only then is the queue destroyed.
    cancel();
    std::unique_lock lock(m_jobLock);
    m_jobEnded.wait(lock, [this] { return !m_jobRunning; });
    lock.unlock();
    m_serializationQueue.reset();
}

void MyAVAssetRW::setInputURL(const QString& path) {
    KIVO_ENTRY();
    m_inputURL = path;
    m_asset = MovieAsset::assetWithURL(path);
    // Loads the tracks ahead, with no completion, so settings and start find them ready.
    if (m_asset)
        m_asset->loadValuesAsynchronouslyForKeys({"tracks"}, nullptr);
}

VideoWriterSettings MyAVAssetRW::videoSettingsFor(const AssetTrack& track) const {
    // The source's size as its first format description gives it, without the pixel aspect ratio.
    const QSizeF source =
        track.hasFormatDescription ? track.presentationDimensions(false) : track.naturalSize;
    VideoWriterSettings s;
    // Each positive output dimension overrides the source's separately, without keeping the aspect
    // ratio: output 640x0 on a 1280x720 source gives 640x720.
    s.width = int(m_outputSize.width() > 0 ? m_outputSize.width() : source.width());
    s.height = int(m_outputSize.height() > 0 ? m_outputSize.height() : source.height());
    s.averageBitRate =
        int64_t(m_targetBitrateInKbps == 0 ? kDefaultBitrateInKbps : m_targetBitrateInKbps) * kBitsPerKbps;
    // A 30 fps source gives 15.
    s.expectedFrameRate = track.nominalFrameRate / 2; // the video channel keeps every second picture
    return s;
}

AudioWriterSettings MyAVAssetRW::audioSettings() const {
    AudioWriterSettings s;
    // A sample rate of 0 means 22050 Hz. A channel count that is not positive means stereo.
    s.sampleRate = m_soundSampleRate == 0 ? kDefaultSoundSampleRate : m_soundSampleRate;
    s.channels = m_soundChannels > 0 ? m_soundChannels : 2;
    s.bitRate = kAudioBitRate;
    return s;
}

void MyAVAssetRW::start() {
    KIVO_ENTRY();
    {
        std::lock_guard lock(m_jobLock);
        // Set before anything is queued, so the destructor waits even while the asset is still
        // loading.
        m_jobRunning = true;
    }
    m_writingSamples->store(true);
    // Queued, so the reset runs in order with the continuation.
    m_serializationQueue->async([this] { m_cancelled = false; });
    auto asset = m_asset;
    // A missing input fails through the same ending as other errors, so the delegate and an alert
    // are reached.
    if (!asset) {
        m_serializationQueue->async([this] {
            readingAndWritingDidFinishSuccessfully(false,
                                                   writeError(QStringLiteral("No input movie was given.")));
        });
        return;
    }
    // The completion runs on a loader thread, so the continuation moves to the serialization
    // queue.
    asset->loadValuesAsynchronouslyForKeys({"tracks", "duration"}, [this] {
        m_serializationQueue->async([this] { continueJobAfterLoading(); });
    });
}

void MyAVAssetRW::cancel() {
    m_serializationQueue->async([this] {
        if (m_audioChannel)
            m_audioChannel->cancel();
        if (m_videoChannel)
            m_videoChannel->cancel();
        m_cancelled = true;
    });
}

void MyAVAssetRW::continueJobAfterLoading() {
    if (m_cancelled) {
        // Cancelled while the source loaded: the job ends without telling the delegate.
        m_cancelled = false;
        endJob();
        return;
    }
    std::optional<MediaError> error;
    QString keyError;
    // The && means the duration's status is read only when the tracks loaded, so keyError names
    // the first key that failed.
    bool ok = m_asset->statusOfValueForKey("tracks", &keyError) == KeyValueStatus::Loaded &&
              m_asset->statusOfValueForKey("duration", &keyError) == KeyValueStatus::Loaded;
    if (!ok) {
        error = MediaError::because(QStringLiteral("The movie could not be opened."), keyError);
    } else {
        // The range is the whole movie from zero, in the duration's own timescale.
        m_timeRange = {MediaTime::make(0, m_asset->duration().timescale), m_asset->duration()};
        if (QFileInfo::exists(m_outputURL) && !QFile::remove(m_outputURL)) {
            ok = false;
            error = writeError(QStringLiteral("The file \"%1\" could not be replaced.").arg(m_outputURL));
        }
    }
    // Each step runs only after the earlier ones succeed, and error holds the first failure.
    ok = ok && setUpReaderAndWriterReturningError(&error) && startReadingAndWritingReturningError(&error);
    if (!ok)
        readingAndWritingDidFinishSuccessfully(false, error);
}

bool MyAVAssetRW::setUpReaderAndWriterReturningError(std::optional<MediaError>* error) {
    QString reason;
    // The writer is made only when the reader was, so reason describes the first failure.
    m_reader = AssetReader::create(m_asset, &reason);
    if (m_reader)
        m_writer = AssetWriter::create(m_outputURL, &reason);
    if (!m_reader || !m_writer) {
        *error = writeError(reason);
        return false;
    }
    // Only the first sound and the first picture track are re-encoded. Any further tracks are not
    // read.
    if (const auto audio = m_asset->firstTrack(MediaType::Audio)) {
        AssetReaderTrackOutput* output = m_reader->addOutput(*audio);
        AssetWriterInput* input = m_writer->addAudioInput(audioSettings());
        m_audioChannel = RWSampleBufferChannel::initWithAssetReaderOutput(output, input);
    }
    if (const auto video = m_asset->firstTrack(MediaType::Video)) {
        AssetReaderTrackOutput* output = m_reader->addOutput(*video);
        AssetWriterInput* input = m_writer->addVideoInput(videoSettingsFor(*video));
        // The source stream's display matrix goes to the output, so its rotation is kept.
        m_writer->setVideoDisplayMatrixFrom(output->stream());
        m_videoChannel = RWSampleBufferChannel::initWithAssetReaderOutput(output, input);
    }
    return true;
}

bool MyAVAssetRW::startReadingAndWritingReturningError(std::optional<MediaError>* error) {
    if (!m_reader->startReading()) {
        *error = writeError(m_reader->error());
        return false;
    }
    if (!m_writer->startWriting()) {
        *error = writeError(m_writer->error());
        return false;
    }
    m_writer->startSessionAtSourceTime(m_timeRange.start);

    // A small dispatch group: the last channel to finish continues on the serialization queue.
    auto pending = std::make_shared<std::atomic<int>>(int(bool(m_audioChannel)) + int(bool(m_videoChannel)));
    auto leave = [this, pending] {
        if (--*pending == 0)
            m_serializationQueue->async([this] { channelsDidFinish(); });
    };
    // Without any channel, nothing would ever count down, so the job finishes at once.
    if (*pending == 0)
        m_serializationQueue->async([this] { channelsDidFinish(); });
    if (m_audioChannel)
        m_audioChannel->startWithDelegate(m_videoChannel ? nullptr : this, leave);
    if (m_videoChannel)
        m_videoChannel->startWithDelegate(this, leave);
    return true;
}

void MyAVAssetRW::channelsDidFinish() {
    bool success = false;
    std::optional<MediaError> error;
    if (m_cancelled) {
        // A cancelled job ends without an error, so no alert follows.
        m_reader->cancelReading();
        m_writer->cancelWriting();
    } else {
        if (m_reader->status() == AssetReader::Status::Reading)
            kivoLog(".......... AVAssetReaderStatusReading .........");
        // A failed read is checked before finishing the writer, so a cut-short output is not
        // reported as success.
        if (m_reader->status() == AssetReader::Status::Failed) {
            error = writeError(m_reader->error());
        } else if (!m_writer->finishWriting()) {
            error = writeError(m_writer->error());
        } else {
            success = true;
        }
    }
    readingAndWritingDidFinishSuccessfully(success, error);
}

void MyAVAssetRW::readingAndWritingDidFinishSuccessfully(bool success,
                                                         const std::optional<MediaError>& error) {
    KIVO_ENTRY();
    if (!success) {
        // On failure the reader and writer are cancelled before the channels are drained.
        if (m_reader)
            m_reader->cancelReading();
        if (m_writer)
            m_writer->cancelWriting();
    }
    // The channels go first: their queues stop before the reader and writer they pump between.
    for (const auto& channel : {m_audioChannel, m_videoChannel})
        if (channel)
            channel->waitUntilIdle();
    m_audioChannel.reset();
    m_videoChannel.reset();
    m_reader.reset();
    m_writer.reset();
    // Clears the cancel flag for the next job.
    m_cancelled = false;
    if (m_delegate)
        m_delegate->writerDidFinishWithSuccess(success);
    // The informative text is the recovery suggestion, else the failure reason, else a fixed text.
    if (!success && error) {
        Alert alert;
        alert.style = Alert::Style::Critical;
        alert.messageText = error->localizedDescription;
        alert.informativeText = !error->recoverySuggestion.isEmpty() ? error->recoverySuggestion
                                : !error->failureReason.isEmpty()
                                    ? error->failureReason
                                    : QStringLiteral("hmmmmmmm - something bad happened?");
        kivoLog(QStringLiteral("MyAVAssetRW failed: %1 %2").arg(alert.messageText, alert.informativeText));
        // The presenter pointer and the alert are copied into the main-thread call instead of
        // reaching them through this.
        AlertPresenter* alerts = m_alerts;
        // From a background job: shown without waiting, so nothing nests an event loop.
        MainThread::runOnMain([alerts, alert] { alerts->presentAlert(alert); });
    }
    // Ends the job last, so the destructor cannot proceed before the delegate and alert steps are
    // done.
    endJob();
}

void MyAVAssetRW::endJob() {
    auto writing = m_writingSamples;
    // Captures the flag through its own handle, not this, and clears it on the main thread.
    MainThread::runOnMain([writing] { writing->store(false); });
    std::lock_guard lock(m_jobLock);
    m_jobRunning = false;
    // Wakes the destructor waiting for the job to end.
    m_jobEnded.notify_all();
}

void MyAVAssetRW::sampleBufferChannelDidReadSampleBuffer(RWSampleBufferChannel*, const SampleBuffer& buffer) {
    // The time reached at the buffer's end: a buffer at 9.98 s lasting 0.04 s in a 10 s movie
    // gives 10.02 s, which is clamped to 1.0.
    double t = buffer.presentationTime.seconds() - m_timeRange.start.seconds();
    if (buffer.duration.isNumeric())
        t += buffer.duration.seconds();
    const double total = m_timeRange.duration.seconds();
    // Sound frames may run past the movie's end by their padding: the bar stops at full.
    const double progress = total > 0 ? std::clamp(t / total, 0.0, 1.0) : 0.0;
    // Posted once for each buffer the reporting channel reads, under the key "progress".
    m_center->post(kUpdateProgressBar, {}, {{"progress", progress}});
}
