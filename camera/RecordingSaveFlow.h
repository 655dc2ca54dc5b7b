#pragma once
// What becomes of a recording once its file is complete: placed at once (auto-save without
// prompting), or after the save sheet has named it; then its thumbnail and, with the point-of-sale
// link, "statusMovieThumbnailCreated". Keeps the takes that are recording or waiting for the sheet,
// so that the overwrite check sees movies not placed yet.
#include "camera/RecordingPlacement.h"
#include "platform/Services.h"

#include <QColor>
#include <QHash>
#include <deque>
#include <functional>
#include <memory>

class QWidget;
class SheetController;

class RecordingSaveFlow {
public:
    // Makes the thumbnail of a movie: (movie, the item it lies beside or "") -> the image's path.
    using ThumbnailMaker = std::function<QString(const QString& movie, const QString& destItem)>;
    // What the flow shows at its station.
    struct Station {
        std::function<QWidget*()> window;                              // sheets and alerts attach here
        std::function<void(const QString&, const QColor&)> statusLine; // the main window's
        std::function<void(const QString&, const QColor&)> stateLine;  // the status window's
        std::function<QString()> readyText;
        std::function<void(const QString&)> recordingRenamed; // the last recording's new path
    };

    RecordingSaveFlow(const Services& services, ThumbnailMaker thumbnails, Station station);
    ~RecordingSaveFlow();

    // The save sheet, made once the station's window is there.
    void loadSaveSheet();
    SheetController* saveSheet() const { return mSaveAsPanel.get(); }

    // A take's capture started into its scratch file, bound to its customer.
    void takeBegan(const RecordingBinding& recording);
    // True when a take recording or waiting for the sheet matches.
    bool anyUnplacedTake(const std::function<bool(const RecordingBinding&)>& matches) const;

    // A file is complete; unbound (no capture start seen) it belongs to `current`.
    void recordingFinished(const QString& path, const QString& error, const RecordingBinding& current);
    void doAction2();
    void doClear();
    void closeSheet(int tag);
    void didEndSheet(int returnCode);
    bool saveMovieToServer(const RecordingBinding& recording);

private:
    void renameBeforeSaving(RecordingBinding& recording);

    Services m_services;
    ThumbnailMaker m_thumbnails;
    Station m_station;
    QString mTempRenameString;
    std::unique_ptr<SheetController> mSaveAsPanel;
    // Recordings by scratch path, fixed when their capture started, until their file is finished.
    QHash<QString, RecordingBinding> m_recordings;
    // Finished recordings waiting for the save sheet, the first one being asked about.
    std::deque<RecordingBinding> m_toSave;
};
