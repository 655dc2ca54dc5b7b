/*
 * Drives the movie view: it loads the AVMovieView layout, finds its outlets and connects the
 * buttons and sliders to a MoviePlayer made by the factory (QtMoviePlayer by default). setup()
 * needs m_fileURL set; it builds a fresh player, and the player's status moves the phase from
 * Loading to Ready or Unplayable, while close() returns it to None. The rate is the single
 * playback control (0 paused, 1 playing, steps of 2 for fast forward and rewind). Each rate change
 * updates the play icon, posts a notification and the reported state, and a timer keeps the time
 * slider in step.
 */
#include "player/AVMovieViewController.h"

#include "platform/Bundle.h"
#include "platform/Defaults.h"
#include "platform/LayoutLoader.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/PrefKeys.h"
#include "player/MoviePlayer.h"
#include "player/QtMoviePlayer.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QVideoWidget>
#include <cmath>

namespace {
// The slider counts tenths of a second.
constexpr double kSliderUnitsPerSecond = 10.0;
// Ten refreshes a second, matching the slider's tenth-of-a-second units.
constexpr int kTimeObserverIntervalMs = 100;
// Fast forward goes 1 -> 2 -> 4 -> 6, and from any rate below 2 (even -4) it jumps to 2; rewind
// mirrors this, with any rate above -2 going to -2.
constexpr double kFastStep = 2.0;
// Shorter than this, a "movie" is a still picture (one frame, or no length at all): starting it over
// would end it again at once, over and over, and flood the event loop.
constexpr double kShortestLoop = 0.5;

// An empty icon when the image resource is missing, so the button simply shows no picture.
QIcon buttonImage(const QString& name) {
    const QString path = Bundle::pathForResource(name, "png");
    return path.isEmpty() ? QIcon() : QIcon(path);
}
} // namespace

AVMovieViewController::AVMovieViewController(const Services& services, QObject* parent)
    : AVMovieViewController(
          services, [] { return new QtMoviePlayer; }, parent) {}

// The factory is called only in setup(), once per movie, so any MoviePlayer subclass can be
// supplied.
AVMovieViewController::AVMovieViewController(const Services& services, PlayerFactory factory, QObject* parent)
    : QObject(parent), m_services(services), m_factory(std::move(factory)) {
    m_timeObserver.setInterval(kTimeObserverIntervalMs);
    connect(&m_timeObserver, &QTimer::timeout, this, &AVMovieViewController::updateTimeSlider);
    // Whoever posts it (the kiosk's big button, a foot switch), it toggles this view's playback.
    if (m_services.center)
        m_services.center->addObserver(this, kPlayMovieNotification,
                                       [this](const Notification&) { playPauseToggle(nullptr); });
}

