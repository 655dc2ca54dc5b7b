/*
 * Queues frames from the device threads, with switch and quit markers among them, for one encoder
 * thread, so file changes happen in order with the frames around them. Connections and compression
 * options are read under the queue's lock at each item, and the encoder thread's own state sits
 * apart in Writing. A file opens only on its first suitable frame after a switch, and its start
 * and finish are announced on the main thread.
 */
#include "camera/capture/MovieFileOutput.h"

#include "camera/capture/MovieFileWriter.h"
#include "platform/Log.h"
#include "platform/MainThread.h"

#include <QPointer>

// Lives on the encoder thread only.
class MovieFileOutput::Writing {
public:
    QString pendingPath; // the file to open at the next picture
    std::unique_ptr<MovieFileWriter> writer;
    // The arrival time of the frame that opened the file; every written timestamp is counted from
    // it.
    int64_t startUs = 0;
    qint64 writtenAtStart = 0; // the counters when the file began
    qint64 droppedAtStart = 0;
};

MovieFileOutput::MovieFileOutput(QObject* parent) : QObject(parent), m_writing(std::make_unique<Writing>()) {
    // The encoder thread starts with the object and sleeps on m_wake until an item is queued.
    m_thread = std::thread([this] { run(); });
}

MovieFileOutput::~MovieFileOutput() {
    // Quit goes behind whatever is already waiting, so those frames are written and the open file
    // finished before the thread ends; anything queued after the quit is freed below.
    push({Item::Quit, nullptr, 0, {}});
    m_thread.join();
    for (Item& left : m_queue)
        av_frame_free(&left.frame);
}

void MovieFileOutput::setConnections(bool video, bool sound) {
    std::lock_guard lock(m_lock);
    m_hasVideo = video;
    m_hasSound = sound;
}

QList<CaptureMediaType> MovieFileOutput::connections() const {
    std::lock_guard lock(m_lock);
    QList<CaptureMediaType> list;
    if (m_hasVideo)
        list << CaptureMediaType::Video;
    if (m_hasSound)
        list << CaptureMediaType::Sound;
    return list;
}

void MovieFileOutput::setCompressionOptions(const std::optional<CompressionOptions>& options,
                                            CaptureMediaType connection) {
    std::lock_guard lock(m_lock);
    (connection == CaptureMediaType::Sound ? m_soundOptions : m_videoOptions) = options;
}

std::optional<CompressionOptions> MovieFileOutput::compressionOptions(CaptureMediaType connection) const {
    std::lock_guard lock(m_lock);
    return connection == CaptureMediaType::Sound ? m_soundOptions : m_videoOptions;
}

// For a path, acceptance starts before the switch is queued, so no frame meant for the new file is
// refused. For an empty path it stops only after, and frames that land behind that switch meet no
// writer or pending path and are freed.
void MovieFileOutput::recordToOutputFileURL(const QString& path) {
    if (!path.isEmpty())
        m_accepting = true;
    push({Item::Switch, nullptr, 0, path});
    if (path.isEmpty())
        m_accepting = false;
}

void MovieFileOutput::appendFrame(CaptureMediaType kind, const AVFrame* frame, int64_t arrivalUs) {
    if (!m_accepting)
        return;
    const bool picture = kind == CaptureMediaType::Video;
    {
        std::lock_guard lock(m_lock);
        // Only pictures are limited: with 60 pictures waiting, a new one is counted as dropped.
        // Sound is always queued.
        if (picture && m_queuedPictures >= kMaxQueuedPictures) {
            ++m_picturesDropped;
            return;
        }
    }
    // The reader's frame is referenced so it outlives the sink call; the queue owns that reference
    // until run frees it.
    push({picture ? Item::Picture : Item::Sound, av_frame_clone(frame), arrivalUs, {}});
}

void MovieFileOutput::push(Item item) {
    {
        std::lock_guard lock(m_lock);
        if (item.kind == Item::Picture)
            ++m_queuedPictures;
        m_queue.push_back(std::move(item));
    }
    m_wake.notify_one();
}

