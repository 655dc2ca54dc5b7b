#pragma once
// Re-encodes one movie into another QuickTime movie with fixed settings: H.264 at a chosen picture
// size and average bit rate, AAC (stereo unless told otherwise) at 128000 bit/s. Pictures come out
// at half the source's frame rate with the same running time (see RWSampleBufferChannel). A job
// runs on the object's serialization queue and the channels' queues; its outcome goes to the
// delegate, exactly once per job (a job cancelled while its source still loads ends without a word).
#include "media/AssetReader.h"
#include "media/AssetWriter.h"
#include "media/DispatchQueue.h"
#include "media/MediaError.h"
#include "media/MovieAsset.h"
#include "media/RWSampleBufferChannel.h"
#include "platform/Services.h"

#include <QSizeF>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class MyAVAssetRWDelegate {
public:
    virtual ~MyAVAssetRWDelegate() = default;
    // Called on the re-encoder's serialization queue.
    virtual void writerDidFinishWithSuccess(bool success) = 0;
};

class MyAVAssetRW : public RWSampleBufferChannelDelegate {
public:
    // Alerts and progress go to the given services (the program's shared ones when null).
    explicit MyAVAssetRW(AlertPresenter* alerts = nullptr, NotificationCenter* center = nullptr);
    // A station's services give the alerts and the notification centre.
    explicit MyAVAssetRW(const Services& services) : MyAVAssetRW(services.alerts, services.center) {}
    // Cancels a running job and waits until it has ended (so never from the delegate callback).
    ~MyAVAssetRW() override;

    // Assigning the input opens the source and starts reading its tracks in the background.
    void setInputURL(const QString& path);
    QString inputURL() const { return m_inputURL; }
    void setOutputURL(const QString& path) { m_outputURL = path; }
    QString outputURL() const { return m_outputURL; }
    std::shared_ptr<MovieAsset> asset() const { return m_asset; }

    // A component not greater than 0 keeps the source's own.
    void setOutputSize(QSizeF size) { m_outputSize = size; }
    QSizeF outputSize() const { return m_outputSize; }
    void setTargetBitrateInKbps(int32_t kbps) { m_targetBitrateInKbps = kbps; }
    int32_t targetBitrateInKbps() const { return m_targetBitrateInKbps; }
    void setSoundSampleRate(int32_t hz) { m_soundSampleRate = hz; }
    int32_t soundSampleRate() const { return m_soundSampleRate; }
    // 0 keeps the default, stereo.
    void setSoundChannels(int channels) { m_soundChannels = channels; }
    MediaTimeRange timeRange() const { return m_timeRange; }
    bool isWritingSamples() const { return m_writingSamples->load(); }
    void setDelegate(MyAVAssetRWDelegate* delegate) { m_delegate = delegate; }

    // Starts one job and returns at once.
    void start();
    void cancel();

    // The writer settings a job uses for the source's tracks.
    VideoWriterSettings videoSettingsFor(const AssetTrack& track) const;
    AudioWriterSettings audioSettings() const;

    void sampleBufferChannelDidReadSampleBuffer(RWSampleBufferChannel* channel,
                                                const SampleBuffer& buffer) override;

private:
    void continueJobAfterLoading();
    bool setUpReaderAndWriterReturningError(std::optional<MediaError>* error);
    bool startReadingAndWritingReturningError(std::optional<MediaError>* error);
    void channelsDidFinish();
    void readingAndWritingDidFinishSuccessfully(bool success, const std::optional<MediaError>& error);
    void endJob();

    AlertPresenter* m_alerts;
    NotificationCenter* m_center;
    QString m_inputURL;
    QString m_outputURL;
    std::shared_ptr<MovieAsset> m_asset;
    QSizeF m_outputSize;
    int32_t m_targetBitrateInKbps = 0;
    int32_t m_soundSampleRate = 0;
    int m_soundChannels = 0;
    MediaTimeRange m_timeRange;
    std::shared_ptr<std::atomic<bool>> m_writingSamples = std::make_shared<std::atomic<bool>>(false);
    MyAVAssetRWDelegate* m_delegate = nullptr;

    // Job state, touched on the serialization queue only.
    std::unique_ptr<AssetReader> m_reader;
    std::unique_ptr<AssetWriter> m_writer;
    std::shared_ptr<RWSampleBufferChannel> m_audioChannel;
    std::shared_ptr<RWSampleBufferChannel> m_videoChannel;
    bool m_cancelled = false;

    std::mutex m_jobLock;
    std::condition_variable m_jobEnded;
    bool m_jobRunning = false;
    std::unique_ptr<DispatchQueue> m_serializationQueue;
};
