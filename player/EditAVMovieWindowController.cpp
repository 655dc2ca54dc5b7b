/*
 * Runs the trim editor window: it loads a movie file asynchronously into a media player, lets the
 * user set an in and an out point on sliders counted in hundredths of a second, plays the
 * selection, builds a composition of the chosen range and exports it to a fixed file on the
 * desktop. The window's buttons and the named station actions reach the same methods. A generation
 * counter turns away asset loads that finish after a newer movie was asked for. m_shownOffset and
 * m_shownLength map the shown timeline onto the original file, so a trim of a trim cuts from the
 * range already shown. Every outcome goes through finish(), which emits sheetDidEnd or calls the
 * delegate.
 */
#include "player/EditAVMovieWindowController.h"

#include "media/AssetExportSession.h"
#include "media/MovieComposition.h"
#include "platform/AlertPresenter.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThread.h"
#include "player/TrimRules.h"
#include "storage/ZQLogFileManager.h"

#include <QAbstractButton>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>
#include <cmath>

using TrimRules::timeStringForTimeInterval;

namespace {
// Sliders count hundredths of a second, the editor's timescale.
constexpr double kSliderScale = 100.0;
} // namespace

EditAVMovieWindowController::EditAVMovieWindowController(const QString& layoutName, const Services& services,
                                                         QObject* parent)
    : WindowController(layoutName, services, parent) {
    // The actions are given a getter rather than an editor; the editor is looked up each time an
    // action runs, and when the getter returns nullptr the action only logs.
    addStationActions(m_stationActions, [this] { return this; });
    m_stationActions.setStateProvider([this] { return editorState(); });
}

void EditAVMovieWindowController::addStationActions(
    StationActions& actions, const std::function<EditAVMovieWindowController*()>& target) {
    using Editor = EditAVMovieWindowController;
    // The inner lambda copies target, name and action, because it is called long after this helper
    // returns; only actions is taken by reference, and it is used only during this call.
    const auto add = [&actions, target](const QString& name, const std::function<void(Editor&)>& action) {
        actions.add(name, [target, name, action] {
            if (Editor* editor = target())
                action(*editor);
            else
                kivoLog(QStringLiteral("No trim editor is open for %1").arg(name));
        });
    };
    add("playSelection", &Editor::playSelection);
    add("trim", &Editor::trim);
    add("revertToOriginal", &Editor::revertToOriginal);
    add("cropAndSave", &Editor::cropAndSave);
    add("saveWithoutEdit", &Editor::saveWithoutEdit);
    add("cancel", &Editor::cancel);
    // The first argument of stepSlider picks the slider: false steps the in point, true steps the
    // out point.
    add("stepInPointForward", [](Editor& e) { e.stepSlider(false, true); });
    add("stepInPointBack", [](Editor& e) { e.stepSlider(false, false); });
    add("stepOutPointForward", [](Editor& e) { e.stepSlider(true, true); });
    add("stepOutPointBack", [](Editor& e) { e.stepSlider(true, false); });
}

// in and out are in seconds on the shown timeline; duration stays 0 until the player has loaded
// the movie.
QJsonObject EditAVMovieWindowController::editorState() const {
    return QJsonObject{{"movie", moviePath()}, {"duration", duration()},         {"in", m_setIn},
                       {"out", m_setOut},      {"showingTrim", isShowingTrim()}, {"exporting", m_exporting}};
}

EditAVMovieWindowController::~EditAVMovieWindowController() {
    // Raising the generation turns away any asset load that is still in flight.
    ++m_generation;
    m_exportSession.reset(); // waits for an export still running
    if (m_player)
        m_player->stop();
}

QString EditAVMovieWindowController::getTrimmedMoviePath() {
    // The desktop folder is created when it is missing; each export writes over the same file name
    // there.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QDir().mkpath(desktop);
    return desktop + "/" + kTrimmedMovieFileName;
}

// A URL gives its local file path, a string is taken as a path, and any other value gives an empty
// path, which loadMovie treats as nothing to load.
QString EditAVMovieWindowController::moviePath() const {
    if (m_movieRef.typeId() == QMetaType::QUrl)
        return m_movieRef.toUrl().toLocalFile();
    if (m_movieRef.typeId() == QMetaType::QString)
        return m_movieRef.toString();
    return {};
}

