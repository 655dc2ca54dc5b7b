#pragma once
// The playback view as the sales station drives it: one movie at a time in a view that the window
// shows. The player library's view stands behind it in the program; tests put a fake in its place.
#include <QString>
#include <functional>
#include <memory>

class QWidget;
struct Services;

class MoviePlayback {
public:
    virtual ~MoviePlayback() = default;
    virtual QWidget* view() = 0;
    // Loads the movie and prepares it; in kiosk mode it starts playing by itself once ready.
    virtual void setup(const QString& moviePath) = 0;
    // Stops playback and lets the movie go; the view stays.
    virtual void close() = 0;
    virtual void playPauseToggle() = 0;
    virtual void fastForward() = 0;
    virtual void rewind() = 0;
    // One of none, loading, ready, playing, paused, unplayable, novideo.
    virtual QString state() const = 0;
    virtual double rate() const = 0;
};

using MoviePlaybackFactory = std::function<std::unique_ptr<MoviePlayback>(const Services&)>;
