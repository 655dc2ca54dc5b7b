/*
 * Shows a FlashWriter's drives and jobs in a window that only reacts to the writer's signals. The
 * constructor puts a drive list above a four-column job table. It connects drivesChanged,
 * jobAdded, jobProgress and jobFinished to the matching slots, then fills the drive list once from
 * drives(). Each jobAdded makes a row with a progress bar in column 2 and records the row in
 * m_rows under its job number. The progress and result slots find their row through that hash and
 * ignore job numbers they have not seen.
 */
#include "tools/flash/FlashWriterWindow.h"

#include "tools/flash/FlashWriter.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

FlashWriterWindow::FlashWriterWindow(FlashWriter& writer, QWidget* parent)
    : QWidget(parent), m_drives(new QListWidget), m_jobs(new QTreeWidget) {
    setWindowTitle("Kivo-FlashWriter");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("USB drives"));
    m_drives->setMaximumHeight(90);
    layout->addWidget(m_drives);
    layout->addWidget(new QLabel("Jobs"));
    m_jobs->setHeaderLabels({"Movie", "Drive", "Progress", "Result"});
    m_jobs->setRootIsDecorated(false);
    layout->addWidget(m_jobs);
    resize(640, 360);
    connect(&writer, &FlashWriter::drivesChanged, this, &FlashWriterWindow::showDrives);
    connect(&writer, &FlashWriter::jobAdded, this, &FlashWriterWindow::addJob);
    connect(&writer, &FlashWriter::jobProgress, this, &FlashWriterWindow::showProgress);
    connect(&writer, &FlashWriter::jobFinished, this, &FlashWriterWindow::showResult);
    // Without this call the list would stay empty until the writer next emits drivesChanged.
    showDrives(writer.drives());
}

void FlashWriterWindow::showDrives(const QList<FlashDrive>& drives) {
    m_drives->clear();
    for (const FlashDrive& drive : drives)
        m_drives->addItem(QStringLiteral("%1 — %2").arg(drive.name, drive.root));
    // A placeholder row, so an empty list still reads as "no drive" rather than looking broken.
    if (drives.isEmpty())
        m_drives->addItem("No USB drive is plugged in");
}

void FlashWriterWindow::addJob(int job, const QString& movie, const QString& drive) {
    auto* row = new QTreeWidgetItem(m_jobs, {QFileInfo(movie).fileName(), drive, {}, "Waiting"});
    auto* bar = new QProgressBar;
    // A range of 1000 shows tenths of a percent; a fraction of 0.4567 becomes 456.
    bar->setRange(0, 1000);
    m_jobs->setItemWidget(row, 2, bar);
    m_rows.insert(job, row);
}

void FlashWriterWindow::showProgress(int job, double fraction) {
    if (QTreeWidgetItem* row = m_rows.value(job))
        if (auto* bar = qobject_cast<QProgressBar*>(m_jobs->itemWidget(row, 2))) {
            // The cast truncates, so 0.9999 shows 999; only a successful result at the end sets
            // the full 1000.
            bar->setValue(int(fraction * 1000));
            row->setText(3, "Writing");
        }
}

void FlashWriterWindow::showResult(int job, bool ok, const QString& message) {
    QTreeWidgetItem* row = m_rows.value(job);
    if (!row)
        return;
    row->setText(3, message);
    row->setForeground(3, ok ? QColor(0, 130, 0) : QColor(Qt::red));
    row->setToolTip(3, message);
    // A failed job's bar keeps its last value, which shows how far the job got.
    if (auto* bar = qobject_cast<QProgressBar*>(m_jobs->itemWidget(row, 2)); bar && ok)
        bar->setValue(1000);
}
