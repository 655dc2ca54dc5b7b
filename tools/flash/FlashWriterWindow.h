#pragma once
// The flash writer's small window: the drives it writes to, and each job with its progress and result.
#include "tools/flash/FlashDrives.h"

#include <QHash>
#include <QWidget>

class FlashWriter;
class QListWidget;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;

class FlashWriterWindow : public QWidget {
    Q_OBJECT
public:
    explicit FlashWriterWindow(FlashWriter& writer, QWidget* parent = nullptr);

private:
    void showDrives(const QList<FlashDrive>& drives);
    void addJob(int job, const QString& movie, const QString& drive);
    void showProgress(int job, double fraction);
    void showResult(int job, bool ok, const QString& message);

    QListWidget* m_drives;
    QTreeWidget* m_jobs;
    QHash<int, QTreeWidgetItem*> m_rows;
};
