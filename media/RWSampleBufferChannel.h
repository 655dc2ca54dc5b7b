#pragma once
// Moves sample buffers of one track from a reader output to a writer input whenever the input can
// take more, on a serial queue of its own. Pictures are thinned: every second frame is dropped and
// the kept one lasts twice as long.
#include "media/AssetReader.h"
#include "media/AssetWriter.h"
#include "media/DispatchQueue.h"

#include <functional>
#include <memory>

class RWSampleBufferChannel;

class RWSampleBufferChannelDelegate {
public:
    virtual ~RWSampleBufferChannelDelegate() = default;
    // Each buffer just before it is appended.
    virtual void sampleBufferChannelDidReadSampleBuffer(RWSampleBufferChannel* channel,
                                                        const SampleBuffer& buffer) = 0;
};

class RWSampleBufferChannel : public std::enable_shared_from_this<RWSampleBufferChannel> {
public:
    // The output and input belong to their reader and writer, which outlive the channel's work.
    static std::shared_ptr<RWSampleBufferChannel> initWithAssetReaderOutput(AssetReaderTrackOutput* output,
                                                                            AssetWriterInput* input);
    ~RWSampleBufferChannel();

    MediaType mediaType() const { return m_output->mediaType(); }
    // Keeps the handler and pumps on the channel's queue each time the input asks for data.
    void startWithDelegate(RWSampleBufferChannelDelegate* delegate, std::function<void()> completionHandler);
    void cancel();
    // Returns once the blocks queued so far have run (so the owner can release the channel).
    void waitUntilIdle() {
        m_queue->sync([] {});
    }

private:
    RWSampleBufferChannel(AssetReaderTrackOutput* output, AssetWriterInput* input);
    void pump();
    void callCompletionHandlerIfNecessary();

    AssetReaderTrackOutput* m_output;
    AssetWriterInput* m_input;
    RWSampleBufferChannelDelegate* m_delegate = nullptr;
    std::function<void()> m_completionHandler;
    bool m_finished = false; // touched on the channel's queue only
    std::unique_ptr<DispatchQueue> m_queue;
};
