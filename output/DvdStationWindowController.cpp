/*
 * Drives the output station's window. On load it reads four required preferences, empties the
 * scratch folder, checks the lead-in and lead-out clips, validates the folders and watches today's
 * to-be-burned folder. Each change starts a recount on up to four threads, and its result reaches
 * the main thread as the status. The burn button quits the burner, takes the oldest movie into the
 * scratch folder, previews it and runs the burn script with the title and burn list.
 * _mStartedProcess keeps a taken movie for the next press when burning fails. The flash-drive
 * button posts a taken movie's path to the flash writer.
 */
#include "output/DvdStationWindowController.h"

#include "output/BurnQueue.h"
#include "output/DiscHandOver.h"
#include "output/FolderWatcher.h"
#include "output/Speaker.h"
#include "platform/AlertPresenter.h"
#include "platform/AppServices.h"
#include "platform/Defaults.h"
#include "platform/DefaultsBindings.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "platform/TextFieldUpdate.h"
#include "storage/FolderChooser.h"
#include "storage/FolderPaths.h"
#include "storage/ScriptRunner.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>

namespace {
constexpr const char* kBurnScript = "burnToast.scpt";
constexpr const char* kQuitScript = "quitToast.scpt";
constexpr const char* kNoMoreNewMovies = "There's NO More New Movies...";
constexpr int kFoldersTab = 2;
} // namespace

// Posts the flash-writer hand-over for the movies from the main thread, waiting until it is posted.
static void mySendFlashWriterAppNotificationWithFilePath(DistributedNotificationCenter& center,
                                                         const QStringList& paths) {
    QVariantMap userInfo;
    userInfo.insert(kKeySenderApp, kThisSenderApp);
    userInfo.insert("destSubFolder", "/");
    userInfo.insert("sourceItem", QVariant(paths));
    // Capturing center and userInfo by reference relies on runOnMain returning only after the
    // post, as the function's comment says.
    MainThread::runOnMain([&] { center.post(kKivoFlashDriveNotification, "test", userInfo, true); }, true);
}

DvdStationWindowController::DvdStationWindowController(const Services& services, QObject* parent, Speak speak,
                                                       AVMovieViewController::PlayerFactory players)
    : WindowController("DvdStationWindow", services, parent), mPlayers(std::move(players)),
      mSpeak(std::move(speak)) {
    // Recounts run independently, so the status shows whichever one finishes last.
    mRecounts.setMaxThreadCount(4);
    // Without an injected speak function, a Speaker owned by this object speaks the text.
    if (!mSpeak) {
        mSpeaker = new Speaker(this);
        mSpeak = [this](const QString& text) { mSpeaker->say(text); };
    }
    registerStationActions();
}

DvdStationWindowController::~DvdStationWindowController() {
    // Nothing may call back into a half-destroyed station: no more events, then no more recounts.
    m_services.center->removeObserver(this);
    mWatcher.reset();
    mRecounts.waitForDone();
}

void DvdStationWindowController::registerStationActions() {
    m_stationActions.add("doFindNextMovieAndBurn", [this] { doFindNextMovieAndBurn(); });
    m_stationActions.add("doFindNextMovieAndBurnUSBFlashDrive",
                         [this] { doFindNextMovieAndBurnUSBFlashDrive(); });
    m_stationActions.add("doClickOnBurnToast", [this] { doClickOnBurnToast(); });
    m_stationActions.add("doClickOnQuitToast", [this] { doClickOnQuitToast(); });
    m_stationActions.add("doRevealItem1", [this] { doRevealItem1(); });
    m_stationActions.add("doRevealItem2", [this] { doRevealItem2(); });
    m_stationActions.add("launchFlashWriter", [this] { launchFlashWriter(); });
    // The snapshot is built under mWatcherLock, the lock handleNotification_WatcherStarted holds
    // while it writes the watcher path.
    m_stationActions.setStateProvider([this] {
        QMutexLocker lock(&mWatcherLock);
        return QJsonObject{
            {"queue", mQueueCount},
            {"status", mStatusText},
            {"pending", _mStartedProcess},
            {"currentMovie", _mCurrentMoviePath},
            {"currentTitle", _mCurrentMovieTitle},
            {"preview", mAVMovieViewController ? mAVMovieViewController->playerState() : "none"},
            {"watcher", QJsonObject{{"installed", _mInstalledWatcher.load()},
                                    {"path", _mInstalledWatcherPath},
                                    {"polling", mWatcher && mWatcher->isPolling()}}}};
    });
}