void EditAVMovieWindowController::windowDidLoad() {
    KIVO_ENTRY();
    QWidget* w = window();
    w->installEventFilter(this);
    w->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // Outlets may be missing from the layout, so every later use of them checks for nullptr first.
    mSlideIn = outlet<QSlider>("mSlideIn");
    mSlideOut = outlet<QSlider>("mSlideOut");
    mSlideHead = outlet<QSlider>("mSlideHead");
    tSlideInValue = outlet<QLabel>("tSlideInValue");
    tSlideOutValue = outlet<QLabel>("tSlideOutValue");
    tSelectionLength = outlet<QLabel>("tSelectionLength");
    playPauseButton = outlet<QAbstractButton>("playPauseButton");
    revertButton = outlet<QAbstractButton>("revertButton");
    playerView = outlet<QWidget>("playerView");
    loadingSpinner = outlet<QProgressBar>("loadingSpinner");

    // A button that the layout lacks is skipped rather than connected.
    const auto wire = [this](const char* name, void (EditAVMovieWindowController::*action)()) {
        if (auto* button = outlet<QAbstractButton>(name))
            connect(button, &QAbstractButton::clicked, this, action);
    };
    wire("playPauseButton", &EditAVMovieWindowController::playSelection);
    wire("trimButton", &EditAVMovieWindowController::trim);
    wire("revertButton", &EditAVMovieWindowController::revertToOriginal);
    wire("saveButton", &EditAVMovieWindowController::cropAndSave);
    wire("saveWithoutEditButton", &EditAVMovieWindowController::saveWithoutEdit);
    wire("cancelButton", &EditAVMovieWindowController::cancel);
    // Every move of the user's counts: a drag, a click on the groove, the keys. The editor's own
    // settings of the sliders are made with their signals blocked.
    if (mSlideIn)
        connect(mSlideIn, &QSlider::valueChanged, this, &EditAVMovieWindowController::setInSelection);
    if (mSlideOut)
        connect(mSlideOut, &QSlider::valueChanged, this, &EditAVMovieWindowController::setOutSelection);

    // Set-up: the player, its picture inside the player view, the busy indicator spinning.
    m_player = new QMediaPlayer(this);
    // An audio output is attached only when the system has an audio device; without one the player
    // plays without sound.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
    }
    if (playerView) {
        // The video widget stays hidden until the loaded media turns out to have video.
        m_videoWidget = new QVideoWidget(playerView);
        auto* layout = playerView->layout() ? playerView->layout() : new QVBoxLayout(playerView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_videoWidget);
        m_videoWidget->hide();
        m_player->setVideoOutput(m_videoWidget);
    }
    if (loadingSpinner) {
        // A range of 0 to 0 makes the progress bar show a busy indicator instead of a percentage.
        loadingSpinner->setRange(0, 0);
        loadingSpinner->show();
    }
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) {
            if (playPauseButton)
                playPauseButton->setEnabled(false);
            stopLoadingAnimationAndHandleError(m_player->errorString());
        } else if (status == QMediaPlayer::LoadedMedia && !m_ready && isPlayingLoadedAsset()) {
            // m_ready must be set before setSliders, because duration() returns 0 until it is,
            // which would leave every slider with a range of 0.
            m_ready = true;
            setSliders();
            setCurrentTime(0);
            if (playPauseButton)
                playPauseButton->setEnabled(true);
            stopLoadingAnimationAndHandleError({});
            if (m_videoWidget && m_player->hasVideo())
                m_videoWidget->show();
            Q_EMIT movieReady(true);
        }
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this,
            &EditAVMovieWindowController::updatePlayButton);
    connect(m_player, &QMediaPlayer::positionChanged, this, &EditAVMovieWindowController::checkBoundaries);
    // The playhead follows playback ten times a second.
    m_headTimer = new QTimer(this);
    m_headTimer->setInterval(100);
    // setSliderSeconds blocks the slider's signals, so moving the playhead here never seeks, and
    // it leaves the slider alone while the user holds it.
    connect(m_headTimer, &QTimer::timeout, this, [this] { setSliderSeconds(mSlideHead, currentTime()); });
    m_headTimer->start();
    // Play stays disabled until the media has loaded.
    if (playPauseButton)
        playPauseButton->setEnabled(false);
    updatePlayButton();
    loadMovie();
}

