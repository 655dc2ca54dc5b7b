/*
 * Runs the camera station window. It opens a camera and microphone, records takes into scratch
 * files in a working folder, and hands each finished file to RecordingSaveFlow. Customer IDs
 * arrive from the barcode controller, the name prompt, point-of-sale notifications and sitting
 * announcements, and every one passes acceptCustomerID before it can name a file. A start runs
 * toggleRecording, startRecording, then the optional prompt, the delay in startRecordingPart2, the
 * checks in startRecordingPart3, and finally beginTake. m_startAttempt changes on each take and
 * stop, so answers to alerts raised for an earlier attempt are dropped. _mIsRecording is the
 * operator's intent, m_takeRunning marks a file that has really started, and the status
 * notification reports the latter.
 */
#include "camera/MyRecorderController.h"

#include "camera/CameraPrefKeys.h"
#include "camera/CameraStationActions.h"
#include "camera/CaptureSetup.h"
#include "camera/CustomerIds.h"
#include "camera/capture/CapturePreviewView.h"
#include "camera/capture/CaptureSession.h"
#include "camera/capture/MovieFileOutput.h"
#include "media/MovieThumbnail.h"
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
#include "platform/SheetEndCodes.h"
#include "platform/StationBus.h"
#include "platform/StationMode.h"
#include "platform/TextFieldUpdate.h"
#include "storage/FolderChooser.h"
#include "storage/FolderPaths.h"
#include "storage/ZOVREK_Task.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <cstdio>

namespace {
const QColor kGreen(0, 160, 0);
const QColor kMagenta(Qt::magenta);
// A sender whose "tag" property equals this value asks toggleRecording to send the window back
// afterwards, when sPrefForSTB is on.
constexpr int kSendToBackTag = 88;
// A delay gives the operator time to step away from the keyboard; more than a few minutes is a typing
// error, and a huge value would overflow the timer.
constexpr double kMaxRecordingDelaySeconds = 300;

// Compares the sender name without regard to case; a missing or non-text sender counts as another
// application. Used to skip this station's own distributed posts.
bool senderIsThisApplication(const QVariantMap& info) {
    const QVariant sender = info.value(kKeySenderApp);
    return sender.typeId() == QMetaType::QString &&
           sender.toString().compare(kThisSenderApp, Qt::CaseInsensitive) == 0;
}
} // namespace

// The save flow's station callbacks capture this. stateLine reaches mVideoStatusWindowController,
// which exists only from windowDidLoad on.
MyRecorderController::MyRecorderController(const Services& services, QObject* parent,
                                           std::shared_ptr<CaptureDeviceProvider> devices,
                                           ThumbnailMaker thumbnails)
    : WindowController("CameraStationWindow", services, parent),
      m_saveFlow(services, thumbnails ? std::move(thumbnails) : movieThumbnails(), saveFlowStation()),
      m_devices(std::move(devices)) {
    registerCameraStationActions(*this);
    // A null provider means the system's own capture devices.
    if (!m_devices)
        m_devices = std::make_shared<SystemCaptureDevices>();
    // The elapsed-time display ticks every 100 ms while a take runs.
    mRecordingTimer.setInterval(100);
    connect(&mRecordingTimer, &QTimer::timeout, this, &MyRecorderController::timerFireMethod);
    fWarningTimer1.setSingleShot(true);
    // A single-shot 100 ms delay brings the window forward shortly after a new customer arrives.
    fWarningTimer1.setInterval(100);
    connect(&fWarningTimer1, &QTimer::timeout, this, &MyRecorderController::warningTimerTrippered);
    setupPointOfSaleCommands();
}

MyRecorderController::~MyRecorderController() {
    // Observers go first, so no notification reaches the controller while capture is being torn
    // down.
    m_services.center->removeObserver(this);
    closeCapture();
}

// Called on window close and again from the destructor. The second call finds both pointers empty
// and does nothing.
void MyRecorderController::closeCapture() {
    // The devices stop before the output they feed goes.
    mCaptureSession.reset();
    mCaptureMovieFileOutput.reset();
}

RecordingSaveFlow::ThumbnailMaker MyRecorderController::movieThumbnails() {
    return [](const QString& movie, const QString& destItem) {
        // An empty destination picks the one-argument thumbnail call.
        return destItem.isEmpty() ? MovieThumbnail::createMovieThumbnail(movie)
                                  : MovieThumbnail::createMovieThumbnail(movie, destItem);
    };
}

RecordingSaveFlow::Station MyRecorderController::saveFlowStation() {
    RecordingSaveFlow::Station station;
    station.window = [this] { return window(); };
    station.statusLine = [this](const QString& text, const QColor& color) { setStatusLine(text, color); };
    station.stateLine = [this](const QString& text, const QColor& color) {
        mVideoStatusWindowController->setTextField1(text, false, color);
    };
    station.readyText = [this] { return getSystemReadyString(); };
    station.recordingRenamed = [this](const QString& path) { mRecordedMoviePath = path; };
    return station;
}

// ---- Window load ----

