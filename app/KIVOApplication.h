#pragma once
// The application object. Its key filter sees every key press first: plain typing goes to the
// customer-ID buffer ("AddStringToBuffer"), Command-1 ("KivoOpenPanel") is announced, and while a
// borderless window is key, nothing but shortcuts reaches the window.
#include <QApplication>

class NotificationCenter;
class QKeyEvent;

class KIVOApplication : public QApplication {
    Q_OBJECT
public:
    KIVOApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // True when the key press is consumed. Command is Ctrl here, Control is Meta, Option is Alt.
    static bool filterKeyPress(QObject* receiver, QKeyEvent* event, NotificationCenter& center);
};