bool EditAVMovieWindowController::eventFilter(QObject* watched, QEvent* event) {
    // Only the owner closes the window, after an outcome.
    if (watched == window() && event->type() == QEvent::Close && !m_allowClose) {
        event->ignore();
        return true;
    }
    return WindowController::eventFilter(watched, event);
}

void EditAVMovieWindowController::beginSheetOnWindow(QWidget* parentWindow) {
    QWidget* w = window();
    if (!w)
        return;
    // With a parent the window becomes a window-modal sheet on it; without one it is shown as a
    // top-level window.
    if (parentWindow) {
        w->setParent(parentWindow, Qt::Sheet | Qt::Dialog);
        w->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
        w->setWindowModality(Qt::WindowModal);
    }
    w->show();
    w->raise();
}

void EditAVMovieWindowController::orderOut() {
    if (m_player)
        m_player->pause();
    // The window is closed only when it is already loaded, so orderOut never loads it just to
    // close it.
    if (QWidget* w = isWindowLoaded() ? window() : nullptr) {
        m_allowClose = true;
        w->close();
        m_allowClose = false;
    }
}

void EditAVMovieWindowController::setMovieRef(const QVariant& movieRef) {
    KIVO_ENTRY();
    if (movieRef.typeId() != QMetaType::QString && movieRef.typeId() != QMetaType::QUrl)
        return; // nothing to load: the window stays as it is
    m_movieRef = movieRef;
    // If the window is not loaded yet, windowDidLoad calls loadMovie later and picks up the stored
    // reference then.
    if (isWindowLoaded())
        loadMovie();
}

void EditAVMovieWindowController::loadMovie() {
    KIVO_ENTRY();
    const QString path = moviePath();
    if (path.isEmpty())
        return;
    QFile::remove(getTrimmedMoviePath()); // left from an earlier edit
    // Each load takes a new generation, so a load that finishes after a newer one was started is
    // dropped in setUpPlaybackOfAsset.
    const int generation = ++m_generation;
    m_ready = false;
    m_mAVMovieAsset = MovieAsset::assetWithURL(path);
    if (loadingSpinner)
        loadingSpinner->show();
    // The keys may finish loading on another thread; the result is moved to the main thread, and
    // the guarded pointer drops it when the editor has been destroyed meanwhile.
    QPointer<EditAVMovieWindowController> self(this);
    const auto asset = m_mAVMovieAsset;
    asset->loadValuesAsynchronouslyForKeys({"playable", "hasProtectedContent", "tracks", "duration"},
                                           [self, asset, generation] {
                                               MainThread::runOnMain([self, asset, generation] {
                                                   if (self)
                                                       self->setUpPlaybackOfAsset(asset, generation);
                                               });
                                           });
}

void EditAVMovieWindowController::setUpPlaybackOfAsset(const std::shared_ptr<MovieAsset>& asset,
                                                       int generation) {
    // The result of an older load arrives after a newer one was started.
    if (generation != m_generation)
        return;
    // The first key that failed ends the set-up; without an error text the message names the key,
    // as in "duration could not be read".
    for (const char* key : {"playable", "hasProtectedContent", "tracks", "duration"}) {
        QString error;
        if (asset->statusOfValueForKey(key, &error) == KeyValueStatus::Failed) {
            showNoMovie(error.isEmpty() ? QStringLiteral("%1 could not be read").arg(key) : error);
            return;
        }
    }
    if (!asset->isPlayable() || asset->hasProtectedContent()) {
        showNoMovie({});
        return;
    }
    if (const auto video = asset->firstTrack(MediaType::Video)) {
        QSizeF picture = video->presentationDimensions(true);
        // A rotation of 90 or 270 swaps the picture's sides, so a 1920x1080 track turned by 90 is
        // fitted as 1080x1920; 0 or 180 leaves it as it is.
        if (video->rotation % 180 != 0)
            picture.transpose();
        fitWindowToPicture(picture);
    } else {
        stopLoadingAnimationAndHandleError({}); // sound only: it still plays
    }
    // A new movie starts untrimmed: the shown timeline is the whole file again and no out boundary
    // stops playback.
    m_composition.reset();
    m_boundaryOut.reset();
    m_originalAssetDuration = asset->duration().seconds();
    m_shownOffset = 0;
    m_shownLength = m_originalAssetDuration;
    if (revertButton)
        revertButton->setEnabled(false);
    m_player->setSource(QUrl()); // the same file again must load again
    m_player->setSource(QUrl::fromLocalFile(asset->path()));
    // m_ready is still false here, so the sliders get a range of 0 until the LoadedMedia handler
    // sets them again with the real duration.
    setSliders();
}