void MyRecorderController::windowDidLoad() {
    KIVO_ENTRY();
    QWidget* w = window();
    ibTextField1 = outlet<QLabel>("ibTextField1");
    _myNSTabView = outlet<QTabWidget>("_myNSTabView");
    ibPopupButton = outlet<QComboBox>("ibPopupButton");

    // 1. The status window.
    mVideoStatusWindowController = std::make_unique<StatusWindowController>(m_services);
    mVideoStatusWindowController->setOwner(this);
    mVideoStatusWindowController->showWindow();
    // An empty ID shows "CustomerID=[..UNKNOWN..]".
    setCustomerLine({});

    // 2. The main window, where it was last time.
    FrameAutosave::setFrameAutosaveName(w, "CameraStationWindow", m_services.defaults);
    _mIsRecording = false;
    w->show();
    setStatusLine("Initializing...", Qt::red, true);
    mVideoStatusWindowController->setTextField1("Initializing...", true, QColor(Qt::red));

    // 3. Folders.
    updateWorkingDirectory();
    updateMasterOriginalDirectory();
    // The folder tab (index 1) opens instead of the camera tab when a folder root fails
    // validation, so the operator sees what to fix.
    const bool foldersValid = validateAllFolders();
    if (_myNSTabView)
        _myNSTabView->setCurrentIndex(foldersValid ? 0 : 1);

    // 4. Devices, session and compression.
    setupCapture();

    // 5. The ready text two seconds later.
    MainThread::after(2.0, this, [this] { showSystemReady(); });

    // 6. Notifications, the first status, the tab view, the working-folder clean-up.
    observeNotifications();
    sendRecordingStatusNotification();
    // The filter turns the space bar into start/stop and stops capture when the window closes.
    w->installEventFilter(this);
    if (_myNSTabView)
        connect(_myNSTabView, &QTabWidget::currentChanged, this, [this] {
            // On tab "2" the focused widget gives up focus.
            if (selectedTabIdentifier() == "2" && window()->focusWidget())
                window()->focusWidget()->clearFocus();
        });
    removeOldMoviesFromWorkingDirectory();

    ibPromptForChildNamePanel = std::make_unique<SheetController>("PromptForChildNamePanel", m_services);
    m_saveFlow.loadSaveSheet();
    if (auto* record = outlet<QPushButton>("ibRecordButton"))
        connect(record, &QPushButton::clicked, this, [this, record] { toggleRecording(record); });
    if (auto* edit = outlet<QPushButton>("ibEditButton"))
        connect(edit, &QPushButton::clicked, this, &MyRecorderController::beginEditingMovie);
    // The camera page takes no keyboard focus, so the space bar reaches the window, not a button.
    if (QWidget* page = _myNSTabView ? _myNSTabView->widget(0) : nullptr)
        for (QWidget* child : page->findChildren<QWidget*>())
            child->setFocusPolicy(Qt::NoFocus);
    if (_myNSTabView)
        _myNSTabView->tabBar()->setFocusPolicy(Qt::NoFocus);
    if (auto* choose = outlet<QPushButton>("ibChangeOriginalsButton"))
        connect(choose, &QPushButton::clicked, this,
                &MyRecorderController::ibClickedOnChangeOriginalVideosFolder);
    if (auto* reset = outlet<QPushButton>("ibResetDateButton"))
        connect(reset, &QPushButton::clicked, this, &MyRecorderController::ibClickedOnResetDateToDefault);
    if (ibPopupButton)
        connect(ibPopupButton, &QComboBox::activated, this, [this](int index) {
            // The chosen index is stored first, because handleVideoCompressionPopup reads the
            // choice back from the preferences.
            m_services.defaults->setInteger(index, sPrefSelectedVideoCompressionIndex);
            handleVideoCompressionPopup();
        });
}

// The Kivo X and previewer notifications share one handler, which reacts only to
// "newCustomerSittingStarted".
void MyRecorderController::observeNotifications() {
    m_services.center->addObserver(this, kNewCustomerId,
                                   [this](const Notification& n) { handleScannedBarcode(n); });
    DistributedNotificationCenter* d = m_services.distributed;
    d->addObserver(this, kKivoVideoAppNotification,
                   [this](const Notification& n) { handleKivoVideoNotification(n); });
    d->addObserver(this, kKivoXNotification, [this](const Notification& n) { handleKivoXNotification(n); });
    d->addObserver(this, kKivoPreviewerNotification,
                   [this](const Notification& n) { handleKivoXNotification(n); });
}

// Tabs are told apart by their page's "identifier" property; with no view or page the result is
// empty.
QString MyRecorderController::selectedTabIdentifier() const {
    if (!_myNSTabView || !_myNSTabView->currentWidget())
        return {};
    return _myNSTabView->currentWidget()->property("identifier").toString();
}

bool MyRecorderController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The space bar toggles recording only on tab "1" and is then consumed. Other keys and
        // tabs pass through.
        if (key->text() == " " && selectedTabIdentifier() == "1") {
            toggleRecording(nullptr);
            return true;
        }
    }
    if (watched == window() && event->type() == QEvent::Close)
        closeCapture();
    return false;
}

// ---- Devices and compression ----

