/*
 * Turns flash-drive notifications into copy jobs and runs them one after another on a worker
 * thread. The constructor moves a FlashWorker to its own thread and observes the notification.
 * Each valid request finds the targets afresh, announces one job per movie and target, and queues
 * each job to the worker. The worker's progress and finished signals come back as FlashWriter's
 * jobProgress and jobFinished. Destruction sets the cancel flag, then stops the thread and waits
 * for it.
 */
#include "tools/flash/FlashWriter.h"

#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/NotificationNames.h"
#include "tools/flash/FlashCopy.h"

#include <QFileInfo>

std::optional<FlashRequest> flashRequestFromUserInfo(const QVariantMap& userInfo, QString* reason) {
    FlashRequest request;
    const QVariant items = userInfo.value("sourceItem");
    const QVariantList list = items.typeId() == QMetaType::QString ? QVariantList{items} : items.toList();
    for (const QVariant& item : list)
        if (item.typeId() == QMetaType::QString && QFileInfo(item.toString()).isAbsolute())
            request.sourceItems << item.toString();
    if (request.sourceItems.isEmpty()) {
        *reason = "no \"sourceItem\" naming a movie by its full path";
        return std::nullopt;
    }
    const QVariant sub = userInfo.value("destSubFolder");
    request.destSubFolder = sub.typeId() == QMetaType::QString ? sub.toString() : QStringLiteral("/");
    if (destinationFolder("/drive", request.destSubFolder).isEmpty()) {
        *reason = QStringLiteral("\"destSubFolder\" %1 leads outside the drive").arg(request.destSubFolder);
        return std::nullopt;
    }
    return request;
}

// Lives on the writer's thread: runs the jobs in the order they were queued.
class FlashWorker : public QObject {
    Q_OBJECT
public:
    struct Job {
        int id;
        QString movie;
        FlashDrive drive;
        QString destSubFolder;
        bool lastForDrive;
    };
    // The drive is unmounted only after the job marked last for it, and that outcome is added to
    // the message whether or not the copy succeeded.
    void run(const Job& job) {
        kivoLog(QStringLiteral("Writing %1 to %2").arg(job.movie, job.drive.root));
        const QString folder = destinationFolder(job.drive.root, job.destSubFolder);
        const FlashCopyResult result = copyAndVerify(
            job.movie, folder, [this, &job](double fraction) { emit progress(job.id, fraction); }, &m_cancel);
        QString message =
            result.ok ? QStringLiteral("Written and verified: %1").arg(result.path) : result.message;
        if (job.lastForDrive && job.drive.isDrive()) {
            QString why;
            message += FlashDrives::unmount(job.drive, &why)
                           ? QStringLiteral("; safe to remove")
                           : QStringLiteral("; could not unmount: %1").arg(why);
        }
        kivoLog(QStringLiteral("%1 => %2").arg(job.movie, message));
        emit finished(job.id, result.ok, message);
    }
    // Read by copyAndVerify between chunks; a cancelled copy removes its partial file.
    std::atomic<bool> m_cancel{false};

signals:
    void progress(int job, double fraction);
    void finished(int job, bool ok, const QString& message);
};

FlashWriter::FlashWriter(Defaults& defaults, DistributedNotificationCenter& center, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_worker(new FlashWorker) {
    m_worker->moveToThread(&m_thread);
    // Deleting through the thread's finished signal destroys the worker on its own thread after
    // its event loop ends.
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(m_worker, &FlashWorker::progress, this, &FlashWriter::jobProgress);
    connect(m_worker, &FlashWorker::finished, this, &FlashWriter::jobFinished);
    m_thread.start();
    center.addObserver(this, kKivoFlashDriveNotification, [this](const Notification& note) {
        QString reason;
        const auto request = flashRequestFromUserInfo(note.userInfo, &reason);
        if (!request) {
            kivoLog(QStringLiteral("Ignoring %1: %2").arg(kKivoFlashDriveNotification, reason));
            return;
        }
        write(*request);
    });
}

FlashWriter::~FlashWriter() {
    // The flag is set before quitting so a copy in progress stops at its next chunk instead of
    // running to the end while wait blocks.
    m_worker->m_cancel = true;
    m_thread.quit();
    m_thread.wait();
}

QList<FlashDrive> FlashWriter::drives() const {
    return FlashDrives::find(m_defaults);
}

// With no target, every movie still gets a job that fails at once, giving the mount problems when
// there are any. Otherwise every movie goes to every target, queued drive by drive, so each
// drive's last movie is the point where it is unmounted.
void FlashWriter::write(const FlashRequest& request) {
    QStringList problems;
    const QList<FlashDrive> found = FlashDrives::find(m_defaults, &problems);
    emit drivesChanged(found);
    if (found.isEmpty()) {
        const QString why =
            problems.isEmpty() ? QStringLiteral("No USB drive is plugged in") : problems.join("; ");
        for (const QString& movie : request.sourceItems) {
            const int id = m_nextJob++;
            emit jobAdded(id, movie, "-");
            emit jobFinished(id, false, why);
            kivoLog(QStringLiteral("No drive for %1").arg(movie));
        }
        return;
    }
    for (const FlashDrive& drive : found)
        for (const QString& movie : request.sourceItems) {
            const FlashWorker::Job job{m_nextJob++, movie, drive, request.destSubFolder,
                                       movie == request.sourceItems.last()};
            emit jobAdded(job.id, movie, drive.name);
            // The job is captured by value because write returns long before the worker runs it;
            // m_worker as context makes the call run on the worker's thread.
            QMetaObject::invokeMethod(
                m_worker, [worker = m_worker, job] { worker->run(job); }, Qt::QueuedConnection);
        }
}

#include "FlashWriter.moc"
