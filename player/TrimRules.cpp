/*
 * Pure helpers for the trim editor that turn seconds into texts, selections, save choices and
 * player positions without touching any window or player.
 */
#include "player/TrimRules.h"

#include <algorithm>
#include <cmath>

namespace TrimRules {

QString timeStringForTimeInterval(double seconds) {
    double whole = 0;
    // Negative times read as 0; modf splits 75.5 into 75 whole seconds and a fraction of 0.5.
    const double fraction = std::modf(std::max(seconds, 0.0), &whole);
    // A little slack so that 0.29 (0.28999...) reads as 29 hundredths.
    const unsigned hundredths = std::min(99u, unsigned(fraction * 100 + 1e-6));
    const unsigned w = unsigned(whole);
    const unsigned minutes = w / 60;
    const unsigned secs = w - minutes * 60;
    // For 75.5 s: minutes 1, secs 15, hundredths 50, giving "1:15.50"; 1.999 s gives "1.99".
    if (minutes != 0)
        return QString::asprintf("%u:%.2u.%.2u", minutes, secs, hundredths);
    if (secs != 0)
        return QString::asprintf("%u.%.2u", secs, hundredths);
    return QString::asprintf("0.%.2u", hundredths);
}

double selectionLength(double inSeconds, double outSeconds) {
    return std::max(outSeconds - inSeconds, 0.0);
}

MediaTimeRange selection(double inSeconds, double outSeconds) {
    return {MediaTime::fromSeconds(inSeconds, 100),
            MediaTime::fromSeconds(selectionLength(inSeconds, outSeconds), 100)};
}

SaveDecision saveDecision(bool trimShown, double inSeconds, double outSeconds, double originalDuration) {
    if (trimShown)
        return SaveDecision::ExportTrim;
    // An exact double comparison: in 0 and out 12.5 on a 12.5 s movie gives OriginalChosen, and
    // any other span gives Ask.
    return selectionLength(inSeconds, outSeconds) == originalDuration ? SaveDecision::OriginalChosen
                                                                      : SaveDecision::Ask;
}

bool playRestartsAtIn(double positionSeconds, double outSeconds) {
    // With the out point at 10: position 9.96 gives -0.04, so play restarts at in; position 9.9
    // does not.
    return positionSeconds - outSeconds > -0.05;
}

qint64 playerPosition(double seconds) {
    // The value counts hundredths, so times 10 gives milliseconds: 2.5 s becomes 250, then 2500.
    return MediaTime::fromSeconds(seconds, 100).value * 10;
}

} // namespace TrimRules