void MyRecorderController::setupCapture() {
    KIVO_ENTRY();
    fillChoiceLists();
    const auto camera = CaptureSetup::chooseCamera(*m_devices, *m_services.defaults);
    QString error;
    // Without a camera, or when the probe fails, no session or file output exists, so beginTake
    // names a path but records nothing.
    if (!camera) {
        kivoLog("No camera attached: the station runs without capture");
    } else if (!m_devices->probe(*camera, &error)) {
        kivoLog(QStringLiteral("The camera %1 did not open: %2").arg(camera->localizedDisplayName, error));
    } else {
        mCaptureSession = std::make_unique<CaptureSession>();
        mCaptureMovieFileOutput = std::make_unique<MovieFileOutput>();
        mCaptureSession->addInput(*camera);
        // A microphone that fails its probe is logged and left out, and the camera records on
        // without it.
        const auto microphone = CaptureSetup::chooseMicrophone(*m_devices, *m_services.defaults, *camera);
        if (microphone) {
            if (m_devices->probe(*microphone, &error))
                mCaptureSession->addInput(*microphone);
            else
                kivoLog(QStringLiteral("The microphone %1 did not open: %2")
                            .arg(microphone->localizedDisplayName, error));
        }
        mCaptureSession->addOutput(mCaptureMovieFileOutput.get());
        connect(mCaptureMovieFileOutput.get(), &MovieFileOutput::didFinishRecordingToOutputFile, this,
                &MyRecorderController::captureOutputDidFinishRecording);
        connect(mCaptureMovieFileOutput.get(), &MovieFileOutput::didStartRecordingToOutputFile, this,
                &MyRecorderController::captureOutputDidStartRecording);
        // The video compression may be empty when the saved identifier is unknown, and it is
        // passed on as it is.
        mCaptureMovieFileOutput->setCompressionOptions(CaptureSetup::videoCompression(*m_services.defaults),
                                                       CaptureMediaType::Video);
        mCaptureMovieFileOutput->setCompressionOptions(
            CompressionPresets::compressionOptionsWithIdentifier(kVoiceQualityAACAudio),
            CaptureMediaType::Sound);
        if (auto* holder = outlet<QWidget>("mCaptureView")) {
            // The preview widget is parented to its holder, which owns it.
            mCaptureView = new CapturePreviewView(holder);
            if (holder->layout())
                holder->layout()->addWidget(mCaptureView);
            connect(mCaptureSession.get(), &CaptureSession::previewImage, mCaptureView,
                    &CapturePreviewView::showImage);
        }
        if (!mCaptureSession->startRunning(&error))
            kivoLog(QStringLiteral("The capture session did not start: %1").arg(error));
    }
    // The compression popup is built whatever happened above, so it can be set even without a
    // camera.
    buildCompressionList();
}

void MyRecorderController::fillChoiceLists() {
    // The preference stores the item's display text, which chooseCamera and chooseMicrophone match
    // by name at the next start.
    auto fill = [this](const char* name, const QVariantList& entries, const char* key) {
        auto* box = outlet<QComboBox>(name);
        if (!box)
            return;
        box->clear();
        for (const QVariant& e : entries)
            box->addItem(e.toMap().value("descriptionstring").toString(), e);
        // A changed choice takes effect at the next start of the station.
        connect(box, &QComboBox::activated, this,
                [this, box, key](int) { m_services.defaults->setString(box->currentText(), key); });
    };
    fill("ibCameraPopup", CaptureSetup::cameraChoiceList(*m_devices), sPrefDesiredCamera);
    fill("ibMicrophonePopup", CaptureSetup::microphoneChoiceList(*m_devices), sPrefDesiredMicrophone);
}

void MyRecorderController::buildCompressionList() {
    if (!ibPopupButton)
        return;
    const CaptureSetup::CompressionChoices choices =
        CaptureSetup::compressionChoiceList(*m_services.defaults);
    ibPopupButton->clear();
    for (const QVariant& e : choices.entries)
        ibPopupButton->addItem(e.toMap().value("descriptionstring").toString(), e);
    // Disabling items needs the combo box's default item model; another model leaves every item
    // enabled.
    if (auto* model = qobject_cast<QStandardItemModel*>(ibPopupButton->model()))
        for (int i = 0; i < choices.enabled.size(); ++i)
            model->item(i)->setEnabled(choices.enabled[i]);
    ibPopupButton->setCurrentIndex(
        int(m_services.defaults->integerForKey(sPrefSelectedVideoCompressionIndex)));
}

void MyRecorderController::handleVideoCompressionPopup() {
    KIVO_ENTRY();
    const auto entry = CaptureSetup::selectedCompressionEntry(*m_services.defaults);
    // No saved entry or no file output leaves the current compression in place.
    if (!entry || !mCaptureMovieFileOutput)
        return;
    const auto options =
        CompressionPresets::compressionOptionsWithIdentifier(entry->value("compressionoption").toString());
    // An unknown identifier, or an output without a video connection, changes nothing.
    if (!options || !mCaptureMovieFileOutput->connections().contains(CaptureMediaType::Video))
        return;
    // The next file is written with it; the devices keep running.
    mCaptureMovieFileOutput->setCompressionOptions(options, CaptureMediaType::Video);
}

// ---- Start and stop ----

void MyRecorderController::toggleRecording(QObject* sender) {
    KIVO_ENTRY();
    if (_mIsRecording) {
        _mIsRecording = false;
        // The flag is flipped before the call, so a second toggle during a delayed or prompted
        // start stops instead of starting again.
        stopRecording(sender);
    } else {
        _mIsRecording = true;
        startRecording(sender);
    }
    const bool tagged = sender && sender->property("tag").toInt() == kSendToBackTag;
    // The send-to-back runs later on the main thread, after this toggle has finished.
    if (m_services.defaults->boolForKey(sPrefForSTB) && tagged)
        MainThread::runOnMain([this] { doSendToBackLater(); });
}

void MyRecorderController::startRecording(QObject*) {
    KIVO_ENTRY();
    _mIsRecording = true;
    if (!m_services.defaults->boolForKey(sPrefPromptForIDBeforeRecording)) {
        startRecordingPart2();
        return;
    }
    // The prompt sheet shows the error message preference, so it opens without an old error.
    m_services.defaults->setString("", cPrefErrorMessage);
    ibPromptForChildNamePanel->beginSheet(window(), [this](int tag) { closePromptSheet(tag); });
}

