/*
 * Constructors that give the layout-named window classes their flags and look; borderlessWindow
 * also shows, raises and activates itself once its layout has loaded.
 */
#include "platform/WindowClasses.h"

borderlessWindow::borderlessWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(64, 64, 64));
    setPalette(p);
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

void borderlessWindow::awakeFromLayout() {
    show();
    raise();
    activateWindow();
}

ZOVREK_Window::ZOVREK_Window(QWidget* parent) : QWidget(parent, Qt::Window) {}

KivoNSPanel::KivoNSPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    // Together with WindowDoesNotAcceptFocus, the panel appears without taking focus from the
    // window in front.
    setAttribute(Qt::WA_ShowWithoutActivating);
}
