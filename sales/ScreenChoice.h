#pragma once
// Which screen the sales window uses, and the frame it takes: one screen's visible frame, or the
// frame spanning the first two screens side by side.
#include <QList>
#include <QRect>

class QScreen;

namespace ScreenChoice {
// The last screen of the list (nullptr when there is none).
QScreen* useThisScreen();
// From the visible frames of the screens in the system's order; `chosen` is the chosen screen's
// frame, used when there is only one. An empty rectangle when there is no screen.
QRect preferredFrame(const QList<QRect>& visibleFrames, const QRect& chosen);
QRect preferredScreenFrame(QScreen* chosen);
} // namespace ScreenChoice
