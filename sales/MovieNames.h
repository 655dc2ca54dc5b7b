#pragma once
// Movie file names begin with the customer ID, then "_" and further parts.
#include <QString>

namespace MovieNames {
// The part of the file name, without extension, before the first "_" (the whole name without one);
// a null string for a null path.
QString getBaseIdFromFileName(const QString& path);
// The path a movie gets under a new customer ID, in the same folder: the new ID, "_", the rest of
// the old name after its first "_" (the whole old name when it has none) and the old extension.
// "" when the ID cannot be part of a file name (empty, a path separator, "." or "..").
QString renamedMoviePath(const QString& moviePath, const QString& newId);
// Moves the movie to its new name; never replaces an existing file. The new path, or "" (logged).
QString renameMovie(const QString& moviePath, const QString& newId);
} // namespace MovieNames
