/*
 * Stands in for the media backend. The MoviePlayer overrides only store or return plain fields, so
 * every request from the controller can be read back. The helper methods set those fields and emit
 * the backend's signals when the test calls them. Status starts Empty, becomes Loading on load,
 * and turns Ready or Failed only when the test says so. seek records each target in seeks and
 * moves the position there at once.
 */
#pragma once
// A media backend the test drives by hand: it records what the view asks of it and reports
// loading, pictures and edges when told to.
#include "player/MoviePlayer.h"

#include <QList>

class FakeMoviePlayer : public MoviePlayer {
public:
    void load(const QUrl& url) override {
        loaded = url;
        m_status = Status::Loading;
        emit statusChanged(m_status);
    }
    Status status() const override { return m_status; }
    QString errorString() const override { return error; }
    bool hasVideo() const override { return video; }
    double duration() const override { return length; }
    double position() const override { return at; }
    void seek(double seconds) override {
        seeks << seconds;
        at = seconds;
    }
    void setRate(double r) override { playRate = r; }
    double rate() const override { return playRate; }
    float volume() const override { return level; }
    void setVolume(float v) override { level = v; }
    void setVideoOutput(QVideoWidget* output) override { videoOutput = output; }

    // What the test makes happen.
    void finishLoading(bool withVideo = true, double seconds = 30) {
        video = withVideo;
        length = seconds;
        m_status = Status::Ready;
        emit statusChanged(m_status);
    }
    void failLoading(const QString& why = "broken") {
        error = why;
        m_status = Status::Failed;
        emit statusChanged(m_status);
    }
    void showFirstFrame() { emit firstFrameShown(); }
    // As at a real end, the rate drops to 0 before reachedEnd, so any looping or restart must come
    // from the controller.
    void runOffEnd() {
        at = length;
        playRate = 0;
        emit reachedEnd();
    }
    void runOffStart() {
        at = 0;
        playRate = 0;
        emit reachedStart();
    }

    QUrl loaded;
    QString error;
    bool video = true;
    double length = 0;
    double at = 0;
    double playRate = 0;
    float level = 1.0f;
    QList<double> seeks;
    // Holds the widget last passed to setVideoOutput; a detach from the controller sets it back to
    // null.
    QVideoWidget* videoOutput = nullptr;

private:
    Status m_status = Status::Empty;
};
