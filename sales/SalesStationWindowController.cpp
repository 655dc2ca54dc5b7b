/*
 * Drives the sales station window. It keeps one current movie, shows it in a replaceable playback
 * view, and lets the operator step through the day's original videos, find one by customer ID,
 * rename it, show it full screen through a player script, or buy it. The current path lives in
 * _myCurrentMovieToSell and is mirrored, mostly through makeCurrentMovie, into the
 * sPrefSalesQTMovie preference and the title label. Buttons reach the methods through named
 * station actions. The local and, when present, distributed centers feed in dropped files,
 * green-screen commands, progress updates and requests from other applications. Purchasing and
 * trim editing are handed to MoviePurchase.
 */
#include "sales/SalesStationWindowController.h"

#include "platform/AlertPresenter.h"
#include "platform/AppServices.h"
#include "platform/Defaults.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/FrameAutosave.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "platform/SheetController.h"
#include "sales/AVMoviePlayback.h"
#include "sales/MovieCatalogue.h"
#include "sales/MovieNames.h"
#include "sales/ScreenChoice.h"
#include "sales/SuiteRequest.h"
#include "sales/myCustomNSView.h"
#include "storage/FolderChooser.h"
#include "storage/FolderPaths.h"
#include "storage/ScriptRunner.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

namespace {
// Script names passed to launchScriptWithParameters under "scriptName".
const char* kLaunchPlayerScript = "launchQTPlayer.scpt";
const char* kQuitPlayerScript = "quitQTPlayer.scpt";
const char* kFullScreenScript = "playMovieInQTPlayer.scpt";
} // namespace

SalesStationWindowController::SalesStationWindowController(const Services& services, QObject* parent,
                                                           MoviePlaybackFactory playback)
    : SalesStationWindowController("SalesStationWindow", services, parent, std::move(playback)) {}

// Actions are registered in the constructor, before any window loads, so a subclass constructor
// can add to the same table. When no factory is passed, playback defaults to AVMoviePlayback.
SalesStationWindowController::SalesStationWindowController(const QString& layoutName,
                                                           const Services& services, QObject* parent,
                                                           MoviePlaybackFactory playback)
    : WindowController(layoutName, services, parent), m_playbackFactory(std::move(playback)),
      m_purchase(std::make_unique<MoviePurchase>(*this, services)) {
    if (!m_playbackFactory)
        m_playbackFactory = [](const Services& s) { return std::make_unique<AVMoviePlayback>(s); };
    registerStationActions();
}

// The quit script is sent only when the window has loaded, since windowDidLoad is the one place
// the launch script is sent from.
SalesStationWindowController::~SalesStationWindowController() {
    m_services.center->removeObserver(this);
    if (m_services.distributed)
        m_services.distributed->removeObserver(this);
    if (mAVMovieViewController)
        mAVMovieViewController->close();
    if (isWindowLoaded())
        launchScriptWithParameters(QVariantMap{{"scriptName", kQuitPlayerScript}});
}

