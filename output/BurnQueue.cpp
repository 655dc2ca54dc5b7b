/*
 * Lists a folder's entries by name and keeps the files that exist, whose names start with neither
 * a dot nor "temp", and whose modification time is valid. Their records are ordered with
 * mySortByDate. count and takeOldest first tell a missing folder and an empty one apart from a
 * folder without candidates. takeOldest then copies the first record's file into the scratch
 * folder and moves it into the finished folder.
 */
#include "output/BurnQueue.h"

#include "platform/Log.h"
#include "storage/FolderPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace BurnQueue {

namespace {
QStringList entriesOf(const QString& folder, QString* error) {
    QDir dir(folder);
    // An unreadable folder gives an empty listing, so count and takeOldest report it as empty.
    if (!dir.isReadable()) {
        const QString text = QStringLiteral("Error in getting contentsOfDirectoryAtPath %1: %2")
                                 .arg(folder, "the folder cannot be read");
        kivoLog(text);
        if (error)
            *error = text;
        return {};
    }
    // Hidden and system entries are listed too, so a folder holding only such files is not empty
    // to count and takeOldest, though it has no candidates.
    return dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

bool isCandidate(const QString& folder, const QString& name) {
    // The prefix test is case sensitive: "Temp.mov" is still a candidate.
    if (name.startsWith('.') || name.startsWith("temp"))
        return false;
    const QFileInfo info(folder + "/" + name);
    return info.exists() && !info.isDir() && info.lastModified().isValid();
}

// Moves a file, across file systems too (copy, then remove the original).
bool moveFile(const QString& from, const QString& to) {
    // rename fails across file systems. The fallback returns false if either the copy or the
    // removal fails, and after a failed removal both files remain.
    if (QFile::rename(from, to))
        return true;
    return QFile::copy(from, to) && QFile::remove(from);
}
} // namespace

QList<QVariantMap> candidates(const QString& folder, QString* error) {
    QList<QVariantMap> records;
    for (const QString& name : entriesOf(folder, error))
        if (isCandidate(folder, name))
            records << movieRecordForPath(folder + "/" + name);
    // stable_sort keeps the listing's name order among records that mySortByDate ranks equal.
    std::stable_sort(records.begin(), records.end(),
                     [](const QVariantMap& a, const QVariantMap& b) { return mySortByDate(a, b) < 0; });
    return records;
}

Count count(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return {};
    if (entriesOf(folder, nullptr).isEmpty())
        return {0, true};
    return {int(candidates(folder).size()), false};
}

Taken takeOldest(const QString& folder, const QString& scratchFolder, const QString& finishedFolder) {
    Taken taken;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return taken;
    if (entriesOf(folder, nullptr).isEmpty()) {
        taken.outcome = Take::Empty;
        return taken;
    }
    const QList<QVariantMap> queue = candidates(folder);
    if (queue.isEmpty()) {
        taken.outcome = Take::NoCandidate;
        return taken;
    }
    const QString movie = queue.first().value("path").toString();
    const QString name = QFileInfo(movie).fileName();
    taken.outcome = Take::Taken;
    // The copy is made first, while the file still sits in the queue folder; each failure is only
    // logged and the outcome stays Taken.
    taken.scratchCopy = createSafeFilePathFromBase(scratchFolder + "/" + name);
    if (!QFile::copy(movie, taken.scratchCopy))
        kivoLog(QStringLiteral("Copying %1 to %2 failed").arg(movie, taken.scratchCopy));
    taken.finished = createSafeFilePathFromBase(finishedFolder + "/" + name);
    if (!moveFile(movie, taken.finished))
        kivoLog(QStringLiteral("Moving %1 to %2 failed").arg(movie, taken.finished));
    return taken;
}

} // namespace BurnQueue
