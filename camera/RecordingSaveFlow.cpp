/*
 * Takes each finished recording either straight to placement, when auto-save without prompting is
 * on, or through a queue that shows the save sheet for one take at a time. takeBegan stores each
 * take's binding by scratch path, and recordingFinished moves it from that hash into m_toSave.
 * When the sheet ends, closeSheet and then didEndSheet pop the front take and reopen the sheet
 * while takes remain. The rename string and error message shared with the sheet travel through
 * Defaults keys, which doClear empties before each showing. saveMovieToServer builds a
 * PlacementRequest and alerts on failure; on success it makes the thumbnail and, for point-of-sale
 * takes, posts a notification from the main thread.
 */
#include "camera/RecordingSaveFlow.h"

#include "camera/CameraPrefKeys.h"
#include "camera/CustomerIds.h"
#include "platform/AlertPresenter.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "platform/SheetController.h"
#include "platform/SheetEndCodes.h"
#include "platform/Workspace.h"
#include "storage/FolderPaths.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace {
const QColor kGreen(0, 160, 0);
}

RecordingSaveFlow::RecordingSaveFlow(const Services& services, ThumbnailMaker thumbnails, Station station)
    : m_services(services), m_thumbnails(std::move(thumbnails)), m_station(std::move(station)) {}

RecordingSaveFlow::~RecordingSaveFlow() = default;

void RecordingSaveFlow::loadSaveSheet() {
    mSaveAsPanel = std::make_unique<SheetController>("SaveAsPanel", m_services);
}

// QHash::insert replaces an earlier binding that has the same scratch path, so the latest capture
// start wins.
void RecordingSaveFlow::takeBegan(const RecordingBinding& recording) {
    m_recordings.insert(recording.scratchPath, recording);
}

// A take counts here until recordingFinished removes it from m_recordings and, if it was queued,
// didEndSheet pops it from m_toSave.
bool RecordingSaveFlow::anyUnplacedTake(const std::function<bool(const RecordingBinding&)>& matches) const {
    return std::any_of(m_recordings.cbegin(), m_recordings.cend(), matches) ||
           std::any_of(m_toSave.cbegin(), m_toSave.cend(), matches);
}

void RecordingSaveFlow::recordingFinished(const QString& path, const QString& error,
                                          const RecordingBinding& current) {
    KIVO_ENTRY();
    if (!error.isEmpty())
        kivoLog(QStringLiteral("The recording %1 finished with: %2").arg(path, error));
    // value(path, current) falls back to the caller's current binding when no takeBegan was seen
    // for this path. The removal keeps finished takes from piling up in the hash.
    const RecordingBinding recording = m_recordings.value(path, current);
    m_recordings.remove(path);
    // Auto-save places the take at once without touching the queue, so takes already waiting for
    // the sheet go on waiting.
    if (m_services.defaults->boolForKey(sPrefAutoSaveWithoutPrompting)) {
        saveMovieToServer(recording);
        m_station.statusLine(m_station.readyText(), kGreen);
        m_station.stateLine("OFF - NOT Recording...", QColor(Qt::red));
        return;
    }
    // Only the take that makes the queue one long opens the sheet. For example, three takes
    // finishing under one open sheet reach sizes 1, 2 and 3, and only the first calls doAction2;
    // the rest wait for didEndSheet.
    m_toSave.push_back(recording);
    if (m_toSave.size() == 1)
        doAction2();
}

// Empties the fields shared with the sheet, so a previous take's name or "Invalid Name..." is not
// shown for the next one.
void RecordingSaveFlow::doClear() {
    m_services.defaults->setString("", sPrefRenameStringKey);
    m_services.defaults->setString("", cPrefErrorMessage);
}

void RecordingSaveFlow::doAction2() {
    doClear();
    mSaveAsPanel->beginSheet(m_station.window(), [this](int tag) { closeSheet(tag); });
}

// Cancel skips naming altogether. With custom names on, an unusable name leaves the rename key
// empty, sets the error text, beeps and returns before didEndSheet, so the sheet and queue stay as
// they are until a valid name or Cancel.
void RecordingSaveFlow::closeSheet(int tag) {
    KIVO_ENTRY();
    if (tag != kSheetCancelTag && !m_toSave.empty()) {
        RecordingBinding& recording = m_toSave.front();
        if (m_services.defaults->boolForKey(sPrefSaveMovieWithCustomName)) {
            const QString name = m_services.defaults->stringForKey(sPrefRenameStringKey).trimmed();
            // For example, "  Smith  " is trimmed to "Smith" and kept. A name that fails the
            // file-name check becomes "" and keeps the sheet open.
            mTempRenameString = CustomerIds::isSafeFileNameComponent(name) ? name : QString();
            m_services.defaults->setString(mTempRenameString, sPrefRenameStringKey);
            if (mTempRenameString.isEmpty()) {
                m_services.defaults->setString("Invalid Name...", cPrefErrorMessage);
                m_services.alerts->beep();
                return; // the sheet stays
            }
            renameBeforeSaving(recording);
        } else {
            // Without custom names, the scratch file's own name becomes the rename string that
            // saveMovieToServer passes to placement; it is "" when the file is gone.
            m_services.defaults->setString(QFileInfo::exists(recording.scratchPath)
                                               ? QFileInfo(recording.scratchPath).fileName()
                                               : QString(),
                                           sPrefRenameStringKey);
        }
    }
    m_station.statusLine(m_station.readyText(), kGreen);
    didEndSheet(tag == kSheetCancelTag ? kSheetCancelled : kSheetDone);
}