// These names are what the layout's buttons give in their "action" property.
void SalesStationWindowController::registerStationActions() {
    StationActions& a = m_stationActions;
    a.add("doFindNextCustomer", [this] { doFindNextCustomer(); });
    a.add("doSearchId", [this] { doSearchId(); });
    a.add("closeSearchSheet", [this] { closeSearchSheet(kNoSender); });
    a.add("doRenameMovie", [this] { doRenameMovie(); });
    a.add("closeSheet", [this] { closeSheet(kNoSender); });
    a.add("doClear", [this] { doClear(); });
    a.add("doRevealOriginalVideosFolder", [this] { doRevealOriginalVideosFolder(); });
    a.add("ibClickedOnChangeOriginalVideosFolder", [this] { ibClickedOnChangeOriginalVideosFolder(); });
    a.add("ibClickedOnChangeToBeBurnFolder", [this] { ibClickedOnChangeToBeBurnFolder(); });
    a.add("ibClickedOnResetDateToDefault", [this] { ibClickedOnResetDateToDefault(); });
    a.add("bringToFront", [this] { bringToFront(); });
    a.add("bringToBack", [this] { bringToBack(); });
    a.add("doShowMovieFullScreen", [this] { doShowMovieFullScreen(); });
    a.add("loadQTPlayer", [this] { loadQTPlayer(); });
    a.add("doPurchaseMovie", [this] { doPurchaseMovie(); });
    // The player controls do nothing until showing a movie has created the playback controller.
    a.add("playPauseToggle", [this] {
        if (mAVMovieViewController)
            mAVMovieViewController->playPauseToggle();
    });
    a.add("fastForward", [this] {
        if (mAVMovieViewController)
            mAVMovieViewController->fastForward();
    });
    a.add("rewind", [this] {
        if (mAVMovieViewController)
            mAVMovieViewController->rewind();
    });
    // While a purchase has the trim editor up, the editor's actions are the station's.
    EditAVMovieWindowController::addStationActions(a, [this] { return m_purchase->editor(); });
    // Provides a JSON snapshot of the station: the current path, playerState, the playback rate (0
    // without a player), whether a search has started, and the editor's state, or null when no
    // purchase editor is open.
    a.setStateProvider([this] {
        const EditAVMovieWindowController* editor = m_purchase->editor();
        return QJsonObject{{"currentMovie", _myCurrentMovieToSell},
                           {"player", playerState()},
                           {"rate", mAVMovieViewController ? mAVMovieViewController->rate() : 0.0},
                           {"searching", m_search.queryStarted()},
                           {"editor", editor ? QJsonValue(editor->editorState()) : QJsonValue()}};
    });
}

QString SalesStationWindowController::playerState() const {
    // A hidden view, for example after a GSON command or hideAVMovieController, counts as no
    // player.
    if (!mAVMovieViewController || !mAVMovieViewController->view() ||
        mAVMovieViewController->view()->isHidden())
        return "none";
    return mAVMovieViewController->state();
}

bool SalesStationWindowController::isKioskMode() const {
    // The preference is read on every call, so a change applies to the next request.
    return m_services.defaults->boolForKey(sPrefRunSalesWindowInKioskMode);
}

// ---- Window set-up ----

void SalesStationWindowController::windowDidLoad() {
    KIVO_ENTRY();
    // The outlets are looked up first because the later steps and the handlers test them for null.
    _myNSTabView = outlet<QTabWidget>("_myNSTabView");
    _mQTMovieView = outlet<QWidget>("_mQTMovieView");
    ibMovieTitle = outlet<QLabel>("ibMovieTitle");
    // The kiosk covers its screens instead of keeping a place of its own.
    if (layoutName() == "SalesStationWindow")
        FrameAutosave::setFrameAutosaveName(window(), "SalesStationWindow", m_services.defaults);

    // The launch script is sent before the rest of the set-up; the destructor pairs it with the
    // quit script.
    launchScriptWithParameters(QVariantMap{{"scriptName", kLaunchPlayerScript}});
    _myCurrentMovieToSell.clear();
    observeNotifications();
    // With a root folder invalid, the second tab is shown instead of the first.
    const bool foldersValid = validateAllFolders();
    if (_myNSTabView)
        _myNSTabView->setCurrentIndex(foldersValid ? 0 : 1);
    // Empties the stored current movie to match the cleared field above.
    m_services.defaults->setString("", sPrefSalesQTMovie);
    mSearchIdPanel = std::make_unique<SheetController>("SearchIdPanel", m_services);
    mSaveAsPanel = std::make_unique<SheetController>("RenameMoviePanel", m_services);
    if (m_services.app)
        m_services.app->launchFlashWriter();
    fKivoArrayOfPhotos.clear();
    if (_myNSTabView)
        connect(_myNSTabView, &QTabWidget::currentChanged, this, [this] {
            // Switching to the page whose identifier is "2" takes focus away from whichever widget
            // held it.
            QWidget* page = _myNSTabView->currentWidget();
            if (page && page->property("identifier").toString() == "2" && window()->focusWidget())
                window()->focusWidget()->clearFocus();
        });
    m_dropView = new myCustomNSView(window(), *m_services.center);
    // Buttons are connected last, after the layout and the panels exist.
    connectButtons();
    showMovieTitle();
}

