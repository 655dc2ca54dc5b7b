#pragma once
// Where a finished recording goes, and putting it there without ever leaving half a movie under a
// customer's name: the copy is written beside its destination under a temporary name and then
// renamed into place. The scratch recording stays where it is.
#include <QString>
#include <functional>

// What a recording belongs to, fixed when its capture starts: a customer announced later names the
// next recording, never this one.
struct RecordingBinding {
    QString scratchPath;
    QString customerID;      // "" when none
    QString dailyFolderPath; // the customer's folder; "" when none was given
    bool interfaceWithKivo = false;
};

struct PlacementRequest {
    RecordingBinding recording;
    bool autoSave = false;
    QString renameString;          // the save sheet's name ("" for none)
    QString masterOriginalsFolder; // today's master-originals folder
};

namespace RecordingPlacement {
// The final path of the recording.
QString destinationPath(const PlacementRequest& request);
// Copies the recording to its destination; false (logged) when the source is missing or the copy fails.
bool place(const PlacementRequest& request, QString* destination);
} // namespace RecordingPlacement