void EditAVMovieWindowController::showNoMovie(const QString& error) {
    // Nothing of an earlier movie stays to be played, trimmed or saved in this one's name.
    m_player->setSource(QUrl());
    if (m_videoWidget)
        m_videoWidget->hide();
    m_composition.reset();
    m_boundaryOut.reset();
    // With a length of 0, duration(), the slider ranges and the selection all fall to 0.
    m_originalAssetDuration = m_shownOffset = m_shownLength = 0;
    if (playPauseButton)
        playPauseButton->setEnabled(false);
    if (revertButton)
        revertButton->setEnabled(false);
    setSliders();
    stopLoadingAnimationAndHandleError(error);
    Q_EMIT movieReady(false);
}

void EditAVMovieWindowController::fitWindowToPicture(QSizeF picture) {
    if (!playerView || picture.isEmpty()) {
        kivoLog(QStringLiteral("Error generating asset image %1").arg(moviePath()));
        return;
    }
    // With a player view 640 wide and 400 high and a 1920x1080 picture, the aspect is about 1.778
    // and the needed height is 360, so delta is -40 and the window shrinks by 40.
    const double aspect = picture.width() / picture.height();
    const int delta = int(std::ceil(playerView->width() / aspect)) - playerView->height();
    if (delta == 0)
        return;
    QWidget* w = window();
    w->resize(w->width(), w->height() + delta); // the top edge stays where it is
}

bool EditAVMovieWindowController::isPlayingLoadedAsset() const {
    // The player still reports on the movie before while the next one's keys load.
    return m_mAVMovieAsset && m_player->source() == QUrl::fromLocalFile(m_mAVMovieAsset->path());
}

double EditAVMovieWindowController::duration() const {
    // This is the shown length, which after a trim is the trimmed range rather than the file's
    // duration.
    return m_ready ? m_shownLength : 0;
}

double EditAVMovieWindowController::currentTime() const {
    // The player counts milliseconds in the original file; with a shown offset of 12.5 s, a
    // position of 15000 ms reads as 2.5 s, and positions before the offset read as 0.
    return m_player ? std::max(0.0, m_player->position() / 1000.0 - m_shownOffset) : 0;
}

void EditAVMovieWindowController::setCurrentTime(double seconds) {
    // Shown seconds are moved onto the original file by adding the offset before
    // TrimRules::playerPosition converts them.
    if (m_player)
        m_player->setPosition(TrimRules::playerPosition(m_shownOffset + seconds));
}

bool EditAVMovieWindowController::isPlaying() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void EditAVMovieWindowController::setSliderSeconds(QSlider* slider, double seconds) {
    if (slider && !slider->isSliderDown()) {
        const QSignalBlocker quiet(slider);
        // The value is rounded to hundredths, so 3.456 s becomes 346; the blocked signals keep
        // this from running setInSelection or setOutSelection.
        slider->setValue(int(std::lround(seconds * kSliderScale)));
    }
}

