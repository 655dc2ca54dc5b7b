#pragma once
// Joins movies end to end, in list order, into one self-contained QuickTime movie whose picture
// size is the largest width and the largest height of the inputs and whose length is their sum.
// Movies that share one format are copied packet for packet; otherwise every part is re-encoded
// (H.264 / AAC) and fitted into the common picture size, so players can show the whole file.
#include "media/MovieAsset.h"

#include <QSize>
#include <QStringList>
#include <atomic>
#include <memory>

class MovieJoiner {
public:
    MovieJoiner(QStringList movies, QString destFilePath);

    // The joined movie's asset, also when writing failed (the failure is logged); null without
    // movies or destination.
    static std::shared_ptr<MovieAsset> appendMovies(const QStringList& movies, const QString& destFilePath);

    // Runs the join on the calling thread; true when the file was written.
    bool run();
    void cancel() { m_cancelled = true; }
    double progress() const { return m_progress.load(); }
    QString error() const { return m_error; }
    // The joined picture size (valid after run).
    QSize naturalSize() const { return m_size; }

private:
    bool canCopy() const;
    bool copyInto(const QString& path);
    bool transcodeInto(const QString& path);

    QStringList m_movies;
    QString m_dest;
    std::vector<std::shared_ptr<MovieAsset>> m_assets;
    QSize m_size;
    double m_totalSeconds = 0;
    std::atomic<bool> m_cancelled = false;
    std::atomic<double> m_progress = 0;
    QString m_error;
};