void SalesStationWindowController::observeNotifications() {
    NotificationCenter* center = m_services.center;
    center->addObserver(this, kChangeMovie,
                        [this](const Notification& n) { handleNotification_ChangeMovie(n); });
    center->addObserver(this, kUpdateProgressBar,
                        [this](const Notification& n) { handleNotification_UpdateProgress(n); });
    center->addObserver(this, kGreenScreenNotification,
                        [this](const Notification& n) { handleNotification_GreenScreen(n); });
    // Without a distributed center, requests from other applications are not received.
    if (m_services.distributed)
        m_services.distributed->addObserver(this, kKivoVideoAppNotification, [this](const Notification& n) {
            handleNotificationBurnMovieFromKivo(n);
        });
}

void SalesStationWindowController::connectButtons() {
    // Each button of the layout names the station action it runs in its "action" property.
    for (QPushButton* button : window()->findChildren<QPushButton*>()) {
        // A button whose action is, for example, "doClear" runs that station action on each click.
        // A name that matches no action is only logged, at click time.
        const QString action = button->property("action").toString();
        if (action.isEmpty())
            continue;
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (!m_stationActions.trigger(action))
                kivoLog(QStringLiteral("No station action %1").arg(action));
        });
    }
}

QString SalesStationWindowController::movieTitle() const {
    // Only the file name is shown, e.g. "abc.mov" for "/videos/abc.mov"; the kiosk overrides this.
    return _myCurrentMovieToSell.isEmpty() ? QStringLiteral("No movie selected")
                                           : QFileInfo(_myCurrentMovieToSell).fileName();
}

void SalesStationWindowController::showMovieTitle() {
    if (ibMovieTitle)
        ibMovieTitle->setText(movieTitle());
}

void SalesStationWindowController::presentAlert(const QString& message, const QString& informative) {
    Alert alert;
    alert.messageText = message;
    alert.informativeText = informative;
    // These alerts stay until they are dismissed; the kiosk's own alerts set a time-out.
    m_services.alerts->presentAlert(alert, window());
}

// ---- Folders ----

bool SalesStationWindowController::validateAllFolders() {
    KIVO_ENTRY();
    // Both roots are checked together, and today's subfolders are created only when both are
    // valid.
    const bool valid = validateFolderRoots(
        *m_services.defaults,
        {folderChoiceParameters(sPrefOriginalVideosFolder), folderChoiceParameters(sPrefToBeBurnedFolder)},
        *m_services.alerts);
    if (valid) {
        createDirectoryIfMissing(*m_services.defaults,
                                 getDailyFolderPathForMasterOriginalVideos(*m_services.defaults));
        createDirectoryIfMissing(*m_services.defaults,
                                 getDailyFolderPathForToBeBurnedFolder(*m_services.defaults));
    }
    return valid;
}

void SalesStationWindowController::ibClickedOnChangeOriginalVideosFolder() {
    doNSOpenPanelWithParameters(
        *m_services.defaults,
        folderChooserParameters(sPrefOriginalVideosFolder, kChooseOriginalVideosMessage, window()), true);
}

void SalesStationWindowController::ibClickedOnChangeToBeBurnFolder() {
    doNSOpenPanelWithParameters(
        *m_services.defaults,
        folderChooserParameters(sPrefToBeBurnedFolder, kChooseToBeBurnedMessageSales, window()), true);
}

void SalesStationWindowController::ibClickedOnResetDateToDefault() {
    setToFactoryDateFormatString(*m_services.defaults);
}

void SalesStationWindowController::doRevealOriginalVideosFolder() {
    revealItemInFinder(getDailyFolderPathForMasterOriginalVideos(*m_services.defaults));
}

// ---- The day's movies ----

