#pragma once
// The flash writer's work: each "KivoFlashDriveNotification" becomes one job per movie and drive,
// carried out one after the other on a worker thread (copy, sync, read back), after which the drives
// written to are unmounted. The window shows what it reports.
#include "tools/flash/FlashDrives.h"

#include <QObject>
#include <QThread>
#include <QVariantMap>
#include <atomic>
#include <optional>

class Defaults;
class DistributedNotificationCenter;

// A hand-over as it arrived: the movies and the folder under each drive's root.
struct FlashRequest {
    QStringList sourceItems;
    QString destSubFolder;
};
// The request a notification's user info carries; nullopt (with a reason) when it is unusable.
std::optional<FlashRequest> flashRequestFromUserInfo(const QVariantMap& userInfo, QString* reason);

class FlashWorker;

class FlashWriter : public QObject {
    Q_OBJECT
public:
    FlashWriter(Defaults& defaults, DistributedNotificationCenter& center, QObject* parent = nullptr);
    ~FlashWriter() override;

    // Queues one job per movie and drive found now.
    void write(const FlashRequest& request);
    QList<FlashDrive> drives() const;

signals:
    void drivesChanged(const QList<FlashDrive>& drives);
    void jobAdded(int job, const QString& movie, const QString& drive);
    void jobProgress(int job, double fraction);
    void jobFinished(int job, bool ok, const QString& message);

private:
    Defaults& m_defaults;
    QThread m_thread;
    FlashWorker* m_worker;
    int m_nextJob = 1;
};
