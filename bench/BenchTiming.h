#pragma once
// Timing for the benchmarks: milliseconds per run, the best of three rounds of `repeats` runs (a
// busy machine only ever makes a round slower).
#include <QElapsedTimer>
#include <algorithm>
#include <functional>

inline double timeRuns(int repeats, const std::function<void()>& run) {
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < repeats; ++i)
            run();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6 / repeats);
    }
    return best;
}