bool SalesStationWindowController::getNextMovieToSell() {
    KIVO_ENTRY();
    // A missing folder fails silently. An empty folder and a folder with nothing new each beep and
    // show an explanation. Only Found changes the current movie.
    const NextMovie next =
        MovieCatalogue::oldestMovieInFolder(getDailyFolderPathForMasterOriginalVideos(*m_services.defaults));
    switch (next.outcome) {
    case NextMovie::Outcome::NoFolder:
        return false;
    case NextMovie::Outcome::EmptyFolder:
        m_services.alerts->beep();
        presentAlert("Alert", "NO New Movies to Show, Yet...\rPlease Try Again Later...");
        return false;
    case NextMovie::Outcome::NothingLeft:
        m_services.alerts->beep();
        presentAlert("Alert", "There's NO More New Movies to Show...");
        return false;
    case NextMovie::Outcome::Found:
        break;
    }
    makeCurrentMovie(next.path);
    return true;
}

void SalesStationWindowController::doFindNextCustomer() {
    KIVO_ENTRY();
    // Trimmed so that a whitespace-only path counts as no movie in moveCurrentMovie.
    _myCurrentMovieToSell = _myCurrentMovieToSell.trimmed();
    // In find-by-ID mode the current movie is neither moved nor replaced; the search panel opens
    // instead.
    if (m_services.defaults->boolForKey(sPrefFindNextCustomerById)) {
        doSearchId();
        return;
    }
    // The current movie is moved aside before the oldest movie in the day folder is picked.
    moveCurrentMovie();
    getNextMovieToSell();
}

void SalesStationWindowController::moveCurrentMovie() {
    KIVO_ENTRY();
    if (!_myCurrentMovieToSell.isEmpty()) {
        const QString dayFolder = getDailyFolderPathForMasterOriginalVideos(*m_services.defaults);
        // Without a day folder the file stays where it is, but the station still drops it as
        // current.
        if (!dayFolder.isEmpty())
            MovieCatalogue::moveAside(*m_services.defaults, _myCurrentMovieToSell, dayFolder);
    }
    _myCurrentMovieToSell.clear();
    m_services.defaults->setString("", sPrefSalesQTMovie);
    setQTMovie({});
    showMovieTitle();
}

void SalesStationWindowController::doNotPurchaseMovie() {
    KIVO_ENTRY();
    // Unlike moveCurrentMovie, this leaves the movie file in place and only drops the view and the
    // selection.
    hideAVMovieController();
    if (mAVMovieViewController)
        mAVMovieViewController->close();
    _myCurrentMovieToSell.clear();
    m_services.defaults->setString("", sPrefSalesQTMovie);
    showMovieTitle();
}

// The one method that updates the field, the player and the stored preference together, then the
// title.
void SalesStationWindowController::makeCurrentMovie(const QString& path) {
    _myCurrentMovieToSell = path;
    setQTMovie(path);
    m_services.defaults->setString(path, sPrefSalesQTMovie);
    showMovieTitle();
}

void SalesStationWindowController::doClear() {
    // Empties the typed ID or name and the stored error message, as done before the search panel
    // opens.
    m_services.defaults->setString("", sPrefRenameStringKey);
    m_services.defaults->setString("", cPrefErrorMessage);
}

// ---- Finding a movie by customer ID ----

void SalesStationWindowController::doSearchId() {
    KIVO_ENTRY();
    doClear();
    if (mSearchIdPanel)
        mSearchIdPanel->beginSheet(window(), [this](int tag) { closeSearchSheet(tag); });
}

void SalesStationWindowController::closeSearchSheet(int tag) {
    KIVO_ENTRY();
    // Cancel closes the panel. Any other tag leaves it open while the search runs, and an empty ID
    // starts nothing.
    if (tag == kCancelTag) {
        if (mSearchIdPanel)
            mSearchIdPanel->endSheet();
        return;
    }
    mTempRenameString = m_services.defaults->stringForKey(sPrefRenameStringKey).trimmed();
    if (!mTempRenameString.isEmpty())
        setupAndStartQuery({mTempRenameString});
}