void MovieFileOutput::finishFile() {
    Writing& w = *m_writing;
    if (!w.writer)
        return;
    QString error;
    const QString path = w.writer->path();
    if (!w.writer->finish(&error))
        kivoLog(QStringLiteral("Recording %1 ended with an error: %2").arg(path, error));
    // The counters run over the output's whole life, so a file's counts are the differences from
    // the values taken when it opened.
    kivoLog(QStringLiteral("Recording %1: %2 pictures written, %3 dropped")
                .arg(path)
                .arg(m_picturesWritten - w.writtenAtStart)
                .arg(m_picturesDropped - w.droppedAtStart));
    w.writer.reset();
    reportFinished(path, error);
}

void MovieFileOutput::reportFinished(const QString& path, const QString& error) {
    // The QPointer is checked on the main thread, so a report still queued when the output is
    // destroyed is not emitted.
    QPointer<MovieFileOutput> self(this);
    MainThread::runOnMain([self, path, error] {
        if (self)
            emit self->didFinishRecordingToOutputFile(path, error);
    });
}

void MovieFileOutput::run() {
    Writing& w = *m_writing;
    while (true) {
        Item item;
        bool hasVideo, hasSound;
        std::optional<CompressionOptions> videoOptions, soundOptions;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            item = std::move(m_queue.front());
            m_queue.pop_front();
            if (item.kind == Item::Picture)
                --m_queuedPictures;
            // A medium counts only when it is connected and has options; the options are copied so
            // the file can be set up without the lock.
            hasVideo = m_hasVideo && m_videoOptions;
            hasSound = m_hasSound && m_soundOptions;
            videoOptions = m_videoOptions;
            soundOptions = m_soundOptions;
        }
        switch (item.kind) {
        case Item::Quit:
            finishFile();
            return;
        case Item::Switch:
            finishFile();
            w.pendingPath = item.path;
            break;
        case Item::Picture:
        case Item::Sound: {
            const bool picture = item.kind == Item::Picture;
            // A new file starts with a picture (or with sound when there are no pictures).
            if (!w.writer && !w.pendingPath.isEmpty() && (picture || !hasVideo)) {
                MovieFileWriter::Setup setup;
                setup.path = w.pendingPath;
                setup.hasVideo = hasVideo;
                setup.hasAudio = hasSound;
                if (videoOptions)
                    setup.video = *videoOptions;
                if (soundOptions)
                    setup.audio = *soundOptions;
                // The source size can come only from a picture; a file opened by sound is one
                // without pictures.
                if (picture)
                    setup.sourceSize = QSize(item.frame->width, item.frame->height);
                auto writer = std::make_unique<MovieFileWriter>();
                QString error;
                const QString path = w.pendingPath;
                // Cleared before opening, so a file that fails to open is tried only once and
                // reported finished with the error; frames are then dropped until the next switch.
                w.pendingPath.clear();
                if (writer->open(setup, &error)) {
                    w.writer = std::move(writer);
                    w.startUs = item.arrivalUs;
                    w.writtenAtStart = m_picturesWritten;
                    w.droppedAtStart = m_picturesDropped;
                    QPointer<MovieFileOutput> self(this);
                    MainThread::runOnMain([self, path] {
                        if (self)
                            emit self->didStartRecordingToOutputFile(path);
                    });
                } else {
                    kivoLog(QStringLiteral("Cannot record to %1: %2").arg(path, error));
                    reportFinished(path, error);
                }
            }
            if (w.writer) {
                // A picture arriving 40 000 µs after the opening frame is written at 40 000. Sound
                // that arrived before the start gives a negative time and is skipped; a picture
                // the writer refuses is not counted.
                const int64_t at = item.arrivalUs - w.startUs;
                if (picture && w.writer->writeVideo(item.frame, at))
                    ++m_picturesWritten;
                else if (!picture && at >= 0)
                    w.writer->writeAudio(item.frame, at);
            }
            av_frame_free(&item.frame);
            break;
        }
        }
    }
}
