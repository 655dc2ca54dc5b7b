/*
 * Drives the re-encoder synchronously: the constructor sets the output format once, then
 * ensureResizedCopy starts a run and blocks on a semaphore that the writer's completion callback
 * releases.
 */
#include "sales/StockClipResizer.h"

#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>

StockClipResizer::StockClipResizer(const Services& services, const OutputTicket::JoinFormat& format)
    : m_rw(services) {
    m_rw.setSoundSampleRate(format.sampleRate);
    m_rw.setSoundChannels(format.channels);
    m_rw.setTargetBitrateInKbps(kTargetBitrateInKbps);
    m_rw.setOutputSize(format.size);
    m_rw.setDelegate(this);
}

bool StockClipResizer::ensureResizedCopy(const QString& clip, const QString& copy, bool recreate) {
    const QFileInfo existing(copy);
    if (existing.isFile() && existing.isReadable() && !recreate)
        return true;
    const QFileInfo target(copy);
    const QString partial = target.path() + "/." + target.completeBaseName() + ".part." + target.suffix();
    // Clears any partial file left by an interrupted run; for a copy of /clips/a.mov the partial
    // is /clips/.a.part.mov.
    QFile::remove(partial);
    m_rw.setInputURL(clip);
    m_rw.setOutputURL(partial);
    m_rw.start();
    m_finished.acquire();
    if (m_success) {
        // The old copy is removed first because QFile::rename fails when the target exists.
        QFile::remove(copy);
        m_success = QFile::rename(partial, copy);
    }
    if (!m_success) {
        QFile::remove(partial);
        kivoLog(QStringLiteral("resizing %1 to %2 failed").arg(clip, copy));
    }
    return m_success;
}

void StockClipResizer::writerDidFinishWithSuccess(bool success) {
    m_success = success;
    m_finished.release();
}