void SalesStationWindowController::setupAndStartQuery(const QStringList& customerIds) {
    KIVO_ENTRY();
    m_search.start(customerIds, getDailyFolderPathForMasterOriginalVideos(*m_services.defaults), this);
}

void SalesStationWindowController::doneSearchOperation(const QVariantMap& request) {
    KIVO_ENTRY();
    m_search.finished();
    // A found movie is announced as a playvideofile request, and the search panel ends in the same
    // deferred step.
    const QString movie = CustomerSearch::chooseMovie(m_search.photoQuery().response());
    if (!movie.isEmpty()) {
        MainThread::after(0, this, [this, movie] {
            if (m_services.distributed)
                m_services.distributed->post(kKivoVideoAppNotification, {},
                                             {{"moviepath", movie}, {kKeyAction, "playvideofile"}});
            if (mSearchIdPanel)
                mSearchIdPanel->endSheet();
        });
        return;
    }
    const QStringList ids = request.value(keySearchKey).toStringList();
    const QString id = ids.isEmpty() ? QStringLiteral("????") : ids.first();
    m_services.defaults->setString(QStringLiteral("Unable To Find Movie with ID = [%1]").arg(id),
                                   cPrefErrorMessage);
    // Here the hook does nothing; the kiosk overrides it with an alert.
    handleNoVideoFoundInKiosk(id);
}

void SalesStationWindowController::handleNoVideoFoundInKiosk(const QString&) {}

// ---- Renaming ----

QString SalesStationWindowController::getBaseIdFromFileName(const QString& path) {
    return MovieNames::getBaseIdFromFileName(path);
}

void SalesStationWindowController::doRenameMovie() {
    KIVO_ENTRY();
    // Without a current movie there is nothing to rename, so this only beeps and logs.
    if (_myCurrentMovieToSell.isEmpty()) {
        m_services.alerts->beep();
        kivoLog("No current movie to rename");
        return;
    }
    // Clears the key so the name field starts empty.
    m_services.defaults->setString("", sPrefRenameStringKey);
    if (mSaveAsPanel)
        mSaveAsPanel->beginSheet(window(), [this](int tag) { closeSheet(tag); });
}

void SalesStationWindowController::closeSheet(int tag) {
    KIVO_ENTRY();
    // A rename needs a non-cancel tag, a current movie and a non-empty trimmed name. An empty
    // result from renameMovie leaves everything as it was.
    if (tag != kCancelTag && !_myCurrentMovieToSell.isEmpty()) {
        mTempRenameString = m_services.defaults->stringForKey(sPrefRenameStringKey).trimmed();
        if (!mTempRenameString.isEmpty()) {
            const QString renamed = MovieNames::renameMovie(_myCurrentMovieToSell, mTempRenameString);
            if (!renamed.isEmpty()) {
                // The field, the preference and the title follow the new path, but the player is
                // not reloaded.
                _myCurrentMovieToSell = renamed;
                m_services.defaults->setString(renamed, sPrefSalesQTMovie);
                showMovieTitle();
            }
        }
    }
    // The panel ends whatever happened above.
    if (mSaveAsPanel)
        mSaveAsPanel->endSheet();
}

// ---- Windows ----

void SalesStationWindowController::bringToFront() {
    QWidget* w = window();
    if (!w)
        return;
    // A minimized window is restored first so that raising it makes it visible.
    if (w->isMinimized())
        w->showNormal();
    w->raise();
    w->activateWindow();
}

void SalesStationWindowController::bringToBack() {
    if (QWidget* w = window())
        w->showMinimized();
}

QScreen* SalesStationWindowController::useThisScreen() {
    // The chosen screen is cached for preferredScreenFrame.
    mCurScreen = ScreenChoice::useThisScreen();
    return mCurScreen;
}