void DvdStationWindowController::beep() {
    // Off the main thread the beep is posted there, and the QPointer drops it if the station is
    // gone by then.
    if (MainThread::isMain()) {
        m_services.alerts->beep();
        return;
    }
    QPointer<DvdStationWindowController> self(this);
    MainThread::runOnMain([self] {
        if (self)
            self->m_services.alerts->beep();
    });
}

// ---- Set-up ----

void DvdStationWindowController::windowDidLoad() {
    KIVO_ENTRY();
    QWidget* w = window();
    _myNSTabView = outlet<QTabWidget>("_myNSTabView");
    _myNSTextField = outlet<QLabel>("_myNSTextField");
    _myNSTextFieldStatus = outlet<QLabel>("_myNSTextFieldStatus");
    _myQTMovieView = outlet<QWidget>("_myQTMovieView");
    const std::pair<const char*, void (DvdStationWindowController::*)()> buttons[] = {
        {"ibBurnButton", &DvdStationWindowController::doFindNextMovieAndBurn},
        {"ibFlashDriveButton", &DvdStationWindowController::doFindNextMovieAndBurnUSBFlashDrive},
        {"ibBurnToastButton", &DvdStationWindowController::doClickOnBurnToast},
        {"ibQuitToastButton", &DvdStationWindowController::doClickOnQuitToast},
        {"ibRevealToBeBurnedButton", &DvdStationWindowController::doRevealItem1},
        {"ibRevealFinishedButton", &DvdStationWindowController::doRevealItem2},
        {"ibChangeToBeBurnedButton", &DvdStationWindowController::ibClickedOnChangeToBeBurnFolder},
        {"ibChangeFinishedButton", &DvdStationWindowController::ibClickedOnChangeFinishedDvdFolder},
        {"ibLaunchFlashWriterButton", &DvdStationWindowController::launchFlashWriter}};
    // Buttons the layout lacks are skipped.
    for (const auto& [name, action] : buttons)
        if (auto* button = outlet<QPushButton>(name))
            connect(button, &QPushButton::clicked, this, action);
    DefaultsBindings::bindControls(*m_services.defaults, w);

    // 1.2 - 1.4: the process-wide values, the scratch folder emptied, the stock clips checked.
    const bool haveValues = readProcessWideValues();
    if (haveValues && QFileInfo(mLocalWorkingFolder).isDir() &&
        !QDir(mLocalWorkingFolder).removeRecursively())
        kivoLog(QStringLiteral("Removing the scratch folder %1 failed").arg(mLocalWorkingFolder));
    if (haveValues)
        checkStockClips();

    // 1.5 - 1.6
    showTabForError(validateAllFolders());
    // The job state is reset before the watcher is installed, because the WatcherStarted handler
    // fills in the path only while it is empty.
    _mStartedProcess = false;
    _mInstalledWatcher = false;
    {
        QMutexLocker lock(&mWatcherLock);
        _mInstalledWatcherPath.clear();
    }
    _mCurrentMoviePath.clear();
    _mCurrentMoviesToBurnList.clear();

    // 1.7 - 1.8
    m_services.center->addObserver(
        this, kWatcherStarted, [this](const Notification& note) { handleNotification_WatcherStarted(note); });
    setupWatcher();
    // The first count is shown without speech.
    startRecount(false);
    w->show();
    w->raise();
}

