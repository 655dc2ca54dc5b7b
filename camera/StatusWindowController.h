#pragma once
// The small floating status window of the camera station: the recording state, the customer in
// hand, and buttons that reach the station from anywhere on the screen.
#include "platform/WindowController.h"

#include <QColor>

class QLabel;

// What the status window asks of the station that owns it.
class StatusWindowOwner {
public:
    virtual ~StatusWindowOwner() = default;
    virtual void bringToFront() = 0;
    virtual void toggleRecording(QObject* sender) = 0;
};

class StatusWindowController : public WindowController {
    Q_OBJECT
public:
    explicit StatusWindowController(const Services& services, QObject* parent = nullptr);

    void setOwner(StatusWindowOwner* owner) { fOwner = owner; }
    StatusWindowOwner* owner() const { return fOwner; }

    void setTextField1(const QString& text, bool doWait, bool isError);
    void setTextField1(const QString& text, bool doWait, const QColor& color);
    void setTextField2(const QString& text, bool doWait, bool isError);
    void setTextField2(const QString& text, bool doWait, const QColor& color);
    QLabel* ibTextField1() const { return m_field1; }
    QLabel* ibTextField2() const { return m_field2; }

    void doButton1();
    void doButton2();
    void doButton3();
    void doButton4();
    void doButton5();
    void windowDidBecomeKey();

protected:
    void windowDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StatusWindowOwner* fOwner = nullptr;
    QLabel* m_field1 = nullptr;
    QLabel* m_field2 = nullptr;
};
