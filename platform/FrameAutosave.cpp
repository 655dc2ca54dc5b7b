/*
 * Restores and saves a window's geometry as "x y width height" text in the preferences.
 * setFrameAutosaveName parses the saved text, fits it onto the first screen it touches and applies
 * it, then attaches a FrameSaver. The saver filters the window's events: it restarts a single-shot
 * timer on every move or resize and saves at once on close, so a drag writes one value after it
 * rests.
 */
#include "platform/FrameAutosave.h"

#include "platform/Defaults.h"
#include "platform/Log.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace {
constexpr int kSaveDelayMs = 500; // a drag moves the window many times: save once it rests

std::optional<QRect> parseFrame(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    const QStringList parts = value.toString().split(' ', Qt::SkipEmptyParts);
    // "10 20 800 600" gives QRect(10, 20, 800, 600); three or five numbers, a non-integer part, or
    // a zero or negative size give nothing.
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    const QRect frame(numbers[0], numbers[1], numbers[2], numbers[3]);
    if (frame.width() <= 0 || frame.height() <= 0)
        return std::nullopt;
    return frame;
}

// The frame made to fit the screen it lies on most; nothing when it lies on no screen at all (a
// screen that was there when it was saved has gone).
std::optional<QRect> fittedToScreens(const QRect& frame) {
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        if (!area.intersects(frame))
            continue;
        QRect fitted = frame;
        // Shrinking first keeps the clamp ranges non-empty. On a 1920x1080 area at 0,0, a 400x300
        // frame at 1800,100 keeps its size and moves left to 1520 (1919 - 400 + 1), while its top
        // stays 100.
        fitted.setSize(frame.size().boundedTo(area.size()));
        fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width() + 1));
        fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height() + 1));
        return fitted;
    }
    return std::nullopt;
}

// Lives as the window's child: watches it and saves its frame.
class FrameSaver : public QObject {
public:
    FrameSaver(QWidget* window, const QString& key, Defaults* defaults)
        : QObject(window), m_window(window), m_key(key), m_defaults(defaults) {
        m_timer.setSingleShot(true);
        m_timer.setInterval(kSaveDelayMs);
        connect(&m_timer, &QTimer::timeout, this, &FrameSaver::save);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window) {
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
                m_timer.start();
            else if (event->type() == QEvent::Close)
                save();
        }
        return false;
    }

private:
    void save() {
        m_timer.stop();
        // Hidden, minimized and full-screen states are not saved, so the normal frame survives
        // them; a destroyed store makes saving a no-op.
        if (!m_defaults || !m_window->isVisible() || m_window->isMinimized() || m_window->isFullScreen())
            return;
        const QRect g = m_window->geometry();
        const QString text =
            QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
        // Writing only a changed text spares the store a write and its change notification.
        if (m_defaults->objectForKey(m_key) != text)
            m_defaults->setString(text, m_key);
    }

    QWidget* m_window;
    QString m_key;
    QPointer<Defaults> m_defaults;
    QTimer m_timer;
};
} // namespace

namespace FrameAutosave {

QString preferenceKey(const QString& name) {
    return "WindowFrame " + name;
}

void setFrameAutosaveName(QWidget* window, const QString& name, Defaults* defaults) {
    if (!window || !defaults || name.isEmpty())
        return;
    const QString key = preferenceKey(name);
    const QVariant saved = defaults->objectForKey(key);
    if (saved.isValid()) {
        const std::optional<QRect> frame = parseFrame(saved);
        const std::optional<QRect> fitted = frame ? fittedToScreens(*frame) : std::nullopt;
        if (fitted)
            window->setGeometry(*fitted);
        else
            kivoLog(QStringLiteral("The saved frame of %1 is not used: \"%2\" is no frame on a screen")
                        .arg(name, saved.toString().left(80)));
    }
    // The saver is the window's child and goes with it. It is attached even when the saved frame
    // was refused, so the next move overwrites the bad text.
    new FrameSaver(window, key, defaults);
}

} // namespace FrameAutosave
