#pragma once
// The playback view both the sales and the output station show: one movie in a video surface with
// play/pause, fast forward and rewind buttons and a position slider. It loops the movie at its end
// and tells its owner, through "AVMovieViewNotificaiton", whether its play/pause control should show
// play or pause. Each new movie: close(), set fileURL, setup() (which makes a new player).
#include "platform/Services.h"

#include <QAbstractButton>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QSlider>
#include <QTimer>
#include <QUrl>
#include <QVideoWidget>
#include <functional>

class MoviePlayer;

class AVMovieViewController : public QObject {
    Q_OBJECT
    Q_PROPERTY(double rate READ rate NOTIFY rateChanged)
    Q_PROPERTY(double currentTime READ currentTime WRITE setCurrentTime)
    Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(float volume READ volume WRITE setVolume NOTIFY volumeChanged)
public:
    using PlayerFactory = std::function<MoviePlayer*()>;

    // The view plays through the real media backend.
    explicit AVMovieViewController(const Services& services, QObject* parent = nullptr);
    // Tests hand in a factory of fake players; setup() calls it once per movie.
    AVMovieViewController(const Services& services, PlayerFactory factory, QObject* parent = nullptr);
    ~AVMovieViewController() override;

    // The view of the layout "AVMovieView", loaded on first use (nullptr when the layout is missing).
    // The owner puts it into its window; the view is then the owner's child widget.
    QWidget* view();

    QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl& url) { m_fileURL = url; }

    // Loads fileURL and prepares playback; in kiosk mode playback starts as soon as it is ready.
    void setup();
    // Stops playback and lets go of the player and its video surface.
    void close();

    // The transport actions, as the buttons call them.
    void playPauseToggle(QObject* sender = nullptr);
    void fastForward(QObject* sender = nullptr);
    void rewind(QObject* sender = nullptr);
    // Stops playback (rate 0), as the owner does when it takes the movie away.
    void pause();

    // 0 paused, 1.0 playing, 2.0, 4.0, ... fast forward, -2.0, -4.0, ... rewind.
    double rate() const { return m_rate; }
    double currentTime() const;
    // Seeks to whole seconds (12.6 goes to 13).
    void setCurrentTime(double seconds);
    // The movie's duration once it is ready to play, else 0.
    double duration() const;
    float volume() const;
    void setVolume(float volume);

    // For remote state: "none", "loading", "ready", "playing", "paused", "unplayable", "novideo".
    QString playerState() const;

    // The current player (nullptr before setup and after close).
    MoviePlayer* player() const { return m_player; }

    // Outlets of the layout (nullptr before the view is loaded). playerLayer is the video surface
    // inside playerView; it exists only while a movie with video is set up.
    QWidget* playerView() const { return m_playerView; }
    QVideoWidget* playerLayer() const { return m_playerLayer; }
    QProgressBar* loadingSpinner() const { return m_loadingSpinner; }
    QLabel* unplayableLabel() const { return m_unplayableLabel; }
    QLabel* noVideoLabel() const { return m_noVideoLabel; }
    QAbstractButton* playPauseButton() const { return m_playPauseButton; }
    QAbstractButton* fastForwardButton() const { return m_fastForwardButton; }
    QAbstractButton* rewindButton() const { return m_rewindButton; }
    QSlider* timeSlider() const { return m_timeSlider; }

signals:
    void rateChanged(double rate);
    void durationChanged(double duration);
    void volumeChanged(float volume);
    void playerStateChanged(const QString& state);

private:
    enum class Phase { None, Loading, Ready, Unplayable };

    template <class T> T* outlet(const char* name) const;
    void findOutlets();
    void hideLabels();
    void setUpPlayback();
    void playerStatusChanged();
    void showVideoLayer();
    void stopLoadingAnimation(const QString& error = {});
    bool canPlay() const;
    void setRate(double rate);
    void rateDidChange();
    void itemDidPlayToEnd();
    void updateTimeSlider();
    void enableTransport(bool enabled);
    void notePlayerState();

    const Services m_services;
    PlayerFactory m_factory;
    QUrl m_fileURL;
    MoviePlayer* m_player = nullptr;
    double m_rate = 0;
    // Kept across movies: each movie gets a new player.
    float m_volume = 1.0f;
    Phase m_phase = Phase::None;
    bool m_hasVideo = true;
    bool m_everPlayed = false;
    QString m_reportedState = "none";
    // The periodic position observer (every 1/10 s while a movie is set up).
    QTimer m_timeObserver;

    QPointer<QWidget> m_view;
    QPointer<QWidget> m_playerView;
    QPointer<QVideoWidget> m_playerLayer;
    QPointer<QProgressBar> m_loadingSpinner;
    QPointer<QLabel> m_unplayableLabel;
    QPointer<QLabel> m_noVideoLabel;
    QPointer<QAbstractButton> m_playPauseButton;
    QPointer<QAbstractButton> m_fastForwardButton;
    QPointer<QAbstractButton> m_rewindButton;
    QPointer<QSlider> m_timeSlider;
};