bool DvdStationWindowController::readProcessWideValues() {
    const std::pair<const char*, QString*> values[] = {{sPrefMasterDvdFolderFolder, &mMasterDvdFolder},
                                                       {sPrefLocalWorkingFolder, &mLocalWorkingFolder},
                                                       {sPrefBeginningChapterName, &mBeginningChapterName},
                                                       {sPrefEndingChapterName, &mEndingChapterName}};
    // Missing keys stay in mMissingPreferences, and getNextMovieToBurn refuses to take a movie
    // while any remain.
    QStringList& missing = mMissingPreferences;
    missing.clear();
    for (const auto& [key, value] : values) {
        *value = m_services.defaults->stringForKey(key).trimmed();
        if (value->isEmpty())
            missing << key;
    }
    // The tilde is expanded after the emptiness test, so a value of "~" alone does not count as
    // missing.
    mMasterDvdFolder = expandTildeInPath(mMasterDvdFolder);
    mLocalWorkingFolder = expandTildeInPath(mLocalWorkingFolder);
    if (missing.isEmpty())
        return true;
    // Running on without them would burn discs without clips or copy into the wrong folder.
    kivoLog(QStringLiteral("Missing preferences for the output station: %1").arg(missing.join(", ")));
    m_services.alerts->runModal(
        {QStringLiteral("Missing Preference: %1").arg(missing.join(", ")),
         QStringLiteral("The output station needs a value for %1. Set it in the preferences "
                        "(kivo-defaults write KEY -string VALUE) and start the station again.")
             .arg(missing.join(", ")),
         "OK", "", ""});
    return false;
}

