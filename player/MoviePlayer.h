#pragma once
// The media backend behind the playback views: loads one movie, plays it at a rate (negative
// rates play backwards), seeks, and tells when the movie is ready, when its first picture shows and
// when playback runs off either edge. The views only talk to this interface, so tests drive them
// with a fake; QtMoviePlayer is the real one.
#include <QObject>
#include <QString>
#include <QUrl>

class QVideoWidget;

class MoviePlayer : public QObject {
    Q_OBJECT
public:
    // Empty: nothing loaded. Loading: opening the file. Ready: duration and tracks known.
    // Failed: the file cannot be played (broken, truncated, no audio or video); see errorString.
    enum class Status { Empty, Loading, Ready, Failed };
    Q_ENUM(Status)

    using QObject::QObject;

    // Starts loading; statusChanged reports Ready or Failed (possibly before load returns).
    virtual void load(const QUrl& url) = 0;
    virtual Status status() const = 0;
    virtual QString errorString() const = 0;
    // Valid once Ready.
    virtual bool hasVideo() const = 0;
    virtual double duration() const = 0;

    virtual double position() const = 0;
    // Exact seek (no tolerance), in seconds; clamped to the movie.
    virtual void seek(double seconds) = 0;
    // 0 pauses; 1.0 is normal play. A rate asked for before the movie is Ready applies once it is.
    virtual void setRate(double rate) = 0;
    virtual double rate() const = 0;

    // 0 to 1.
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;

    // Where the pictures go; nullptr detaches. The widget may be destroyed after detaching.
    virtual void setVideoOutput(QVideoWidget* output) = 0;

signals:
    void statusChanged(MoviePlayer::Status status);
    // The first picture of the loaded movie has reached the video output.
    void firstFrameShown();
    // Playing forwards reached the end, or backwards the start; the player has paused (rate 0).
    void reachedEnd();
    void reachedStart();
};
