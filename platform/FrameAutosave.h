#pragma once
// A window's frame-autosave name: its place and size are kept in the preferences file under
// "WindowFrame NAME" ("x y width height") and given back at the next start.
#include <QString>

class Defaults;
class QWidget;

namespace FrameAutosave {
// Gives the window the frame saved under that name, when it still fits on a screen, and saves the
// frame whenever the window is moved or resized, until the window goes.
void setFrameAutosaveName(QWidget* window, const QString& name, Defaults* defaults);
QString preferenceKey(const QString& name);
} // namespace FrameAutosave
