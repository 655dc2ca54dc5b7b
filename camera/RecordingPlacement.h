#pragma once
// Where a finished recording goes, and putting it there without ever leaving half a movie under a
// customer's name or replacing a movie already there: the copy is written beside its destination
// under a temporary name and then given the first free name. The scratch recording stays where it is.
#include <QString>
#include <functional>

class Defaults;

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
// The folder a customer's movie goes to: the customer's own, else today's master originals.
QString customerFolder(const QString& dailyFolderPath, const QString& masterOriginalsFolder);
// The path the recording is meant to have; placement takes the next safe name when it is taken.
QString destinationPath(const PlacementRequest& request);
// Copies the recording into its folder under the first free name from destinationPath on, and says
// where in destination. Only the last folder of the path is created, and only when its parent
// exists (an unmounted share gets no local stand-in). False when nothing was placed; error then
// gets the reason. The store names the event folders, which are opened to every station.
bool place(const Defaults& defaults, const PlacementRequest& request, QString* destination,
           QString* error = nullptr);
} // namespace RecordingPlacement