void RecordingSaveFlow::renameBeforeSaving(RecordingBinding& recording) {
    // The scratch file takes the typed name in front, so that it is found again in the working folder.
    const QFileInfo scratch(recording.scratchPath);
    // Example: scratch /work/take7.mov with the name "Smith.mov" gives /work/Smith_take7.mov,
    // because completeBaseName drops only the last suffix.
    const QString renamed =
        QStringLiteral("%1/%2_%3")
            .arg(scratch.absolutePath(), QFileInfo(mTempRenameString).completeBaseName(), scratch.fileName());
    // On failure the binding keeps its old path, and the station is still told, with that
    // unchanged path.
    if (QFile::rename(recording.scratchPath, renamed))
        recording.scratchPath = renamed;
    else
        kivoLog(QStringLiteral("Could not rename %1 to %2").arg(recording.scratchPath, renamed));
    m_station.recordingRenamed(recording.scratchPath);
}

void RecordingSaveFlow::didEndSheet(int returnCode) {
    KIVO_ENTRY();
    // The sheet is ended before the queue check, so it closes even when nothing is waiting.
    mSaveAsPanel->endSheet();
    if (m_toSave.empty())
        return;
    // The take is copied before pop_front, because a reference to the front would dangle after the
    // pop.
    const RecordingBinding recording = m_toSave.front();
    m_toSave.pop_front();
    if (returnCode == kSheetDone) {
        // The workspace may be absent. The player opens the scratch file, not the placed copy.
        if (m_services.defaults->boolForKey(sPrefOpenQTPlayerAfterSavedMovie) && m_services.workspace)
            m_services.workspace->openFile(recording.scratchPath);
        saveMovieToServer(recording);
        m_station.statusLine("Ready Again...", kGreen);
    }
    // A cancelled recording stays in the working folder (cleaned away after a day).
    if (!m_toSave.empty())
        doAction2();
}

bool RecordingSaveFlow::saveMovieToServer(const RecordingBinding& recording) {
    KIVO_ENTRY();
    PlacementRequest request;
    request.recording = recording;
    // These settings are read at save time, not when the take started; only the binding is fixed
    // at capture start.
    request.autoSave = m_services.defaults->boolForKey(sPrefAutoSaveWithoutPrompting);
    request.renameString = m_services.defaults->stringForKey(sPrefRenameStringKey);
    request.masterOriginalsFolder = getDailyFolderPathForMasterOriginalVideos(*m_services.defaults);
    QString destination, reason;
    // The alert title uses whatever name place left in destination, which can be empty.
    if (!RecordingPlacement::place(*m_services.defaults, request, &destination, &reason)) {
        // The note about the kept recording is added only when the scratch file still exists.
        const QString kept =
            QFileInfo::exists(recording.scratchPath)
                ? QStringLiteral("\n\nThe recording is kept as %1").arg(recording.scratchPath)
                : QString();
        m_services.alerts->presentAlert(
            {QStringLiteral("The movie [%1] could not be saved").arg(QFileInfo(destination).fileName()),
             reason + kept, "OK", "", "", Alert::Style::Critical},
            m_station.window());
        return false;
    }
    kivoLog(QStringLiteral("Saved the recording %1 as %2").arg(recording.scratchPath, destination));
    // Point-of-sale takes get a thumbnail made from the placed movie; other takes get one from the
    // scratch file with no item. The returned image path is not used here.
    if (m_thumbnails) {
        if (recording.interfaceWithKivo)
            m_thumbnails(destination, destination);
        else
            m_thumbnails(recording.scratchPath, QString());
    }
    // The notification is posted whether or not a thumbnail maker was given.
    if (recording.interfaceWithKivo)
        MainThread::runOnMain([distributed = m_services.distributed] {
            distributed->post(kKivoXNotification, "",
                              {{kKeySenderApp, kThisSenderApp}, {kKeyAction, "statusMovieThumbnailCreated"}});
        });
    return true;
}
