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
// Steps of backward play: often enough to look like motion, seldom enough for the decoder to keep up.
constexpr int kReverseStepMs = 100;
constexpr double kMsPerSecond = 1000.0;
} // namespace

QtMoviePlayer::QtMoviePlayer(QObject* parent) : MoviePlayer(parent) {
    if (!QMediaDevices::audioOutputs().isEmpty()) {
        m_audio = new QAudioOutput(this);
        m_player.setAudioOutput(m_audio);
    }
    m_reverseStep.setInterval(kReverseStepMs);
    connect(&m_reverseStep, &QTimer::timeout, this, &QtMoviePlayer::stepBackwards);
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, &QtMoviePlayer::mediaStatusChanged);
    connect(&m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { fail(text); });
}

QtMoviePlayer::~QtMoviePlayer() {
    disconnect(m_frameWatch);
    m_player.disconnect(this);
    m_player.stop();
}

void QtMoviePlayer::load(const QUrl& url) {
    m_frameShown = false;
    m_error.clear();
    setStatus(Status::Loading);
    m_player.setSource(url);
}

void QtMoviePlayer::mediaStatusChanged(QMediaPlayer::MediaStatus status) {
    switch (status) {
    case QMediaPlayer::LoadedMedia:
        if (m_status != Status::Loading)
            break;
        if (!m_player.hasVideo() && !m_player.hasAudio()) {
            fail("The movie has neither pictures nor sound");
            break;
        }
        setStatus(Status::Ready);
        applyRate();
        break;
    case QMediaPlayer::InvalidMedia:
        fail(m_player.errorString().isEmpty() ? QStringLiteral("The movie cannot be played")
                                              : m_player.errorString());
        break;
    case QMediaPlayer::EndOfMedia:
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
    m_reverseStep.stop();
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
    return m_reverseStep.isActive() ? m_reversePosition : m_player.position() / kMsPerSecond;
}

void QtMoviePlayer::seek(double seconds) {
    if (!std::isfinite(seconds))
        return;
    const double length = duration();
    seconds = std::max(0.0, length > 0 ? std::min(seconds, length) : seconds);
    m_reversePosition = seconds;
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

void QtMoviePlayer::applyRate() {
    if (m_rate < 0) {
        m_player.pause();
        if (!m_reverseStep.isActive()) {
            m_reversePosition = m_player.position() / kMsPerSecond;
            m_sinceStep.start();
            m_reverseStep.start();
        }
        return;
    }
    m_reverseStep.stop();
    if (m_rate == 0) {
        // Paused, also right after loading: the paused player shows the current picture.
        m_player.pause();
        return;
    }
    m_player.setPlaybackRate(m_rate);
    m_player.play();
}

void QtMoviePlayer::stepBackwards() {
    const double elapsed = m_sinceStep.restart() / kMsPerSecond;
    m_reversePosition += m_rate * elapsed;
    if (m_reversePosition <= 0) {
        m_reverseStep.stop();
        m_rate = 0;
        m_player.setPosition(0);
        emit reachedStart();
        return;
    }
    m_player.setPosition(qint64(std::llround(m_reversePosition * kMsPerSecond)));
}

void QtMoviePlayer::setVolume(float volume) {
    if (!std::isfinite(volume))
        return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    if (m_audio)
        m_audio->setVolume(volume);
    if (volume != m_volume) {
        m_volume = volume;
        emit volumeChanged(volume);
    }
}

void QtMoviePlayer::setVideoOutput(QVideoWidget* output) {
    disconnect(m_frameWatch);
    m_output = output;
    m_player.setVideoOutput(output);
    if (output)
        watchFrames();
}

void QtMoviePlayer::watchFrames() {
    m_frameWatch = connect(m_output->videoSink(), &QVideoSink::videoFrameChanged, this,
                           [this](const QVideoFrame& frame) {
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
