#pragma once
// The real media backend: Qt Multimedia's QMediaPlayer (FFmpeg backend). Where it cannot play
// (backwards; a movie of sound only on a system without an audio device) it is paused and a clock of
// our own steps the position by seeking, at the rate asked for.
#include "player/MoviePlayer.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

class QAudioOutput;

class QtMoviePlayer : public MoviePlayer {
    Q_OBJECT
public:
    explicit QtMoviePlayer(QObject* parent = nullptr);
    ~QtMoviePlayer() override;

    void load(const QUrl& url) override;
    Status status() const override { return m_status; }
    QString errorString() const override { return m_error; }
    bool hasVideo() const override;
    double duration() const override;
    double position() const override;
    void seek(double seconds) override;
    void setRate(double rate) override;
    double rate() const override { return m_rate; }
    float volume() const override { return m_volume; }
    void setVolume(float volume) override;
    void setVideoOutput(QVideoWidget* output) override;

private:
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void fail(const QString& error);
    void setStatus(Status status);
    bool needsSteppedClock() const;
    void applyRate();
    void step();
    void watchFrames();

    QMediaPlayer m_player;
    // Only while the system has an audio device: Qt 6.4.2's FFmpeg backend crashes with an output
    // attached and none present.
    QAudioOutput* m_audio = nullptr;
    Status m_status = Status::Empty;
    QString m_error;
    double m_rate = 0;
    float m_volume = 1.0f;
    QPointer<QVideoWidget> m_output;
    QMetaObject::Connection m_frameWatch;
    bool m_frameShown = false;
    // The own clock: where its steps have got to, and the time since the last step.
    QTimer m_steps;
    QElapsedTimer m_sinceStep;
    double m_steppedPosition = 0;
};