// Resets the selection to the whole shown timeline: a duration of 12.34 s gives each slider a
// maximum of 1234, the in point 0 and the out point 12.34.
void EditAVMovieWindowController::setSliders() {
    const int maximum = int(std::lround(duration() * kSliderScale));
    for (QSlider* slider : {mSlideIn.data(), mSlideOut.data(), mSlideHead.data()})
        if (slider) {
            const QSignalBlocker quiet(slider);
            slider->setRange(0, maximum);
        }
    m_setIn = 0;
    setSliderSeconds(mSlideIn, 0);
    if (tSlideInValue)
        tSlideInValue->setText(timeStringForTimeInterval(0));
    m_setOut = duration();
    setSliderSeconds(mSlideOut, m_setOut);
    if (tSlideOutValue)
        tSlideOutValue->setText(timeStringForTimeInterval(m_setOut));
    setMovieSelection();
}

MediaTimeRange EditAVMovieWindowController::setMovieSelection() {
    // The label shows the length from TrimRules::selectionLength, and the range returned is the
    // one that performTrimWithAsset cuts.
    if (tSelectionLength)
        tSelectionLength->setText(timeStringForTimeInterval(TrimRules::selectionLength(m_setIn, m_setOut)));
    return TrimRules::selection(m_setIn, m_setOut);
}

void EditAVMovieWindowController::setInSelection() {
    if (mSlideIn)
        m_setIn = mSlideIn->value() / kSliderScale;
    if (tSlideInValue)
        tSlideInValue->setText(timeStringForTimeInterval(m_setIn));
    setMovieSelection();
    // Seeking to the in point shows its frame; unlike the out point, it sets no boundary for
    // playback.
    setCurrentTime(m_setIn);
}

void EditAVMovieWindowController::setOutSelection() {
    if (mSlideOut)
        m_setOut = mSlideOut->value() / kSliderScale;
    if (tSlideOutValue)
        tSlideOutValue->setText(timeStringForTimeInterval(m_setOut));
    setMovieSelection();
    setCurrentTime(m_setOut);
    m_boundaryOut = m_setOut; // playback now stops here
}

void EditAVMovieWindowController::stepSlider(bool outPoint, bool forward) {
    // triggerAction moves the slider by its page step and emits valueChanged, so the same handlers
    // run as for a move by the user.
    if (QSlider* slider = outPoint ? mSlideOut.data() : mSlideIn.data())
        slider->triggerAction(forward ? QAbstractSlider::SliderPageStepAdd
                                      : QAbstractSlider::SliderPageStepSub);
}

void EditAVMovieWindowController::checkBoundaries() {
    // Called on every position change of the player; the player keeps playing the original file,
    // so this check is what ends playback at the out point or at the end of a shown trim.
    if (!isPlaying())
        return;
    // The out point once set, and the end of a shown trim, stop playback exactly there.
    std::optional<double> stop = m_boundaryOut;
    // With a trim shown, an out point past its end gives way to it: an out point of 8 s on a 5 s
    // trim stops playback at 5 s.
    if (m_composition && (!stop || *stop > m_shownLength))
        stop = m_shownLength;
    if (stop && currentTime() >= *stop) {
        m_player->pause();
        setCurrentTime(*stop);
    }
}

void EditAVMovieWindowController::updatePlayButton() {
    if (!playPauseButton)
        return;
    // The icon is set only when the resource file exists; the text is always set.
    const QString image = isPlaying() ? "PauseOFF" : "PlayON";
    const QString icon = Bundle::pathForResource(image, "png");
    if (QFile::exists(icon))
        playPauseButton->setIcon(QIcon(icon));
    playPauseButton->setText(isPlaying() ? tr("Pause") : tr("Play"));
}

void EditAVMovieWindowController::playSelection() {
    if (!m_player)
        return;
    if (isPlaying()) {
        m_player->pause();
        return;
    }
    // When TrimRules::playRestartsAtIn says so for the current time and the out point, playback
    // starts again from the in point.
    if (TrimRules::playRestartsAtIn(currentTime(), m_setOut))
        setCurrentTime(m_setIn);
    m_player->play();
}

void EditAVMovieWindowController::trim() {
    // Without a loaded movie there is nothing to cut, and the revert button stays as it was.
    if (!m_mAVMovieAsset || !m_ready)
        return; // no movie to cut from
    performTrimWithAsset(m_mAVMovieAsset);
    if (revertButton)
        revertButton->setEnabled(true);
}