AVMovieViewController::~AVMovieViewController() {
    if (m_player) {
        // Disconnected first so no signal from the player reaches this object while it is being
        // torn down.
        m_player->disconnect(this);
        m_player->setVideoOutput(nullptr);
        delete m_player;
    }
    // A view never put into a window is still ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

// Loaded once; a failed load returns nullptr and is tried again on the next call. Outlets are
// found right after loading, so they exist before setup() uses them.
QWidget* AVMovieViewController::view() {
    if (!m_view) {
        m_view = LayoutLoader::load("AVMovieView");
        if (!m_view)
            return nullptr;
        // The layout is a view to embed, not a window of its own.
        m_view->setWindowFlags(Qt::Widget);
        findOutlets();
    }
    return m_view;
}

// A missing outlet is logged and left null; every use in this controller checks for null first.
template <class T> T* AVMovieViewController::outlet(const char* name) const {
    T* found = m_view->findChild<T*>(name);
    if (!found)
        kivoLog(QStringLiteral("AVMovieView: outlet %1 is not connected").arg(name));
    return found;
}

void AVMovieViewController::findOutlets() {
    m_playerView = outlet<QWidget>("playerView");
    m_loadingSpinner = outlet<QProgressBar>("loadingSpinner");
    m_unplayableLabel = outlet<QLabel>("unplayableLabel");
    m_noVideoLabel = outlet<QLabel>("noVideoLabel");
    m_playPauseButton = outlet<QAbstractButton>("playPauseButton");
    m_fastForwardButton = outlet<QAbstractButton>("fastForwardButton");
    m_rewindButton = outlet<QAbstractButton>("rewindButton");
    m_timeSlider = outlet<QSlider>("timeSlider");
    // Looked up directly so a layout without a volume slider logs nothing.
    QSlider* volume = m_view->findChild<QSlider*>("volumeSlider"); // optional

    if (m_loadingSpinner) {
        m_loadingSpinner->setRange(0, 0); // busy, no progress
        m_loadingSpinner->hide();
    }
    hideLabels();
    if (QAbstractButton* button = m_playPauseButton) {
        button->setIcon(buttonImage("PlayON"));
        connect(button, &QAbstractButton::clicked, this, [this, button] { playPauseToggle(button); });
    }
    if (QAbstractButton* button = m_fastForwardButton) {
        button->setIcon(button->style()->standardIcon(QStyle::SP_MediaSeekForward));
        connect(button, &QAbstractButton::clicked, this, [this, button] { fastForward(button); });
    }
    if (QAbstractButton* button = m_rewindButton) {
        button->setIcon(button->style()->standardIcon(QStyle::SP_MediaSeekBackward));
        connect(button, &QAbstractButton::clicked, this, [this, button] { rewind(button); });
    }
    if (QSlider* slider = m_timeSlider) {
        // The slider is bound to currentTime: moving it seeks.
        connect(slider, &QSlider::actionTriggered, this, [this, slider](int action) {
            if (action != QAbstractSlider::SliderNoAction)
                setCurrentTime(slider->sliderPosition() / kSliderUnitsPerSecond);
        });
    }
    if (volume) {
        volume->setRange(0, 100);
        volume->setValue(std::lround(m_volume * 100));
        connect(volume, &QSlider::valueChanged, this, [this](int value) { setVolume(value / 100.0f); });
        // The blocker keeps the slider's valueChanged from calling setVolume again when the change
        // came from the controller.
        connect(this, &AVMovieViewController::volumeChanged, volume, [volume](float v) {
            const QSignalBlocker quiet(volume);
            volume->setValue(std::lround(v * 100));
        });
    }
    // The transport buttons stay disabled until a movie reaches Ready.
    enableTransport(false);
}

void AVMovieViewController::setup() {
    KIVO_ENTRY();
    // A second setup() tears down the previous player first, so only one player exists at a time.
    if (m_player)
        close();
    // Without a usable URL nothing is built and the controller stays as close() left it.
    if (!m_fileURL.isValid() || m_fileURL.isEmpty()) {
        kivoLog("AVMovieViewController: no movie to set up");
        return;
    }
    view();
    if (m_loadingSpinner)
        m_loadingSpinner->show();
    hideLabels();

    // The connections are made before load(), so no status change that loading causes is missed.
    m_player = m_factory();
    m_player->setParent(this);
    m_player->setVolume(m_volume);
    connect(m_player, &MoviePlayer::statusChanged, this, &AVMovieViewController::playerStatusChanged);
    connect(m_player, &MoviePlayer::firstFrameShown, this, &AVMovieViewController::showVideoLayer);
    connect(m_player, &MoviePlayer::reachedEnd, this, &AVMovieViewController::itemDidPlayToEnd);
    // Rewinding into the beginning stops at rate 0 instead of running past the start.
    connect(m_player, &MoviePlayer::reachedStart, this, [this] { setRate(0); });
    // Set before the kiosk toggle because canPlay() accepts Loading, which lets the rate go to 1
    // before the movie is ready.
    m_phase = Phase::Loading;
    notePlayerState();

    // A customer at the kiosk should not have to press play.
    if (m_services.defaults && m_services.defaults->boolForKey(sPrefRunSalesWindowInKioskMode))
        playPauseToggle(nullptr);
    m_player->load(m_fileURL);
}

void AVMovieViewController::playerStatusChanged() {
    if (!m_player)
        return;
    const MoviePlayer::Status status = m_player->status();
    // Ready acts only while Loading, so a repeated Ready status does not rebuild the video layer;
    // Failed acts only once, guarded by the Unplayable phase.
    if (status == MoviePlayer::Status::Ready && m_phase == Phase::Loading)
        setUpPlayback();
    else if (status == MoviePlayer::Status::Failed && m_phase != Phase::Unplayable) {
        // A broken or truncated file: the customer sees why nothing plays.
        m_phase = Phase::Unplayable;
        stopLoadingAnimation(m_player->errorString());
        if (m_playerLayer)
            m_playerLayer->hide();
        if (m_unplayableLabel)
            m_unplayableLabel->show();
        m_timeObserver.stop();
        setRate(0);
        enableTransport(false);
        // A zero duration tells listeners there is nothing to seek in.
        emit durationChanged(0);
    }
    notePlayerState();
}

void AVMovieViewController::setUpPlayback() {
    // The phase must be Ready before duration() is read below, since duration() answers 0 in any
    // other phase.
    m_phase = Phase::Ready;
    m_hasVideo = m_player->hasVideo();
    // With no video, no first picture will come to stop the spinner, so it is stopped here.
    if (!m_hasVideo) {
        // The sound still plays.
        stopLoadingAnimation();
        if (m_noVideoLabel)
            m_noVideoLabel->show();
    } else if (m_playerView) {
        // Any earlier video widget is replaced by a fresh one.
        delete m_playerLayer;
        auto* layer = new QVideoWidget(m_playerView);
        layer->setObjectName("playerLayer");
        layer->setAspectRatioMode(Qt::KeepAspectRatio);
        // In a grid layout the video fills cell 0,0; otherwise it takes the player view's current
        // rectangle once.
        if (auto* grid = qobject_cast<QGridLayout*>(m_playerView->layout()))
            grid->addWidget(layer, 0, 0);
        else
            layer->setGeometry(m_playerView->rect());
        layer->hide(); // shown with its first picture
        m_playerLayer = layer;
        m_player->setVideoOutput(layer);
    } else {
        stopLoadingAnimation(); // nowhere to show pictures
    }
    if (m_timeSlider)
        m_timeSlider->setRange(0, int(std::lround(duration() * kSliderUnitsPerSecond)));
    m_timeObserver.start();
    enableTransport(true);
    emit durationChanged(duration());
    updateTimeSlider();
}

void AVMovieViewController::showVideoLayer() {
    // The layer is shown only in Ready, so a first frame arriving after a failure leaves it
    // hidden.
    stopLoadingAnimation();
    if (m_playerLayer && m_phase == Phase::Ready)
        m_playerLayer->show();
}

void AVMovieViewController::stopLoadingAnimation(const QString& error) {
    if (m_loadingSpinner)
        m_loadingSpinner->hide();
    // Logs only when there is an error, with the file path so the failing movie can be found.
    if (!error.isEmpty())
        kivoLog(QStringLiteral("AVMovieViewController: %1 [%2]").arg(error, m_fileURL.toLocalFile()));
}

void AVMovieViewController::close() {
    KIVO_ENTRY();
    if (!m_player)
        return;
    // Paused before disconnecting so the rate change is still reported to the button, the
    // notification and the state.
    pause();
    m_timeObserver.stop();
    m_player->disconnect(this);
    m_player->setVideoOutput(nullptr);
    // Later: close() may run inside one of the player's own signals.
    m_player->deleteLater();
    m_player = nullptr;
    // The video widget can go at once because the player no longer outputs to it.
    delete m_playerLayer;
    m_phase = Phase::None;
    // Back to the defaults, so the next movie's state starts from "loading" and not from the
    // previous movie's flags.
    m_hasVideo = true;
    m_everPlayed = false;
    stopLoadingAnimation();
    hideLabels();
    enableTransport(false);
    if (m_timeSlider)
        m_timeSlider->setValue(0);
    emit durationChanged(0);
    notePlayerState();
}

void AVMovieViewController::playPauseToggle(QObject* sender) {
    KIVO_ENTRY();
    Q_UNUSED(sender);
    if (!canPlay())
        return;
    // Any rate but 1 (paused, fast forward or rewind) goes to normal play, and only normal play
    // pauses: at rate 4 a press gives 1.
    if (m_rate != 1.0) {
        // A movie standing at its end starts over.
        const double length = duration();
        // At or past the end the movie seeks to 0 first; with no known length (0 before Ready)
        // there is no seek.
        if (length > 0 && currentTime() >= length)
            m_player->seek(0);
        setRate(1.0);
    } else {
        setRate(0);
    }
}

void AVMovieViewController::fastForward(QObject* sender) {
    KIVO_ENTRY();
    Q_UNUSED(sender);
    if (canPlay())
        setRate(m_rate < kFastStep ? kFastStep : m_rate + kFastStep);
}

void AVMovieViewController::rewind(QObject* sender) {
    KIVO_ENTRY();
    Q_UNUSED(sender);
    if (canPlay())
        setRate(m_rate > -kFastStep ? -kFastStep : m_rate - kFastStep);
}

bool AVMovieViewController::canPlay() const {
    // Remote requests and "PlayMovieNotification" come whatever the buttons show.
    return m_player && (m_phase == Phase::Loading || m_phase == Phase::Ready);
}

void AVMovieViewController::pause() {
    if (m_player)
        setRate(0);
}

void AVMovieViewController::setRate(double rate) {
    if (!m_player)
        return;
    // The player always gets the rate, even an unchanged one; the bookkeeping and notifications
    // run only on a change. Any nonzero rate, rewind included, marks the movie as played.
    m_player->setRate(rate);
    if (rate == m_rate)
        return;
    m_rate = rate;
    if (rate != 0)
        m_everPlayed = true;
    rateDidChange();
}

void AVMovieViewController::rateDidChange() {
    // Only exactly 1.0 counts as playing, so fast forward and rewind show the play icon.
    const bool playing = m_rate == 1.0;
    if (m_playPauseButton)
        m_playPauseButton->setIcon(buttonImage(playing ? "PauseOFF" : "PlayON"));
    emit rateChanged(m_rate);
    if (m_services.center)
        m_services.center->post(kAVMovieViewNotificaiton, QVariant::fromValue<QObject*>(this),
                                {{"command", playing ? "SetAsPauseButton" : "SetAsPlayButton"}});
    notePlayerState();
}

void AVMovieViewController::itemDidPlayToEnd() {
    // Loop: start again from the beginning at normal speed.
    if (!m_player)
        return;
    // A movie under 0.5 s only has its state set to paused; the player is not told again, since it
    // already stopped at the end.
    if (m_player->duration() < kShortestLoop) {
        kivoLog(QStringLiteral("%1 is too short to play in a loop").arg(m_fileURL.toLocalFile()));
        m_rate = 0;
        rateDidChange();
        return;
    }
    m_player->seek(0);
    // Reset to 0 so setRate(1.0) sees a change and runs rateDidChange again, even when the rate
    // was 1 before the end.
    m_rate = 0; // the player paused at the end
    setRate(1.0);
}

double AVMovieViewController::currentTime() const {
    return m_player ? m_player->position() : 0;
}

void AVMovieViewController::setCurrentTime(double seconds) {
    if (!m_player || !std::isfinite(seconds))
        return;
    // Seeks land on whole seconds: a slider position of 124 (12.4 s) seeks to 12 s, and negative
    // times go to 0.
    m_player->seek(std::max(0.0, std::round(seconds)));
    updateTimeSlider();
}

double AVMovieViewController::duration() const {
    // Zero outside Ready, including while the movie loads.
    return m_player && m_phase == Phase::Ready ? m_player->duration() : 0;
}

float AVMovieViewController::volume() const {
    return m_volume;
}

void AVMovieViewController::setVolume(float volume) {
    if (!std::isfinite(volume))
        return;
    // 1.5 becomes 1.0; NaN and infinity were ignored above. The value is kept even without a
    // player, and the next setup() hands it to the new player.
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_player)
        m_player->setVolume(volume);
    if (volume != m_volume) {
        m_volume = volume;
        emit volumeChanged(volume);
    }
}

