/*
 * Wraps a QMediaPlayer behind the MoviePlayer interface and keeps its own status: load sets
 * Loading, the first LoadedMedia that has pictures or sound sets Ready, and any error sets Failed
 * once. The wanted rate is kept in m_rate and applied only once the movie is Ready. When the movie
 * plays backwards, or is sound only with no audio device, the player is paused and a 100 ms timer
 * moves m_steppedPosition by rate times real elapsed time and seeks there. A connection on the
 * video sink reports the first valid picture once per load.
 */
#include "player/QtMoviePlayer.h"

#include "platform/Log.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <cmath>

namespace {
// Steps of the own clock: often enough to look like motion, seldom enough for the decoder to keep up.
constexpr int kStepMs = 100;
constexpr double kMsPerSecond = 1000.0;
} // namespace

QtMoviePlayer::QtMoviePlayer(QObject* parent) : MoviePlayer(parent) {
    // Without a device m_audio stays null, and needsSteppedClock reads that null as the sign to
    // step by hand.
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = new QAudioOutput(this);
        m_player.setAudioOutput(m_audio);
    }
    m_steps.setInterval(kStepMs);
    connect(&m_steps, &QTimer::timeout, this, &QtMoviePlayer::step);
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMoviePlayer::mediaStatusChanged);
    // Backend errors go through fail, which keeps only the first message, so an error that also
    // produces InvalidMedia is reported once.
    connect(&m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { fail(text); });
}

QtMoviePlayer::~QtMoviePlayer() {
    // Signals are cut before stop so the stop's status changes never reach mediaStatusChanged
    // during destruction.
    disconnect(m_frameWatch);
    m_player.disconnect(this);
    m_player.stop();
}

void QtMoviePlayer::load(const QUrl& url) {
    // Cleared so the first valid picture of this movie is reported again.
    m_frameShown = false;
    m_error.clear();
    setStatus(Status::Loading);
    m_player.setSource(url);
}

void QtMoviePlayer::mediaStatusChanged(QMediaPlayer::MediaStatus status) {
    switch (status) {
    case QMediaPlayer::LoadedMedia:
        // Only a LoadedMedia that ends a load counts; once the status is Ready or Failed, later
        // ones are ignored.
        if (m_status != Status::Loading)
            break;
        if (!m_player.hasVideo() && !m_player.hasAudio()) {
            fail("The movie has neither pictures nor sound");
            break;
        }
        setStatus(Status::Ready);
        // Applies a rate asked for during loading, so setRate(1) before Ready starts play here.
        applyRate();
        break;
    case QMediaPlayer::InvalidMedia:
        fail(m_player.errorString().isEmpty() ? QStringLiteral("The movie cannot be played")
                                              : m_player.errorString());
        break;
    case QMediaPlayer::EndOfMedia:
        // Only forward play ends here; backward play runs on the stepped clock, and step reports
        // its edges.
        if (m_status == Status::Ready && m_rate > 0) {
            m_rate = 0;
            emit reachedEnd();
        }
        break;
    default:
        break;
    }
}

void QtMoviePlayer::fail(const QString& error) {
    if (m_status == Status::Failed)
        return;
    m_error = error;
    m_steps.stop();
    m_rate = 0;
    m_player.stop();
    setStatus(Status::Failed);
}

void QtMoviePlayer::setStatus(Status status) {
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(status);
}

bool QtMoviePlayer::hasVideo() const {
    return m_player.hasVideo();
}

double QtMoviePlayer::duration() const {
    return m_player.duration() / kMsPerSecond;
}

double QtMoviePlayer::position() const {
    // While stepping, the player's own position lags behind the seeks, so the stepped value is the
    // truth.
    return m_steps.isActive() ? m_steppedPosition : m_player.position() / kMsPerSecond;
}

void QtMoviePlayer::seek(double seconds) {
    if (!std::isfinite(seconds))
        return;
    const double length = duration();
    // With a length of 10 s, seek(12) gives 10 and seek(-3) gives 0; with no known length yet (0),
    // only the lower bound applies.
    seconds = std::max(0.0, length > 0 ? std::min(seconds, length) : seconds);
    // Keeps the stepped clock continuing from the seek target instead of jumping back.
    m_steppedPosition = seconds;
    m_player.setPosition(qint64(std::llround(seconds * kMsPerSecond)));
}

void QtMoviePlayer::setRate(double rate) {
    if (!std::isfinite(rate))
        return;
    m_rate = rate;
    // Before the movie is ready the rate waits; it applies once loading ends.
    if (m_status == Status::Ready)
        applyRate();
}

bool QtMoviePlayer::needsSteppedClock() const {
    // Backwards, or sound with no device to play it on (the backend's clock then stands still).
    return m_rate < 0 || (!m_audio && !m_player.hasVideo());
}

void QtMoviePlayer::applyRate() {
    if (m_rate != 0 && needsSteppedClock()) {
        m_player.pause();
        // Already stepping: a new rate only changes the step size, and the position carries on.
        if (!m_steps.isActive()) {
            m_steppedPosition = m_player.position() / kMsPerSecond;
            m_sinceStep.start();
            m_steps.start();
        }
        return;
    }
    // Leaving the stepped clock, the player resumes from the last position step seeked to.
    m_steps.stop();
    if (m_rate == 0) {
        // Paused, also right after loading: the paused player shows the current picture.
        m_player.pause();
        return;
    }
    m_player.setPlaybackRate(m_rate);
    m_player.play();
}

void QtMoviePlayer::step() {
    // Rate times real elapsed time: at rate -2 with 100 ms since the last step, the position moves
    // back 0.2 s.
    m_steppedPosition += m_rate * (m_sinceStep.restart() / kMsPerSecond);
    const double length = duration();
    const bool atStart = m_steppedPosition <= 0, atEnd = m_steppedPosition >= length;
    if (atStart || atEnd) {
        m_steps.stop();
        m_rate = 0;
        // The position is pinned exactly to the edge, and the rate is set to 0 before the signal
        // so listeners see a paused player.
        m_player.setPosition(atStart ? 0 : m_player.duration());
        if (atStart)
            emit reachedStart();
        else
            emit reachedEnd();
        return;
    }
    m_player.setPosition(qint64(std::llround(m_steppedPosition * kMsPerSecond)));
}

void QtMoviePlayer::setVolume(float volume) {
    m_volume = volume;
    // The volume is remembered even with no device to apply it to.
    if (m_audio)
        m_audio->setVolume(volume);
}

void QtMoviePlayer::setVideoOutput(QVideoWidget* output) {
    // The previous output's watch is dropped before switching; nullptr leaves no watch.
    disconnect(m_frameWatch);
    m_output = output;
    m_player.setVideoOutput(output);
    if (output)
        watchFrames();
}

void QtMoviePlayer::watchFrames() {
    m_frameWatch = connect(m_output->videoSink(), &QVideoSink::videoFrameChanged, this,
                           [this](const QVideoFrame& frame) {
                               // Only the first valid picture since load is reported; the
                               // connection then removes itself.
                               if (m_frameShown || !frame.isValid())
                                   return;
                               m_frameShown = true;
                               disconnect(m_frameWatch);
                               emit firstFrameShown();
                           });
    // A paused player shows its current picture once it has a place to show it.
    if (m_status == Status::Ready && m_rate == 0)
        m_player.pause();
}