void MyRecorderController::closePromptSheet(int tag) {
    // Any tag other than the cancel tag counts as Done.
    didEndPromptSheet(tag == kSheetCancelTag ? kSheetCancelled : kSheetDone);
}

void MyRecorderController::didEndPromptSheet(int returnCode) {
    KIVO_ENTRY();
    if (returnCode == kSheetDone) {
        const QString name = m_services.defaults->stringForKey(sPrefRenameStringKey).trimmed();
        // A blank or unusable name beeps and keeps the sheet open with an error. Only a valid name
        // closes it and starts.
        if (name.isEmpty() || !CustomerIds::isSafeFileNameComponent(name)) {
            m_services.defaults->setString("Please Enter A Valid Name...", cPrefErrorMessage);
            m_services.alerts->beep();
            return; // the prompt stays
        }
        m_services.defaults->setString("", cPrefErrorMessage);
        ibPromptForChildNamePanel->endSheet();
        preStartRecording2(name);
        return;
    }
    // Cancel withdraws the start that toggleRecording announced.
    _mIsRecording = false;
    m_services.defaults->setString("", cPrefErrorMessage);
    ibPromptForChildNamePanel->endSheet();
}

bool MyRecorderController::acceptCustomerID(const QString& id, const char* source) {
    if (CustomerIds::isSafeFileNameComponent(id))
        return true;
    kivoLog(QStringLiteral("Refusing the customer ID \"%1\" from %2: it cannot name a movie file")
                .arg(QString(id).replace(QRegularExpression("[\\x00-\\x1f]"), "?").left(80), source));
    m_services.alerts->beep();
    // A refused ID also drops the previous customer, so the next take is not filed under it.
    forgetCurrentCustomer();
    return false;
}

void MyRecorderController::forgetCurrentCustomer() {
    // The next take must not be filed under the customer before the refused one.
    fCurrentKivoCustomerID.clear();
    fCurrentKivoDailyFolderPath.clear();
    setCustomerLine({});
}

void MyRecorderController::preStartRecording2(const QString& idOrName) {
    KIVO_ENTRY();
    if (idOrName.isEmpty() || !acceptCustomerID(idOrName, "the station"))
        return;
    fCurrentKivoCustomerID = idOrName;
    // The daily folder is fixed when the customer is taken, not when the file is saved.
    fCurrentKivoDailyFolderPath = getDailyFolderPathForMasterOriginalVideos(*m_services.defaults);
    setCustomerLine(idOrName);
    startRecordingPart2();
}

void MyRecorderController::startRecordingPart2() {
    double delay = m_services.defaults->floatForKey(sPrefDelayRecordingInSeconds);
    // The negated test also catches NaN. For example, -2 becomes 0, and 600 becomes 300 with a log
    // line.
    if (!(delay >= 0)) {
        delay = 0;
    } else if (delay > kMaxRecordingDelaySeconds) {
        kivoLog(QStringLiteral("The recording delay of %1 seconds is too long: waiting %2 seconds")
                    .arg(delay)
                    .arg(kMaxRecordingDelaySeconds));
        delay = kMaxRecordingDelaySeconds;
    }
    // The rest of the start runs on the main thread after the delay. A stop in between flips
    // _mIsRecording, which startRecordingPart3 does not check.
    MainThread::after(delay, this, [this] { startRecordingPart3(); });
}

void MyRecorderController::startRecordingPart3() {
    KIVO_ENTRY();
    const bool withKivo = m_services.defaults->boolForKey(sPrefInterfaceWithKivo);
    if (withKivo) {
        // With the point-of-sale interface on, a take without a customer ID is refused and the
        // start is withdrawn.
        if (fCurrentKivoCustomerID.isEmpty()) {
            _mIsRecording = false;
            bringToFront();
            m_services.alerts->beep();
            m_services.alerts->presentAlert({"!!!!!  CANNOT Start Recording  !!!!!!!",
                                             "There is NO Valid Customer ID From Kivo System...\n[(null)]",
                                             "OK", "", ""});
            return;
        }
        if (checkIfKivoCustomerMovieFileExistsForExt("mp4")) {
            promptToOverwriteExistingMovie(); // the start goes on from its answer
            return;
        }
    }
    beginTake(withKivo);
}

void MyRecorderController::beginTake(bool withKivo) {
    if (withKivo)
        fWarningTimer1.stop();
    // Each take invalidates answers still pending from earlier questions, which compare their
    // attempt to this counter.
    ++m_startAttempt;
    // Scratch files are named by the second; a second start within it gets its own name.
    const QString date = QDateTime::currentDateTime().toString("yyyyMMdd_HHmmss");
    // The path has the form "<working folder>/myRecordedMovie_yyyyMMdd_HHmmss.mp4".
    mRecordedMoviePath = QStringLiteral("%1/%2_%3.%4").arg(mCurWorkingPath, "myRecordedMovie", date, "mp4");
    if (mCaptureMovieFileOutput) {
        // Another camera station may share this working folder and start within the same second.
        mRecordedMoviePath = claimSafeFilePathFromBase(mRecordedMoviePath);
        // The take's binding is registered before recording starts, so it exists when the finish
        // signal arrives.
        m_saveFlow.takeBegan(
            {mRecordedMoviePath, fCurrentKivoCustomerID, fCurrentKivoDailyFolderPath, withKivo});
        mCaptureMovieFileOutput->recordToOutputFileURL(mRecordedMoviePath);
    }
    kivoLog(QStringLiteral("Recording into %1 for [%2]").arg(mRecordedMoviePath, fCurrentKivoCustomerID));
    setupRecordingTicks();
    _mIsRecording = true;
    // "statusIsRecording" follows once the file has really started (captureOutputDidStartRecording).
}