void AVMovieViewController::updateTimeSlider() {
    // Skipped while the user holds the knob, so the timer does not pull it away during a drag.
    if (m_timeSlider && !m_timeSlider->isSliderDown())
        m_timeSlider->setValue(int(std::lround(currentTime() * kSliderUnitsPerSecond)));
}

void AVMovieViewController::hideLabels() {
    for (QLabel* label : {m_unplayableLabel.data(), m_noVideoLabel.data()})
        if (label)
            label->hide();
}

void AVMovieViewController::enableTransport(bool enabled) {
    for (QAbstractButton* button :
         {m_playPauseButton.data(), m_fastForwardButton.data(), m_rewindButton.data()})
        if (button)
            button->setEnabled(enabled);
}

// In Ready the order is: no video gives "novideo", any nonzero rate gives "playing", a pause after
// any playback gives "paused", and otherwise "ready".
QString AVMovieViewController::playerState() const {
    switch (m_phase) {
    case Phase::None:
        return "none";
    case Phase::Loading:
        return "loading";
    case Phase::Unplayable:
        return "unplayable";
    case Phase::Ready:
        break;
    }
    if (!m_hasVideo)
        return "novideo";
    if (m_rate != 0)
        return "playing";
    return m_everPlayed ? "paused" : "ready";
}

void AVMovieViewController::notePlayerState() {
    const QString state = playerState();
    // Emits only on a change, so listeners see each state once however often this is called.
    if (state != m_reportedState) {
        m_reportedState = state;
        emit playerStateChanged(state);
    }
}
