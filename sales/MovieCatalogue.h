#pragma once
// The day's movies as the sales station sees them: which one to offer next (the oldest), and putting
// a movie that was looked at and not bought aside.
#include <QString>

class Defaults;

struct NextMovie {
    enum class Outcome {
        NoFolder,    // the day's folder is missing: nothing to say
        EmptyFolder, // the folder lists nothing at all
        NothingLeft, // entries, but none is a movie to offer
        Found,
    };
    Outcome outcome = Outcome::NoFolder;
    QString path;
};

namespace MovieCatalogue {
// The oldest entry (by modification date) of the folder's top level that is no hidden file, does not
// begin with "temp", is no folder and is no thumbnail of the camera station ("….jpg"). Other
// extensions are not looked at.
NextMovie oldestMovieInFolder(const QString& folder);
// Moves the movie into dayFolder/_NotPurchased under a safe (unused) name. The new path, or ""
// when the move failed (logged).
QString moveAside(const Defaults& defaults, const QString& moviePath, const QString& dayFolder);
} // namespace MovieCatalogue