void DvdStationWindowController::checkStockClips() {
    createDirectoryIfMissing(*m_services.defaults, mMasterDvdFolder);
    const QStringList entries =
        QDir(mMasterDvdFolder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QString informative;
    QString message;
    // An empty or missing folder gives one alert naming both clips. Otherwise the alert names only
    // the absent clip: with the lead-in present and the lead-out absent it reads "Missing Movie: "
    // and mEndingChapterName.
    if (entries.isEmpty()) {
        message = QStringLiteral("Folder [%1] Empty or Missing...").arg(mMasterDvdFolder);
        informative =
            QStringLiteral("Make sure this folder is created and does contain the movies: %1 and %2...")
                .arg(mBeginningChapterName, mEndingChapterName);
    } else {
        const bool leadIn = QFileInfo::exists(mMasterDvdFolder + "/" + mBeginningChapterName);
        const bool leadOut = QFileInfo::exists(mMasterDvdFolder + "/" + mEndingChapterName);
        if (leadIn && leadOut)
            return;
        message = QStringLiteral("Missing Required Items in Folder:\r[%1]...").arg(mMasterDvdFolder);
        informative = !leadIn && !leadOut ? QStringLiteral("Missing Required Movies: %1 and %2")
                                                .arg(mBeginningChapterName, mEndingChapterName)
                                          : QStringLiteral("Missing Movie: %1")
                                                .arg(leadIn ? mEndingChapterName : mBeginningChapterName);
    }
    if (QWidget* w = window())
        w->activateWindow();
    m_services.alerts->runModal({message, informative, "OK", "", ""});
}

bool DvdStationWindowController::validateAllFolders(bool fromAction) {
    // Empty paths, from missing preferences, are not created.
    if (!mLocalWorkingFolder.isEmpty())
        createDirectoryIfMissing(*m_services.defaults, mLocalWorkingFolder);
    if (!mMasterDvdFolder.isEmpty())
        createDirectoryIfMissing(*m_services.defaults, mMasterDvdFolder);
    const QList<QVariantMap> roots{folderChoiceParameters(sPrefToBeBurnedFolder),
                                   folderChoiceParameters(sPrefFinishedDvdFolder)};
    // At load the roots go through validateFolderRoots with the alert presenter; from a button
    // each root is checked and one alert covers them all.
    if (!fromAction && !validateFolderRoots(*m_services.defaults, roots, *m_services.alerts))
        return false;
    if (fromAction) {
        bool valid = true;
        for (const QVariantMap& root : roots)
            valid = validateFolderPrefWithParam(*m_services.defaults, root) && valid;
        if (!valid) {
            m_services.alerts->presentAlert({kInvalidFoldersTitle, kInvalidFoldersText, "OK", "", ""},
                                            window());
            return false;
        }
    }
    // Today's folders are created only once the roots pass.
    createDirectoryIfMissing(*m_services.defaults,
                             getDailyFolderPathForToBeBurnedFolder(*m_services.defaults));
    createDirectoryIfMissing(*m_services.defaults, getDailyFolderPathForFinishedDvds(*m_services.defaults));
    return true;
}

bool DvdStationWindowController::showTabForError(bool valid) {
    if (_myNSTabView)
        _myNSTabView->setCurrentIndex(valid ? 0 : kFoldersTab);
    // Always answers true, whatever valid was.
    return true;
}

// ---- The watcher and the recounts ----

void DvdStationWindowController::setupWatcher() {
    KIVO_ENTRY();
    const QString path = getDailyFolderPathForToBeBurnedFolder(*m_services.defaults);
    // An empty path means the to-be-burned folder preference is unset.
    if (path.isEmpty()) {
        beep();
        kivoLog(kivoEntryText(__PRETTY_FUNCTION__) + "NEED to set preference for sPrefToBeBurnedFolder...");
        return;
    }
    if (!QFileInfo(path).isDir()) {
        kivoLog(kivoEntryText(__PRETTY_FUNCTION__) +
                " FAILED to install the watcher - folder does NOT exists?");
        return;
    }
    // The change observer stays registered even when the watcher fails to start, and every change
    // triggers a spoken recount.
    m_services.center->addObserver(this, kWatcherItemChanged,
                                   [this](const Notification&) { startRecount(true); });
    mWatcher = std::make_unique<FolderWatcher>(*m_services.center);
    if (!mWatcher->start(path))
        kivoLog(kivoEntryText(__PRETTY_FUNCTION__) +
                " FAILED to install the watcher - folder does NOT exists?");
}

void DvdStationWindowController::handleNotification_WatcherStarted(const Notification& note) {
    // _mInstalledWatcher is atomic and set outside the lock; only the first notification's path is
    // kept.
    _mInstalledWatcher = true;
    QMutexLocker lock(&mWatcherLock);
    if (_mInstalledWatcherPath.isEmpty())
        _mInstalledWatcherPath = note.userInfo.value("path").toString();
}

void DvdStationWindowController::startRecount(bool doSpeak) {
    // this is captured raw; the destructor's waitForDone keeps a recount from outliving the
    // station.
    mRecounts.start([this, doSpeak] { handleWatcherItemChangedFunctionInThread(doSpeak); });
}

void DvdStationWindowController::handleWatcherItemChangedFunctionInThread(bool doSpeak) {
    const int total = getTotalInNewMoviesFolder();
    if (total >= 0)
        beep();
    const QString text = total < 0 ? QStringLiteral("< ??? >") : QString::number(total);
    QPointer<DvdStationWindowController> self(this);
    // Interface fields are written on the main thread, and the QPointer drops the update if the
    // station is gone.
    MainThread::runOnMain([self, total, text, doSpeak] {
        if (!self)
            return;
        self->mQueueCount = total;
        self->showStatus(text);
        if (doSpeak)
            self->mSpeak("Movie Folder Changed");
    });
}

int DvdStationWindowController::getTotalInNewMoviesFolder() {
    const BurnQueue::Count count =
        BurnQueue::count(getDailyFolderPathForToBeBurnedFolder(*m_services.defaults));
    // An empty folder beeps and logs here, and the caller beeps once more for the count of zero.
    if (count.empty) {
        beep();
        kivoLog(kNoMoreNewMovies);
    }
    return count.count;
}

void DvdStationWindowController::showStatus(const QString& text) {
    mStatusText = text;
    if (_myNSTextFieldStatus)
        KivoTextField::ibUpdateNSTextFieldWithString(_myNSTextFieldStatus, text, false, false);
}

// ---- Taking a movie ----

bool DvdStationWindowController::getNextMovieToBurn() {
    KIVO_ENTRY();
    if (!mMissingPreferences.isEmpty()) {
        // Without the scratch folder and the clips a movie taken now could not be handed over.
        beep();
        m_services.alerts->presentAlert(
            {QStringLiteral("Missing Preference: %1").arg(mMissingPreferences.join(", ")),
             "Set it and start the station again.", "OK", "", ""},
            window());
        return false;
    }
    // The copy lands in the scratch folder and the queued file moves to today's finished folder,
    // so from here the movie has left the queue even if a later step fails.
    const BurnQueue::Taken taken =
        BurnQueue::takeOldest(getDailyFolderPathForToBeBurnedFolder(*m_services.defaults),
                              mLocalWorkingFolder, getDailyFolderPathForFinishedDvds(*m_services.defaults));
    switch (taken.outcome) {
    // A missing queue folder returns without a word.
    case BurnQueue::Take::NoFolder:
        return false;
    case BurnQueue::Take::Empty:
        beep();
        kivoLog(kNoMoreNewMovies);
        m_services.alerts->presentAlert(
            {"Alert", "NO New Movie To Process, Yet...\rPlease Try Again Later...", "OK", "", ""}, window());
        return false;
    case BurnQueue::Take::NoCandidate:
        beep();
        m_services.alerts->presentAlert({"Alert", kNoMoreNewMovies, "OK", "", ""}, window());
        return false;
    case BurnQueue::Take::Taken:
        break;
    }
    // The scratch copy, not the moved original, is previewed and later burned.
    setupMovie(taken.scratchCopy);
    if (_myNSTextField)
        KivoTextField::ibUpdateNSTextFieldWithString(_myNSTextField, taken.scratchCopy, false, false);
    _mCurrentMoviePath = taken.scratchCopy;
    return true;
}

void DvdStationWindowController::setupMovie(const QString& path) {
    // A blank path leaves the current preview as it is.
    if (path.trimmed().isEmpty())
        return;
    // close keeps the controller, so createAVMovieViewController returns at once and the same
    // controller loads the new file.
    if (mAVMovieViewController)
        mAVMovieViewController->close();
    createAVMovieViewController();
    if (!QFileInfo(path).isFile()) {
        kivoLog(QStringLiteral("movie file path does NOT exist = %1").arg(path));
        // A file that has vanished clears the preview without setup.
        mAVMovieViewController->setFileURL({});
        return;
    }
    mAVMovieViewController->setFileURL(QUrl::fromLocalFile(path));
    mAVMovieViewController->setup();
}

void DvdStationWindowController::createAVMovieViewController() {
    if (mAVMovieViewController)
        return;
    // The injected player factory is used when one was given.
    mAVMovieViewController = mPlayers ? std::make_unique<AVMovieViewController>(m_services, mPlayers)
                                      : std::make_unique<AVMovieViewController>(m_services);
    // The player's view takes the place (and so the frame) of the movie view of the layout.
    QWidget* view = mAVMovieViewController->view();
    QWidget* area = _myQTMovieView ? _myQTMovieView->parentWidget() : nullptr;
    if (!view || !area)
        return;
    view->setMinimumSize(_myQTMovieView->minimumSize());
    // When the layout cannot swap the widgets, the view is placed by hand at the old view's
    // geometry.
    if (!area->layout() || !area->layout()->replaceWidget(_myQTMovieView, view)) {
        view->setParent(area);
        view->setGeometry(_myQTMovieView->geometry());
    }
    _myQTMovieView->hide();
    view->show();
}

// ---- Disc ----

std::optional<QStringList> DvdStationWindowController::prepareFolderForBurn() {
    // An unset format falls back to kDefaultDvdTitleFormat.
    QString format = m_services.defaults->stringForKey(sPrefDvdTitleStringFormat);
    if (format.isEmpty())
        format = kDefaultDvdTitleFormat;
    _mCurrentMovieTitle = DiscHandOver::discTitle(_mCurrentMoviePath, format);
    return DiscHandOver::burnList(mMasterDvdFolder, mBeginningChapterName, _mCurrentMoviePath,
                                  mEndingChapterName);
}

bool DvdStationWindowController::tellToastToBurn() {
    KIVO_ENTRY();
    // The script gets the title first, then each path of the burn list.
    return DiscHandOver::runBurnScript(
        kBurnScript, QStringList{_mCurrentMovieTitle} + _mCurrentMoviesToBurnList, [this] { beep(); });
}

bool DvdStationWindowController::tellToastToQuit() {
    KIVO_ENTRY();
    return DiscHandOver::runBurnScript(kQuitScript, {}, [this] { beep(); });
}

void DvdStationWindowController::doFindNextMovieAndBurn() {
    KIVO_ENTRY();
    // From a button, invalid folders show an alert and then the folders tab.
    if (!validateAllFolders(true)) {
        showTabForError(false);
        return;
    }
    // After a press whose burn failed, no new movie is taken. The burner is told to quit only
    // before taking one, and a failed quit stops the press there.
    if (!_mStartedProcess) {
        if (!tellToastToQuit())
            return;
        _mStartedProcess = getNextMovieToBurn();
        if (!_mStartedProcess)
            return;
    }
    const std::optional<QStringList> list = prepareFolderForBurn();
    // A missing stock folder gives an empty list and no burn; _mStartedProcess then stays true, so
    // the next press retries the same movie.
    _mCurrentMoviesToBurnList = list.value_or(QStringList());
    // Only a successful burn lets the next press take a new movie.
    if (list && tellToastToBurn())
        _mStartedProcess = false;
}

void DvdStationWindowController::doClickOnBurnToast() {
    KIVO_ENTRY();
    // Burns with whatever title and list the last press built.
    tellToastToBurn();
}

void DvdStationWindowController::doClickOnQuitToast() {
    KIVO_ENTRY();
    tellToastToQuit();
}

// ---- Flash drive ----

void DvdStationWindowController::doFindNextMovieAndBurnUSBFlashDrive() {
    KIVO_ENTRY();
    // The flash-drive path skips folder validation and quitting the burner, and leaves
    // _mStartedProcess alone.
    if (!getNextMovieToBurn())
        return;
    kivoLog(QStringLiteral("Tell Kivo-FlashWriter to burn [%1]").arg(_mCurrentMoviePath));
    // The scratch copy's path is the one sent.
    mySendFlashWriterAppNotificationWithFilePath(*m_services.distributed, {_mCurrentMoviePath});
}

void DvdStationWindowController::launchFlashWriter() {
    KIVO_ENTRY();
    // Without an app service nothing happens.
    if (m_services.app)
        m_services.app->launchFlashWriter();
}

// ---- Folders ----

void DvdStationWindowController::doRevealItem1() {
    revealItemInFinder(getDailyFolderPathForToBeBurnedFolder(*m_services.defaults));
}

void DvdStationWindowController::doRevealItem2() {
    revealItemInFinder(getDailyFolderPathForFinishedDvds(*m_services.defaults));
}

void DvdStationWindowController::ibClickedOnChangeToBeBurnFolder() {
    // The watcher installed at load is not moved to a newly chosen folder here.
    doNSOpenPanelWithParameters(*m_services.defaults,
                                folderChooserParameters(sPrefToBeBurnedFolder, kChooseToBeBurnedMessageOutput,
                                                        outlet<QWidget>("ibChangeToBeBurnedButton")),
                                false);
}

void DvdStationWindowController::ibClickedOnChangeFinishedDvdFolder() {
    doNSOpenPanelWithParameters(*m_services.defaults,
                                folderChooserParameters(sPrefFinishedDvdFolder, kChooseFinishedDvdMessage,
                                                        outlet<QWidget>("ibChangeFinishedButton")),
                                false);
}
