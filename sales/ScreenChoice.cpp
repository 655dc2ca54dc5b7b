/*
 * Picks the sales window's screen and frame from Qt's screen list: the last screen listed, and a
 * frame built from each screen's available geometry.
 */
#include "sales/ScreenChoice.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

namespace ScreenChoice {

QScreen* useThisScreen() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.last();
}

QRect preferredFrame(const QList<QRect>& visibleFrames, const QRect& chosen) {
    if (visibleFrames.size() < 2)
        return visibleFrames.isEmpty() ? QRect() : chosen;
    const QRect& a = visibleFrames[0];
    const QRect& b = visibleFrames[1];
    // With frames (0,0,1920x1080) and (1920,0,1280x1024) this gives (0,0,3200x1024): the leftmost
    // x, the lower top edge, the widths summed and the smaller height; any third screen is
    // ignored.
    return QRect(std::min(a.x(), b.x()), std::max(a.y(), b.y()), a.width() + b.width(),
                 std::min(a.height(), b.height()));
}

QRect preferredScreenFrame(QScreen* chosen) {
    QList<QRect> frames;
    for (QScreen* screen : QGuiApplication::screens())
        frames << screen->availableGeometry();
    return preferredFrame(frames, chosen ? chosen->availableGeometry() : QRect());
}

} // namespace ScreenChoice
