#pragma once
// Copies one movie onto one drive (or target folder) the safe way: into a hidden partial file beside
// the final name, synced, read back and compared with the source, and only then renamed to the
// movie's name (a free numbered name when that is taken, so no movie is ever replaced). A failure
// leaves no file under the movie's name.
#include <QString>
#include <atomic>
#include <functional>

struct FlashCopyResult {
    bool ok = false;
    QString path;    // the copy's final path when ok
    QString message; // what went wrong, for the operator
};

// progress gets the fraction done (writing and reading back count half each; they overlap).
FlashCopyResult copyAndVerify(const QString& source, const QString& destFolder,
                              const std::function<void(double)>& progress = {},
                              const std::atomic<bool>* cancel = nullptr);

// The folder under a drive's root that destSubFolder names ("/" or "" is the root itself); "" when
// it would lead outside the drive ("..").
QString destinationFolder(const QString& driveRoot, const QString& destSubFolder);