QRect SalesStationWindowController::preferredScreenFrame() {
    // A screen is chosen and cached only when none is cached yet.
    return ScreenChoice::preferredScreenFrame(mCurScreen ? mCurScreen.data() : useThisScreen());
}

// ---- Showing movies ----

void SalesStationWindowController::setQTMovie(const QString& path) {
    // There is one movie view here: both values of prefUseAVFoundation show movies through it.
    setAVMovie(path);
}

void SalesStationWindowController::setAVMovie(const QString& path) {
    KIVO_ENTRY();
    // A blank path, spaces included, removes the movie: the player is closed, its view hidden and
    // the placeholder shown again.
    if (path.trimmed().isEmpty()) {
        if (mAVMovieViewController)
            mAVMovieViewController->close();
        hideAVMovieController();
        return;
    }
    if (_mQTMovieView)
        _mQTMovieView->hide();
    // The previous movie's player is closed before the controller is set up for the new path.
    if (mAVMovieViewController)
        mAVMovieViewController->close();
    createAVMovieViewController();
    if (!mAVMovieViewController)
        return;
    // A missing file is only logged, and the player view stays shown without a movie.
    if (QFileInfo(path).isFile())
        mAVMovieViewController->setup(path);
    else
        kivoLog(QStringLiteral("movie file path does NOT exist = %1").arg(path));
}

void SalesStationWindowController::createAVMovieViewController() {
    // An existing controller is reused, and only its view is shown again.
    if (mAVMovieViewController) {
        if (QWidget* view = mAVMovieViewController->view())
            view->show();
        return;
    }
    // An empty factory or a null result leaves the station without a movie view; the next movie
    // tries again.
    if (!m_playbackFactory || !(mAVMovieViewController = m_playbackFactory(m_services))) {
        kivoLog("No movie view: movies are not shown");
        return;
    }
    // The view takes the place of the placeholder in the movie area and fills it.
    QWidget* view = mAVMovieViewController->view();
    QWidget* area = _mQTMovieView ? _mQTMovieView->parentWidget() : window();
    if (view && area) {
        view->setParent(area);
        // With a layout the view is added to it. Otherwise it takes the area's current size once.
        if (area->layout())
            area->layout()->addWidget(view);
        else
            view->setGeometry(area->rect());
        view->show();
    }
}

void SalesStationWindowController::hideAVMovieController() {
    if (mAVMovieViewController && mAVMovieViewController->view())
        mAVMovieViewController->view()->hide();
    if (_mQTMovieView)
        _mQTMovieView->show();
}

void SalesStationWindowController::doShowMovieFullScreen() {
    KIVO_ENTRY();
    // The full-screen script gets "true" and the path, with the controller passed as its delegate.
    if (!_myCurrentMovieToSell.isEmpty() && QFileInfo(_myCurrentMovieToSell).isFile()) {
        launchScriptWithParameters(QVariantMap{{"scriptName", kFullScreenScript},
                                               {"scriptParams", QStringList{"true", _myCurrentMovieToSell}},
                                               {"delegate", QVariant::fromValue<QObject*>(this)}});
        return;
    }
    m_services.alerts->beep();
    // The two alerts distinguish a movie that was never selected from one whose file is gone.
    if (_myCurrentMovieToSell.isEmpty())
        presentAlert("No Selected Movie To Play.",
                     QStringLiteral("Please Select A Movie to Play.\nOr\nSelected Movie "
                                    "Item May Been Moved/Deleted.\n\n[%1]")
                         .arg("No Movie Selected"));
    else
        presentAlert("Selected Movie Item Moved or Deleted.",
                     QStringLiteral("\nUnable to find movie at path:\n[%1]").arg(_myCurrentMovieToSell));
}

void SalesStationWindowController::loadQTPlayer() {
    KIVO_ENTRY();
}

