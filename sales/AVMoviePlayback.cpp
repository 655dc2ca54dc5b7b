/*
 * Gives the controller the movie's file URL before setting it up.
 */
#include "sales/AVMoviePlayback.h"

#include <QUrl>

void AVMoviePlayback::setup(const QString& moviePath) {
    mAVMovieViewController.setFileURL(QUrl::fromLocalFile(moviePath));
    mAVMovieViewController.setup();
}
