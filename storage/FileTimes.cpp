/*
 * Reads a file's birth and modification times through statx and picks a usable creation date: the
 * birth time, unless it is absent or one of two zero instants, in which case the modification time
 * is used. itemIsEarlierThan builds on both to compare an item's chosen date with a given one.
 */
#include "storage/FileTimes.h"

#include "platform/Log.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>

namespace {
QDateTime fromStatx(const struct statx_timestamp& t) {
    // Milliseconds are truncated, not rounded: tv_sec 10 with tv_nsec 999999999 gives 10999 ms.
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000, Qt::UTC);
}

bool isZeroDate(const QDateTime& date) {
    static const QDateTime zero1904(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
    static const QDateTime zero1970(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
    if (date == zero1904) {
        kivoLog(QStringLiteral("Inside itemIsEarlierThan => fileCreationDate isEqualToDate zeroDate: [%1]")
                    .arg(date.toString(Qt::ISODate)));
        return true;
    }
    if (date == zero1970) {
        kivoLog(QStringLiteral("Inside itemIsEarlierThan => fileCreationDate isEqualToDate zeroDate2: [%1]")
                    .arg(date.toString(Qt::ISODate)));
        return true;
    }
    return false;
}
} // namespace

FileDates fileDatesOfItem(const QString& path) {
    struct statx sx {};
    if (path.isEmpty() ||
        ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return {};
    FileDates dates;
    dates.modification = fromStatx(sx.stx_mtime);
    // The birth time is trusted only when the returned mask reports it, while mtime is taken
    // without checking the mask.
    if (sx.stx_mask & STATX_BTIME)
        dates.creation = fromStatx(sx.stx_btime);
    return dates;
}

QDateTime creationDateOfItem(const QString& path) {
    return effectiveCreationDate(fileDatesOfItem(path));
}

QDateTime effectiveCreationDate(const FileDates& dates) {
    if (!dates.creation.isValid() || isZeroDate(dates.creation))
        return dates.modification;
    return dates.creation;
}

bool itemIsEarlierThan(const QString& path, const QDateTime& date, const QString& attributeKey) {
    const FileDates dates = fileDatesOfItem(path);
    if (!dates.modification.isValid()) {
        kivoLog("itemIsEarlierThan -> file may NOT exist anymore?????");
        return false;
    }
    const bool wantsCreation = attributeKey.compare(kFileCreationDateKey, Qt::CaseInsensitive) == 0;
    // The creation branch stats the path a second time through creationDateOfItem.
    const QDateTime taken = wantsCreation ? creationDateOfItem(path) : dates.modification;
    return taken < date;
}
