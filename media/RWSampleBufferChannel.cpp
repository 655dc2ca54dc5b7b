/*
 * Runs one track's copy loop. startWithDelegate hooks pump to the writer input on the channel's
 * own queue, and pump drains the reader output while the input stays ready.
 * callCompletionHandlerIfNecessary ends the track once, whether the data ran out, an append failed
 * or cancel was called. Both queued blocks hold only a weak reference, so a channel its owner has
 * released stops running queued work.
 */
#include "media/RWSampleBufferChannel.h"

#include "platform/Log.h"

std::shared_ptr<RWSampleBufferChannel>
RWSampleBufferChannel::initWithAssetReaderOutput(AssetReaderTrackOutput* output, AssetWriterInput* input) {
    // Made with new because the constructor is private; the shared_ptr is needed for the
    // shared_from_this calls in startWithDelegate and cancel.
    return std::shared_ptr<RWSampleBufferChannel>(new RWSampleBufferChannel(output, input));
}

RWSampleBufferChannel::RWSampleBufferChannel(AssetReaderTrackOutput* output, AssetWriterInput* input)
    : m_output(output), m_input(input) {
    // The queue name carries the track kind and the object's address in hex, so two channels'
    // queues can be told apart.
    const QString description = QStringLiteral("<RWSampleBufferChannel: %1 %2>")
                                    .arg(mediaType() == MediaType::Video ? "vide" : "soun")
                                    .arg(quintptr(this), 0, 16);
    m_queue = std::make_unique<DispatchQueue>(QStringLiteral("%1 serialization queue").arg(description));
}

RWSampleBufferChannel::~RWSampleBufferChannel() {
    // Blocks still queued hold only a weak reference and find the channel gone.
    m_queue.reset();
}

void RWSampleBufferChannel::startWithDelegate(RWSampleBufferChannelDelegate* delegate,
                                              std::function<void()> completionHandler) {
    KIVO_ENTRY();
    m_delegate = delegate;
    m_completionHandler = std::move(completionHandler);
    // Calling this on a channel not owned by a shared_ptr throws std::bad_weak_ptr.
    std::weak_ptr<RWSampleBufferChannel> weak = shared_from_this();
    m_input->requestMediaDataWhenReadyOnQueue(m_queue.get(), [weak] {
        if (auto self = weak.lock())
            self->pump();
    });
}

void RWSampleBufferChannel::cancel() {
    std::weak_ptr<RWSampleBufferChannel> weak = shared_from_this();
    // Finishing goes through the channel's queue so it is serialised with pump; if pump has
    // already finished, m_finished turns this into nothing.
    m_queue->async([weak] {
        if (auto self = weak.lock())
            self->callCompletionHandlerIfNecessary();
    });
}

void RWSampleBufferChannel::pump() {
    if (m_finished)
        return;
    bool done = false;
    while (m_input->isReadyForMoreMediaData() && !done) {
        std::unique_ptr<SampleBuffer> buffer = m_output->copyNextSampleBuffer();
        if (!buffer) {
            done = true;
            continue;
        }
        // Sound buffers go through whole; only single-sample buffers, the pictures, are thinned.
        if (buffer->numSamples() >= 2) { // sound
            if (m_delegate)
                m_delegate->sampleBufferChannelDidReadSampleBuffer(this, *buffer);
            done = !m_input->appendSampleBuffer(*buffer);
            continue;
        }
        // A picture: the one after it is read and dropped (sound buffers met on the way go through).
        std::unique_ptr<SampleBuffer> next = m_output->copyNextSampleBuffer();
        while (next && next->numSamples() > 1 && m_input->appendSampleBuffer(*next)) {
            kivoLog(QStringLiteral("nextSampleBuffer count:%1").arg(next->numSamples()));
            next = m_output->copyNextSampleBuffer();
        }
        // When there is no next picture (the track has ended), the last picture keeps its own
        // duration.
        if (next && buffer->duration.isNumeric())
            buffer->duration.value *= 2; // the kept picture covers the dropped one's time
        if (m_delegate)
            m_delegate->sampleBufferChannelDidReadSampleBuffer(this, *buffer);
        done = !m_input->appendSampleBuffer(*buffer);
    }
    // done is set when the output has no more buffers or an append fails.
    if (done)
        callCompletionHandlerIfNecessary();
}

void RWSampleBufferChannel::callCompletionHandlerIfNecessary() {
    if (m_finished)
        return;
    m_finished = true;
    m_output->stop();
    m_input->markAsFinished();
    // The handler is moved out and cleared before it runs, so a second call finds nothing to run.
    if (auto handler = std::move(m_completionHandler)) {
        m_completionHandler = nullptr;
        handler();
    }
}
