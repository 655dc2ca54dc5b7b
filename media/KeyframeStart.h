#pragma once
// Whether a movie's picture can be copied from its first packet on. A cut made without re-encoding
// that starts between keyframes keeps the pictures from the keyframe before its start and hides
// them behind an edit list; a container without edit lists (an MPEG transport stream) can only
// drop or show them.
#include <QString>

// False when the first picture shown needs hidden pictures before it; true for a movie without
// picture. A file that cannot be read counts as starting on a keyframe (its reader reports it).
bool pictureStartsOnKeyframe(const QString& path);