void EditAVMovieWindowController::performTrimWithAsset(const std::shared_ptr<MovieAsset>& asset) {
    // A trim of a shown trim cuts from it: the selection is measured on the shown timeline.
    const MediaTimeRange selected = setMovieSelection();
    // With a shown offset of 10 s and a selection from 2 s lasting 3 s, the cut covers 12 s to 15
    // s of the original file, and the new offset and length become 12 and 3.
    const double start = m_shownOffset + selected.start.seconds();
    const double length = selected.duration.seconds();
    const MediaTimeRange range{MediaTime::fromSeconds(start, 100), MediaTime::fromSeconds(length, 100)};
    m_composition = MovieComposition::composition();
    // Each media type gets a track only when the asset has one, so a movie with sound only yields
    // a composition with an audio track alone.
    for (MediaType type : {MediaType::Video, MediaType::Audio})
        if (const auto track = asset->firstTrack(type))
            m_composition->addMutableTrackWithMediaType(type)->insertTimeRange(range, asset, *track,
                                                                               MediaTime::make(0, 100));
    m_shownOffset = start;
    m_shownLength = length;
    reloadPlayerView();
}

void EditAVMovieWindowController::reloadPlayerView() {
    // The out boundary is cleared so that the new shown end applies, and the sliders are reset to
    // the new length with the playhead at the trim's start.
    m_player->pause();
    m_boundaryOut.reset();
    setSliders();
    setCurrentTime(0);
}

void EditAVMovieWindowController::revertToOriginal() {
    Alert alert;
    alert.messageText = "Revert to Original?";
    alert.informativeText = "All changes to this point will be lost.";
    alert.defaultButton = "Revert";
    alert.alternateButton = "Cancel";
    QPointer<EditAVMovieWindowController> self(this);
    // Only the default button reverts; the guarded pointer drops the answer when the editor is
    // gone before the sheet ends.
    m_services.alerts->beginSheet(alert, window(), [self](int answer) {
        if (!self || answer != AlertDefaultReturn)
            return;
        self->m_boundaryOut.reset();
        self->m_composition.reset();
        self->m_shownOffset = 0;
        self->m_shownLength = self->m_originalAssetDuration;
        if (self->revertButton)
            self->revertButton->setEnabled(false);
        self->m_player->pause();
        self->setSliders();
        self->setCurrentTime(0);
    });
}

void EditAVMovieWindowController::cropAndSave() {
    if (m_exporting)
        return;
    // TrimRules::saveDecision chooses from the sliders whether to export the trim, save the
    // original or ask.
    const double in = m_setIn, out = m_setOut;
    switch (TrimRules::saveDecision(isShowingTrim(), in, out, m_originalAssetDuration)) {
    case TrimRules::SaveDecision::ExportTrim:
        performExportWithAsset();
        return;
    case TrimRules::SaveDecision::OriginalChosen:
        saveWithoutEdit();
        return;
    case TrimRules::SaveDecision::Ask:
        break;
    }
    Alert alert;
    alert.messageText = "You Changed the Sliders?";
    alert.informativeText = "Do Want to Purchase Original Movie or Trimmed Movie";
    alert.defaultButton = "Cancel";
    alert.alternateButton = "Purchase Original Movie";
    alert.otherButton = "Trim and Purchase";
    QPointer<EditAVMovieWindowController> self(this);
    m_services.alerts->beginSheet(alert, window(), [self](int answer) {
        if (!self)
            return;
        // Trim and Purchase cuts the current selection first so that the export has a composition;
        // Cancel, the default button, leaves everything as it is.
        if (answer == AlertOtherReturn && self->m_mAVMovieAsset) {
            self->performTrimWithAsset(self->m_mAVMovieAsset);
            self->performExportWithAsset();
        } else if (answer == AlertAlternateReturn) {
            self->saveWithoutEdit();
        }
    });
}

