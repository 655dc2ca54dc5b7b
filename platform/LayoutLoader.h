#pragma once
// Window layouts are Designer files in the bundle (share/layouts/NAME.ui), loaded at run time.
// Their top-level widget may be one of the window classes of WindowClasses.h.
#include <QString>

class QWidget;

namespace LayoutLoader {
// The layout's window, or nullptr (logged) when the layout is missing or broken.
QWidget* load(const QString& layoutName, QWidget* parent = nullptr);
QString layoutPath(const QString& layoutName);
} // namespace LayoutLoader
