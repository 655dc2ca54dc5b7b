#pragma once
// Creation (birth) and modification times of files.
#include <QDateTime>
#include <QString>

// Attribute keys for itemIsEarlierThan.
inline constexpr const char* kFileCreationDateKey = "FileCreationDate";
inline constexpr const char* kFileModificationDateKey = "FileModificationDate";

struct FileDates {
    QDateTime creation; // invalid where the file system records no birth time
    QDateTime modification;
};

// Follows symbolic links; nullopt-like (both invalid) when the item cannot be read.
FileDates fileDatesOfItem(const QString& path);
// The birth time (statx STATX_BTIME), or the modification time where the file system gives none
// or records a zero date (1904-01-01 or 1970-01-01 UTC).
QDateTime creationDateOfItem(const QString& path);
// The same rule over dates already read.
QDateTime effectiveCreationDate(const FileDates& dates);

// True when the item's chosen date (creation for kFileCreationDateKey, any case; otherwise the
// modification date) lies strictly before `date`. False for an item that is gone.
bool itemIsEarlierThan(const QString& path, const QDateTime& date, const QString& attributeKey = {});
