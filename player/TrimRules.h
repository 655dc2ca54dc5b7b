#pragma once
// The trim editor's rules that do not need a window: time texts, the selection taken from the in
// and out sliders, what saving does, and where play starts.
#include "media/MediaTime.h"

#include <QString>

namespace TrimRules {

// "M:SS.hh" from a minute on, "S.hh" from a second on, else "0.hh" (truncated, never rounded up).
QString timeStringForTimeInterval(double seconds);

// Start = in, length = out - in clamped at 0; both in hundredths of a second. An in point after the
// out point gives an empty selection; nothing swaps them.
MediaTimeRange selection(double inSeconds, double outSeconds);
double selectionLength(double inSeconds, double outSeconds);

enum class SaveDecision {
    ExportTrim,     // a trim is shown: write it without asking
    OriginalChosen, // the sliders span the whole movie
    Ask,            // the sliders were changed: original or trimmed?
};
SaveDecision saveDecision(bool trimShown, double inSeconds, double outSeconds, double originalDuration);

// Play restarts at the in point when the position is at, past, or within 0.05 s before the out point.
bool playRestartsAtIn(double positionSeconds, double outSeconds);

// Seconds as a player position in milliseconds, at the editor's timescale of hundredths.
qint64 playerPosition(double seconds);

} // namespace TrimRules