void EditAVMovieWindowController::performExportWithAsset() {
    // Without a composition there is nothing to export, and a second call during an export is
    // ignored.
    if (!m_composition || m_exporting)
        return;
    exportWillBegin();
    const QString output = getTrimmedMoviePath();
    // The old output is removed first, so the file at that path only ever comes from this export.
    QFile::remove(output);
    m_exportSession = std::make_unique<AssetExportSession>(m_composition, AVAssetExportPresetPassthrough);
    m_exportSession->setOutputURL(output);
    m_exportSession->setOutputFileType(AVFileTypeQuickTimeMovie);
    QPointer<EditAVMovieWindowController> self(this);
    m_exportSession->exportAsynchronouslyWithCompletionHandler([self] {
        MainThread::runOnMain([self] {
            // The completion is handled on the main thread and dropped when the editor or its
            // session is already gone.
            if (!self || !self->m_exportSession)
                return;
            // m_exporting is cleared on every outcome, so a failed export can be tried again.
            self->m_exporting = false;
            const auto status = self->m_exportSession->status();
            const QString error = self->m_exportSession->error();
            if (status == AssetExportSession::Status::Completed) {
                self->exportDidEnd();
                return;
            }
            if (status == AssetExportSession::Status::Failed)
                kivoLog(QStringLiteral("exportSession Failed:%1").arg(error));
            else if (status == AssetExportSession::Status::Cancelled)
                kivoLog(QStringLiteral("exportSession Canceled:%1").arg(error));
            else
                kivoLog(QStringLiteral("exportSession Unknown???:%1").arg(error));
            self->exportDidFail(error);
        });
    });
}

void EditAVMovieWindowController::exportWillBegin() {
    // While exporting, cropAndSave and performExportWithAsset return at once and play is disabled.
    m_exporting = true;
    if (playPauseButton)
        playPauseButton->setEnabled(false);
    if (loadingSpinner)
        loadingSpinner->show();
}

void EditAVMovieWindowController::exportDidEnd() {
    stopLoadingAnimationAndHandleError({});
    if (playPauseButton)
        playPauseButton->setEnabled(true);
    if (revertButton)
        revertButton->setEnabled(false);
    finish(kTrimmedMovieWritten);
}

void EditAVMovieWindowController::exportDidFail(const QString& error) {
    // Nothing more is coming: the user sees so, and may change the selection and save again, or
    // cancel.
    stopLoadingAnimationAndHandleError({});
    // Play is enabled again only when a movie is loaded.
    if (playPauseButton)
        playPauseButton->setEnabled(m_ready);
    Alert alert;
    alert.style = Alert::Style::Critical;
    alert.messageText = QStringLiteral("The trimmed movie could not be written.");
    alert.informativeText = QStringLiteral("%1\n\nThe customer's movie is unchanged. See the log file:\n%2")
                                .arg(error.isEmpty() ? QStringLiteral("The export ended early.") : error,
                                     ZQLogFileManager::logFilePath());
    m_services.alerts->presentAlert(alert, window());
}

void EditAVMovieWindowController::stopLoadingAnimationAndHandleError(const QString& error) {
    if (loadingSpinner)
        loadingSpinner->hide();
    // An empty error only hides the spinner; anything else is also logged with the movie's path.
    if (!error.isEmpty())
        kivoLog(QStringLiteral("The trim editor cannot play %1: %2").arg(moviePath(), error));
}

void EditAVMovieWindowController::saveWithoutEdit() {
    finish(kOriginalChosen);
}

void EditAVMovieWindowController::cancel() {
    finish(kCancelled);
}

void EditAVMovieWindowController::finish(int code) {
    KIVO_ENTRY();
    // Playback is paused first on every outcome; finish does not close the window itself.
    if (m_player)
        m_player->pause();
    // In sheet mode only the signal carries the outcome and the delegate is not called.
    if (m_handleAsSheet) {
        Q_EMIT sheetDidEnd(code);
        return;
    }
    if (!m_mydelegate)
        return;
    // Any code other than the two save outcomes reaches the delegate as a cancel.
    if (code == kTrimmedMovieWritten)
        m_mydelegate->didSaveEditedMovie(this);
    else if (code == kOriginalChosen)
        m_mydelegate->didSaveWithoutEditing(this);
    else
        m_mydelegate->didCancelEditedMovie(this);
}
