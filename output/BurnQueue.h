#pragma once
// The movies waiting in today's to-be-burned folder: which entries count, how many there are, and
// taking the oldest (a copy into the scratch folder, the file itself into today's finished folder).
#include <QString>
#include <QVariantMap>

namespace BurnQueue {

// The movie records ({"path", "lastModDate"}) of the folder's candidates, oldest first: existing
// files whose names begin neither with "." nor with "temp". A listing error goes into *error.
QList<QVariantMap> candidates(const QString& folder, QString* error = nullptr);

struct Count {
    int count = -1;     // candidates; -1 when the folder is missing or not a folder
    bool empty = false; // the folder holds nothing at all
};
Count count(const QString& folder);

enum class Take { NoFolder, Empty, NoCandidate, Taken };
struct Taken {
    Take outcome = Take::NoFolder;
    QString scratchCopy; // where the copy went (named even when copying failed)
    QString finished;    // where the queued file went
};
// Takes the oldest candidate: copies it into scratchFolder, then moves it into finishedFolder, each
// under a free name. Failures of either are logged and the movie still counts as taken.
Taken takeOldest(const QString& folder, const QString& scratchFolder, const QString& finishedFolder);

} // namespace BurnQueue