bool SalesStationWindowController::processResponseFromScript(const QString& response) {
    // Example: " Success\n" is trimmed and matches ignoring case, so the result is true. The
    // task-failed text also beeps, and like any other answer it is logged and gives false.
    const QString answer = response.trimmed();
    if (answer.compare("success", Qt::CaseInsensitive) == 0)
        return true;
    if (answer.compare(kTaskFailedText, Qt::CaseInsensitive) == 0)
        m_services.alerts->beep();
    kivoLog(QStringLiteral("The player script answered [%1]").arg(answer));
    return false;
}

// ---- Buying and editing ----

void SalesStationWindowController::doPurchaseMovie() {
    m_purchase->doPurchaseMovie();
}

void SalesStationWindowController::beginEditingMovie() {
    m_purchase->beginEditingMovie();
}

void SalesStationWindowController::pausePlayer() {
    // Only a playing player is toggled, so a paused one is never started here.
    if (mAVMovieViewController && mAVMovieViewController->state() == "playing")
        mAVMovieViewController->playPauseToggle();
}

void SalesStationWindowController::handleNotification_UpdateProgress(const Notification& note) {
    m_purchase->handleNotification_UpdateProgress(note);
}

void SalesStationWindowController::handlePurchaseRequest(const SuiteRequest& request) {
    m_purchase->handleBurnVideoRequest(request);
}

// ---- Notifications ----

void SalesStationWindowController::handleNotification_ChangeMovie(const Notification& note) {
    KIVO_ENTRY();
    // Only the first dropped path is used. An empty list or an empty first entry beeps and changes
    // nothing.
    const QStringList dropped = note.object.toStringList();
    if (dropped.isEmpty() || dropped.first().isEmpty()) {
        m_services.alerts->beep();
        return;
    }
    makeCurrentMovie(dropped.first());
    m_services.defaults->synchronize();
}

void SalesStationWindowController::handleNotification_GreenScreen(const Notification& note) {
    const QVariant cmd = note.userInfo.value("cmd");
    // A notification without cmd is ignored without a log. GSON hides and GSOFF shows the movie
    // view, both compared ignoring case.
    if (!cmd.isValid())
        return;
    const QString text = cmd.toString();
    QWidget* view = mAVMovieViewController ? mAVMovieViewController->view() : nullptr;
    if (text.compare("GSON", Qt::CaseInsensitive) == 0) {
        if (view)
            view->hide();
    } else if (text.compare("GSOFF", Qt::CaseInsensitive) == 0) {
        if (view)
            view->show();
    } else {
        kivoLog(
            QStringLiteral("Inside SalesStationWindowController => handleNotification_GreenScreen... CANNOT "
                           "HANDLE cmd = [%1]")
                .arg(text));
    }
}

void SalesStationWindowController::handleNotificationBurnMovieFromKivo(const Notification& note) {
    KIVO_ENTRY();
    const SuiteRequest request = SuiteRequest::fromUserInfo(note.userInfo);
    // Purchases go to MoviePurchase, and customer-ID and status actions are logged and ignored.
    // playvideofile sets the movie only in kiosk mode and only with a path.
    switch (request.kind()) {
    case SuiteRequest::Kind::Purchase:
        handlePurchaseRequest(request);
        return;
    case SuiteRequest::Kind::SetCustomerID:
    case SuiteRequest::Kind::StatusOnly:
        kivoLog(QStringLiteral("Action [%1] is not for the sales station: ignored").arg(request.action));
        return;
    case SuiteRequest::Kind::PlayVideoFile:
        if (!isKioskMode())
            kivoLog(QStringLiteral("Action [%1] ignored: the sales station is not in kiosk mode")
                        .arg(request.action));
        else if (request.moviePath.isEmpty())
            kivoLog("playvideofile without a moviepath");
        else
            makeCurrentMovie(request.moviePath);
        return;
    case SuiteRequest::Kind::Unknown:
        break;
    }
    // Only an unknown action gets here: the window comes to the front with an alert holding the
    // raw user info as JSON.
    bringToFront();
    presentAlert(
        QStringLiteral("Got Notification from [%1]...").arg(request.senderApp),
        QStringLiteral("Some CRAP userinfo -\n%1")
            .arg(QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(note.userInfo)).toJson())));
}
