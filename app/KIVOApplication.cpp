/*
 * Routes every key press through a filter before normal delivery. notify calls filterKeyPress only
 * when the receiver is a window object, so each press is judged once. The filter posts typed text
 * or the Command-1 request to the notification center and returns whether to swallow the event.
 * widgetOfWindow maps the receiving window back to its top-level widget, so the filter can tell
 * whether a borderless window has the keys.
 */
#include "app/KIVOApplication.h"

#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"
#include "platform/TextTrim.h"
#include "platform/WindowClasses.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace {
// With a modifier held Qt gives control characters; the key code gives the character pressed.
QString charactersIgnoringModifiers(const QKeyEvent* event) {
    // Printable ASCII key codes are lowercased. Letter keys report their uppercase code, so
    // Ctrl+Shift+A and Ctrl+A both give "a". Other keys fall back to the event text.
    const int key = event->key();
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return QString(QChar(key)).toLower();
    return trimSpacesAndTabs(event->text());
}

QWidget* widgetOfWindow(QObject* receiver) {
    // A widget receiver maps to its own top-level window. A QWindow is matched against each
    // top-level widget's window handle, giving nullptr if none owns it.
    if (auto* widget = qobject_cast<QWidget*>(receiver))
        return widget->window();
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == receiver)
            return top;
    return nullptr;
}
} // namespace

KIVOApplication::KIVOApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool KIVOApplication::notify(QObject* receiver, QEvent* event) {
    // A key press reaches the window first and is then handed to its focus widget: filter it once,
    // at the window.
    if (event->type() == QEvent::KeyPress && receiver->isWindowType() &&
        filterKeyPress(receiver, static_cast<QKeyEvent*>(event), NotificationCenter::defaultCenter()))
        return true;
    return QApplication::notify(receiver, event);
}

bool KIVOApplication::filterKeyPress(QObject* receiver, QKeyEvent* event, NotificationCenter& center) {
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool command = mods & Qt::ControlModifier;
    // Shift alone is not a modifier here, so shifted typing still goes to the buffer as text.
    const bool withModifier = mods & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    QWidget* keyWindow = widgetOfWindow(receiver);
    bool shortcut = false;

    const QString characters = trimSpacesAndTabs(event->text());
    if (withModifier) {
        const QString pressed = charactersIgnoringModifiers(event);
        if (!pressed.isEmpty()) {
            shortcut = true;
            if (command && pressed.at(0) == '1')
                center.post(kKivoOpenPanel, QVariant::fromValue(static_cast<QObject*>(keyWindow)));
            // Command-t is recognised and does nothing.
        }
    } else if (!characters.isEmpty()) {
        const QVariantMap object{
            {"newString", characters},
            {"date", QDateTime::currentDateTime()},
            {"NSEvent",
             QVariantMap{{"key", event->key()}, {"text", event->text()}, {"modifiers", int(mods)}}}};
        center.post(kAddStringToBuffer, object);
    }
    // Shortcuts always pass through. Other keys are swallowed only when the key window is
    // borderless, after any plain text has already been posted. With a null keyWindow the cast
    // yields null and nothing is swallowed.
    return !shortcut && qobject_cast<borderlessWindow*>(keyWindow) != nullptr;
}
