#pragma once
// The window classes that layouts name.
#include <QWidget>

// No title bar or border, dark grey, no shadow; cannot be dragged by its content. It makes itself
// the key window and comes to the front once its layout has loaded. While it is key, plain typing
// goes only to the customer-ID buffer (the application's key filter consumes it).
class borderlessWindow : public QWidget {
    Q_OBJECT
public:
    explicit borderlessWindow(QWidget* parent = nullptr);
    void awakeFromLayout();
};

// A window that can always become key.
class ZOVREK_Window : public QWidget {
    Q_OBJECT
public:
    explicit ZOVREK_Window(QWidget* parent = nullptr);
};

// A floating panel that never becomes key.
class KivoNSPanel : public QWidget {
    Q_OBJECT
public:
    explicit KivoNSPanel(QWidget* parent = nullptr);
};