void MyRecorderController::captureOutputDidStartRecording(const QString& path) {
    // A start signal for an older path, or one arriving after a stop, does not mark the take as
    // running.
    if (!_mIsRecording || path != mRecordedMoviePath)
        return; // stopped again before the file began
    m_takeRunning = true;
    sendRecordingStatusNotification();
}

void MyRecorderController::stopRecording(QObject*) {
    KIVO_ENTRY();
    // Stopping clears both flags and sends an empty URL to the output, which ends the current
    // file.
    ++m_startAttempt; // withdraws a start still waiting for an answer
    _mIsRecording = false;
    m_takeRunning = false;
    if (mCaptureMovieFileOutput)
        mCaptureMovieFileOutput->recordToOutputFileURL({});
    stopRecordingTicks();
    sendRecordingStatusNotification();
}

QString MyRecorderController::nameOfCurrentKivoCustomerMovie() const {
    if (fCurrentKivoCustomerID.isEmpty())
        return {};
    // Example: ID "A12" gives "A12_001".
    return QStringLiteral("%1_001").arg(fCurrentKivoCustomerID);
}

bool MyRecorderController::checkIfKivoCustomerMovieFileExistsForExt(const QString& extension) const {
    const QString name = nameOfCurrentKivoCustomerMovie();
    if (name.isEmpty())
        return false;
    // The folder the take will really go to, and the takes recorded or waiting there but not placed yet.
    const QString masterOriginals = getDailyFolderPathForMasterOriginalVideos(*m_services.defaults);
    // Takes still held by the save flow count as existing when they belong to the same customer
    // and would land in the same folder.
    const QString folder = RecordingPlacement::customerFolder(fCurrentKivoDailyFolderPath, masterOriginals);
    auto sameCustomer = [&](const RecordingBinding& r) {
        return r.interfaceWithKivo &&
               r.customerID.compare(fCurrentKivoCustomerID, Qt::CaseInsensitive) == 0 &&
               RecordingPlacement::customerFolder(r.dailyFolderPath, masterOriginals) == folder;
    };
    if (m_saveFlow.anyUnplacedTake(sameCustomer))
        return true;
    // IDs ignore case; an earlier second take carries a number ("ID_001 1.mp4").
    const QRegularExpression movie(
        QStringLiteral("^%1( [0-9]+)?\\.%2$")
            .arg(QRegularExpression::escape(name), QRegularExpression::escape(extension)),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    return std::any_of(names.cbegin(), names.cend(),
                       [&](const QString& n) { return movie.match(n).hasMatch(); });
}

void MyRecorderController::promptToOverwriteExistingMovie() {
    // One question per customer and folder: asked again, the question up answers the newest start.
    const bool asked = m_overwriteQuestion && m_overwriteQuestion->customerID == fCurrentKivoCustomerID &&
                       m_overwriteQuestion->dailyFolderPath == fCurrentKivoDailyFolderPath;
    // The stored question always carries the newest attempt. A repeated start for the same
    // customer updates it without a second alert, and the first alert's answer then acts for this
    // start.
    m_overwriteQuestion =
        OverwriteQuestion{m_startAttempt, fCurrentKivoCustomerID, fCurrentKivoDailyFolderPath};
    if (asked)
        return;
    bringToFront();
    m_services.alerts->beep();
    m_services.alerts->presentAlert(
        {QStringLiteral("WARNING! A video file already exists for this customer [%1]")
             .arg(fCurrentKivoCustomerID),
         "\nAre you SURE you want to overwrite it?\n\n", "Cancel Recording", "", "YES - Record Over"},
        window(), [self = QPointer(this), about = *m_overwriteQuestion](int answer) {
            if (self)
                self->overwriteAnswered(about, answer);
        });
}

void MyRecorderController::overwriteAnswered(const OverwriteQuestion& about, int answer) {
    KIVO_ENTRY();
    // Only the customer and folder are compared here. The attempt is checked next, against the
    // stored question.
    if (!m_overwriteQuestion || m_overwriteQuestion->customerID != about.customerID ||
        m_overwriteQuestion->dailyFolderPath != about.dailyFolderPath) {
        // A question for another customer was asked since (the point-of-sale system moved on).
        kivoLog(QStringLiteral("The answer to the overwrite question for [%1] is dropped: it is out of date")
                    .arg(about.customerID));
        return;
    }
    // The question is cleared before anything else, so a later start asks again.
    const OverwriteQuestion asked = *std::exchange(m_overwriteQuestion, std::nullopt);
    if (!stillInAttempt(asked.attempt, "overwrite question"))
        return;
    // AlertOtherReturn is the third button, "YES - Record Over".
    bool recordOver = answer == AlertOtherReturn;
    if (recordOver && (asked.customerID != fCurrentKivoCustomerID ||
                       asked.dailyFolderPath != fCurrentKivoDailyFolderPath)) {
        // The point-of-sale system moved on to another customer while the question was up.
        kivoLog(QStringLiteral("The overwrite question for [%1] is dropped: the customer is now [%2]")
                    .arg(asked.customerID, fCurrentKivoCustomerID));
        recordOver = false;
    }
    if (recordOver) {
        beginTake(true);
        return;
    }
    // Nothing new is captured. A take still running from before (a scan asked for a new one) ends
    // into its own file, so the station is really idle.
    if (mRecordingTimer.isActive())
        stopRecording(nullptr);
    _mIsRecording = false;
}

bool MyRecorderController::stillInAttempt(int attempt, const char* what) const {
    // Passes only while the attempt is unchanged and a recording is still wanted; a stop or a
    // newer take both fail it.
    if (attempt == m_startAttempt && _mIsRecording)
        return true;
    kivoLog(QStringLiteral("The answer to the %1 is dropped: the recording was started or stopped since")
                .arg(what));
    return false;
}

// ---- Finished files: the save flow ----

void MyRecorderController::captureOutputDidFinishRecording(const QString& path, const QString& error) {
    // The customer fields passed are the ones current when the file finishes.
    m_saveFlow.recordingFinished(path, error,
                                 {path, fCurrentKivoCustomerID, fCurrentKivoDailyFolderPath,
                                  m_services.defaults->boolForKey(sPrefInterfaceWithKivo)});
}

void MyRecorderController::doAction2() {
    // The save sheet's buttons and results are handled entirely by the save flow.
    m_saveFlow.doAction2();
}

void MyRecorderController::doClear() {
    m_saveFlow.doClear();
}

void MyRecorderController::closeSheet(int tag) {
    m_saveFlow.closeSheet(tag);
}

void MyRecorderController::didEndSheet(int returnCode) {
    m_saveFlow.didEndSheet(returnCode);
}

bool MyRecorderController::saveMovieToServer(const RecordingBinding& recording) {
    return m_saveFlow.saveMovieToServer(recording);
}

// ---- Status ----

QString MyRecorderController::elapsedText(double seconds) {
    // Example: 3725.3 s gives hours 1, minutes 2 and rest 5.3, shown as "01:02:05.3".
    const int hours = int(seconds / 3600.0);
    const int minutes = int((seconds - hours * 3600.0) / 60.0);
    const double rest = seconds - hours * 3600.0 - minutes * 60.0;
    // The C library rounds a tie to even (15.25 shows 15.2), as the station always has.
    char text[32];
    std::snprintf(text, sizeof text, "%02i:%02i:%04.1f", hours, minutes, rest);
    return QString::fromLatin1(text);
}

void MyRecorderController::setupRecordingTicks() {
    mRecordingTimer.stop();
    // The start time is reset on every take, so the display counts from zero.
    m_tickStart = QDateTime::currentDateTime();
    mRecordingTimer.start();
}

void MyRecorderController::stopRecordingTicks() {
    mRecordingTimer.stop();
}

void MyRecorderController::timerFireMethod() {
    // Elapsed milliseconds become seconds for elapsedText.
    const QString text = elapsedText(m_tickStart.msecsTo(QDateTime::currentDateTime()) / 1000.0);
    setStatusLine(text, Qt::red);
    mVideoStatusWindowController->setTextField1(text, false, true);
}

void MyRecorderController::setupWarningTimer1() {
    // Stopping first restarts the single-shot delay, so back-to-back customers bring the window
    // forward only once.
    fWarningTimer1.stop();
    fWarningTimer1.start();
}

void MyRecorderController::warningTimerTrippered() {
    bringToFront();
}

void MyRecorderController::sendRecordingStatusNotification() {
    // Status is sent only with the point-of-sale interface on.
    if (!m_services.defaults->boolForKey(sPrefInterfaceWithKivo))
        return;
    // Reports whether a file has really started, not the operator's intent.
    const QString action = m_takeRunning ? "statusIsRecording" : "statusNotRecording";
    // The post runs later on the main thread; it captures the distributed center, not the
    // controller.
    MainThread::runOnMain([distributed = m_services.distributed, action] {
        distributed->post(kKivoXNotification, "", {{kKeySenderApp, kThisSenderApp}, {kKeyAction, action}});
    });
}

void MyRecorderController::bringToFront() {
    if (QWidget* w = window()) {
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void MyRecorderController::sendToBack() {
    m_services.center->post(kKivoNotificationSendToBack);
}

void MyRecorderController::doSendToBackLater() {
    // The half-second wait lets the toggle's own updates finish before the window goes back.
    MainThread::after(0.5, this, [this] { sendToBack(); });
}

QString MyRecorderController::getSystemReadyString() const {
    const QString text = m_services.defaults->stringForKey(sPrefSystemReadyMessage).trimmed();
    // A blank or all-space preference shows the default text.
    return text.isEmpty() ? QStringLiteral("System Ready...") : text;
}

void MyRecorderController::showSystemReady() {
    const QString ready = getSystemReadyString();
    setStatusLine(ready, kGreen);
    mVideoStatusWindowController->setTextField1(ready, false, kGreen);
}

void MyRecorderController::setStatusLine(const QString& text, const QColor& color, bool doWait) {
    KivoTextField::ibUpdateNSTextFieldWithString(ibTextField1, text, doWait, color);
}

void MyRecorderController::setCustomerLine(const QString& customerID) {
    mVideoStatusWindowController->setTextField2(
        QStringLiteral("CustomerID=[%1]").arg(customerID.isEmpty() ? "..UNKNOWN.." : customerID), false,
        kMagenta);
}

void MyRecorderController::beginEditingMovie() {
    KIVO_ENTRY();
    // Editing needs the application services and a recorded path, which is the last take's scratch
    // file or its renamed path.
    if (m_services.app && !mRecordedMoviePath.isEmpty())
        m_services.app->beginEditingMovie(mRecordedMoviePath);
}

// ---- Folders ----

void MyRecorderController::updateWorkingDirectory() {
    mCurWorkingPath = getWorkingDirectoryPath(*m_services.defaults, kCameraWorkingFolderName);
    // The working folder is created when missing, so takes always have somewhere to go.
    createDirectoryIfMissing(*m_services.defaults, mCurWorkingPath);
}

void MyRecorderController::updateMasterOriginalDirectory() {
    const QString today = getDailyFolderPathForMasterOriginalVideos(*m_services.defaults);
    // An empty daily path creates nothing.
    if (!today.isEmpty())
        createDirectoryIfMissing(*m_services.defaults, today);
}

bool MyRecorderController::validateAllFolders() {
    return validateFolderRoots(*m_services.defaults, {folderChoiceParameters(sPrefOriginalVideosFolder)},
                               *m_services.alerts);
}

void MyRecorderController::removeOldMoviesFromWorkingDirectory() {
    removeOldItemsFromCameraWorkingFolders();
}

void MyRecorderController::ibClickedOnChangeOriginalVideosFolder() {
    doNSOpenPanelWithParameters(*m_services.defaults,
                                folderChooserParameters(sPrefOriginalVideosFolder,
                                                        kChooseOriginalVideosMessage,
                                                        outlet<QWidget>("ibChangeOriginalsButton")),
                                false, [this](int code) {
                                    // Only a confirmed choice refreshes today's folder under the
                                    // new root.
                                    if (code == kSheetDone)
                                        updateMasterOriginalDirectory();
                                });
}

void MyRecorderController::ibClickedOnResetDateToDefault() {
    setToFactoryDateFormatString(*m_services.defaults);
}

// ---- Customer IDs and the point-of-sale system ----

void MyRecorderController::handleScannedBarcode(const Notification& note) {
    KIVO_ENTRY();
    const QString id = note.object.toMap().value("newBarcode").toString().trimmed();
    // Scanned IDs pass the same file-name check as every other source.
    if (id.isEmpty() || !acceptCustomerID(id, "the scanner"))
        return;
    // During a recording a scan becomes a question instead of a new take.
    if (_mIsRecording) {
        askAboutScanWhileRecording(id);
        return;
    }
    // The scanned ID is stored as the rename string, which askAboutScanWhileRecording later
    // compares against.
    m_services.defaults->setString(id, sPrefRenameStringKey);
    // The start runs later on the main thread; QPointer skips it if the controller is gone by
    // then.
    MainThread::runOnMain([self = QPointer(this), id] {
        if (self)
            self->preStartRecording2(id);
    });
}

void MyRecorderController::askAboutScanWhileRecording(const QString& id) {
    const QString current = m_services.defaults->stringForKey(sPrefRenameStringKey);
    // Same customer means the stored name matches ignoring case; a blank stored name never
    // matches.
    const bool sameCustomer = !current.isEmpty() && id.compare(current, Qt::CaseInsensitive) == 0;
    const Alert alert =
        sameCustomer ? Alert{"WARNING - Do YOU WANT TO STOP CURRENT RECORDING???",
                             "\n\nPress \"STOP Recording\" OR \"Keep Recording\"\n\n", "Keep Recording", "",
                             "STOP Recording"}
                     : Alert{"WARNING - DO YOU WANT TO EXISTING RECORDING FIRST???", "some informative text",
                             "Start NEW Recording Session", "", "Keep Recording"};
    // The answer acts on the recording it asked about; once that has stopped or another started, the
    // question no longer fits and its answer is dropped.
    m_services.alerts->presentAlert(
        alert, window(), [self = QPointer(this), id, sameCustomer, attempt = m_startAttempt](int answer) {
            if (!self || !self->stillInAttempt(attempt, "scanner's question"))
                return;
            // The same-customer alert puts "STOP Recording" on the third button; "Keep Recording"
            // does nothing.
            if (sameCustomer && answer == AlertOtherReturn) { // "STOP Recording"
                self->toggleRecording(nullptr);
            } else if (!sameCustomer && answer == AlertDefaultReturn) { // "Start NEW Recording Session"
                // The running recording ends into its own file and a new one starts for this ID.
                self->m_services.defaults->setString(id, sPrefRenameStringKey);
                // Starting for another ID takes the same path as a scan while idle; beginTake then
                // records to a new file.
                self->preStartRecording2(id);
            }
        });
}

void MyRecorderController::handleKivoVideoNotification(const Notification& note) {
    KIVO_ENTRY();
    const QVariantMap& info = note.userInfo;
    if (senderIsThisApplication(info))
        return;
    const QVariant actionValue = info.value(kKeyAction);
    // A notification without an action is skipped silently; a non-text action is logged.
    if (!actionValue.isValid())
        return;
    if (actionValue.typeId() != QMetaType::QString) {
        kivoLog(QStringLiteral("Ignoring %1: its \"action\" is not text").arg(note.name));
        return;
    }
    m_pointOfSale.run(actionValue.toString(), note);
}

void MyRecorderController::setupPointOfSaleCommands() {
    // Action names are matched by m_pointOfSale; each handler gets the action text and the whole
    // notification.
    m_pointOfSale.add({"SetCustomerID"}, [this](const QString&, const Notification& note) {
        takeCustomerFromPointOfSale(note.userInfo);
    });
    m_pointOfSale.add({"GetStatus"},
                      [this](const QString&, const Notification&) { sendRecordingStatusNotification(); });
    m_pointOfSale.add(
        {"StopRecording", "StartRecording"}, [this](const QString& action, const Notification&) {
            const bool start = action.compare("StartRecording", Qt::CaseInsensitive) == 0;
            // StopRecording while idle is ignored, so repeated stops cannot turn into a start.
            if (!_mIsRecording && !start)
                kivoLog("StopRecording while not recording: ignored"); // a retry must not start a take
            else if (start && isAskingToOverwrite())
                kivoLog("StartRecording while the overwrite question is up: ignored"); // a retry
            else
                toggleRecording(nullptr);
        });
    // Our own status announcements, echoed back.
    m_pointOfSale.add({"statusIsRecording", "statusNotRecording", "statusMovieThumbnailCreated"},
                      [](const QString&, const Notification&) {});
    m_pointOfSale.add({"burnVideo"}, [this](const QString& action, const Notification&) {
        // With a sales station beside this one on the machine (a rehearsal on one laptop) the
        // request is its job, not a sign that this station runs in the wrong mode.
        if (m_services.distributed && StationBus::isRunning(m_services.distributed->bus(), "sales")) {
            kivoLog(
                QStringLiteral("%1 is for the sales station running beside this one: ignored").arg(action));
            return;
        }
        offerSalesStationMode(action);
    });
    m_pointOfSale.setOtherwise([this](const QString&, const Notification& note) {
        bringToFront();
        // An unknown action is shown with its notification name and userInfo as compact JSON.
        const QString description =
            note.name + " " +
            QString::fromUtf8(QJsonDocument::fromVariant(note.userInfo).toJson(QJsonDocument::Compact));
        m_services.alerts->presentAlert(
            {"Inside handleKivoVideoNotification ...",
             QStringLiteral("Do NOT How To Handle This Notification:\n\n%1\n\n").arg(description), "OK", "",
             ""});
    });
}

void MyRecorderController::takeCustomerFromPointOfSale(const QVariantMap& info) {
    // The beep sounds on every SetCustomerID, even one that is then refused.
    m_services.alerts->beep();
    const QVariant id = info.value("customerID"), folder = info.value("folderPath");
    // Both fields must be text; a missing or numeric field is ignored without changing the
    // customer.
    if (id.typeId() != QMetaType::QString || folder.typeId() != QMetaType::QString) {
        kivoLog("SetCustomerID without a customerID and folderPath text: ignored");
        return;
    }
    if (!acceptCustomerID(id.toString(), "the point-of-sale system"))
        return;
    // A relative folder is refused and also drops the previous customer.
    if (!QFileInfo(folder.toString()).isAbsolute()) {
        kivoLog(QStringLiteral("Refusing the folderPath \"%1\": it is not an absolute path")
                    .arg(folder.toString().left(200)));
        m_services.alerts->beep();
        forgetCurrentCustomer();
        return;
    }
    fCurrentKivoCustomerID = id.toString();
    fCurrentKivoDailyFolderPath = folder.toString();
    // A new customer brings the window forward after the warning delay.
    setupWarningTimer1();
    setCustomerLine(fCurrentKivoCustomerID);
}

void MyRecorderController::offerSalesStationMode(const QString& action) {
    bringToFront();
    m_services.alerts->presentAlert(
        {"WARNING - WRONG Mode???",
         QStringLiteral(
             "The action[%1] is Only Handled When Kivo-Video.app is in the Sales Station Mode.\n\n")
             .arg(action),
         "Cancel", "Switch To Sales Station Mode", ""},
        window(), [self = QPointer(this)](int answer) {
            // AlertAlternateReturn is "Switch To Sales Station Mode"; "Cancel" leaves the mode as
            // it is.
            if (!self || answer != AlertAlternateReturn)
                return;
            self->m_services.defaults->setInteger(int(StationMode::Sales), sPrefStartupMode);
            // The mode is written out before the relaunch request, so the new process starts in
            // sales mode.
            self->m_services.defaults->synchronize();
            self->m_services.center->post(kAppDelegateNotification, {}, {{kKeyAction, "relaunchApp"}});
        });
}

void MyRecorderController::handleKivoXNotification(const Notification& note) {
    KIVO_ENTRY();
    const QVariantMap& info = note.userInfo;
    if (senderIsThisApplication(info))
        return;
    const QVariant action = info.value(kKeyAction);
    if (action.typeId() != QMetaType::QString ||
        action.toString().compare("newCustomerSittingStarted", Qt::CaseInsensitive) != 0)
        return;
    const QVariant value = info.value("value");
    if (value.typeId() != QMetaType::QString) {
        kivoLog("newCustomerSittingStarted without a customer ID text: ignored");
        return;
    }
    const QString id = value.toString();
    if (!acceptCustomerID(id, "a sitting announcement"))
        return;
    // With no current customer the announced ID is adopted without stopping anything or bringing
    // the window forward.
    if (fCurrentKivoCustomerID.isEmpty()) {
        fCurrentKivoCustomerID = id;
        return;
    }
    // The same ID, apart from case, changes nothing.
    if (id.compare(fCurrentKivoCustomerID, Qt::CaseInsensitive) == 0)
        return;
    // A different customer stops any take and withdraws pending questions; the daily folder path
    // stays as it was.
    stopRecording(nullptr);
    fCurrentKivoCustomerID = id;
    setupWarningTimer1();
}
