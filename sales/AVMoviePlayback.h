/*
 * Adapts AVMovieViewController to MoviePlayback: every override forwards to the one controller
 * held by value, built from the Services given at construction.
 */
#pragma once
// The player library's playback view behind the sales station's MoviePlayback.
#include "player/AVMovieViewController.h"
#include "sales/MoviePlayback.h"

class AVMoviePlayback : public MoviePlayback {
public:
    // Nothing is loaded until setup receives a movie path.
    explicit AVMoviePlayback(const Services& services) : mAVMovieViewController(services) {}

    QWidget* view() override { return mAVMovieViewController.view(); }
    void setup(const QString& moviePath) override;
    void close() override { mAVMovieViewController.close(); }
    void playPauseToggle() override { mAVMovieViewController.playPauseToggle(); }
    void fastForward() override { mAVMovieViewController.fastForward(); }
    void rewind() override { mAVMovieViewController.rewind(); }
    QString state() const override { return mAVMovieViewController.playerState(); }
    double rate() const override { return mAVMovieViewController.rate(); }

private:
    // Destroyed with the playback object, together with the widget view() returns.
    AVMovieViewController mAVMovieViewController;
};
