#pragma once
// A panel from a layout shown as a sheet on a window (window-modal). Its buttons carry a "tag"
// property; each click is reported with its tag and the owner decides when the sheet ends. With
// nobody present (unattended mode) the default button is pressed half a second after the sheet opens.
#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QPushButton;

class SheetController : public QObject {
    Q_OBJECT
public:
    SheetController(const QString& layoutName, const Services& services, QObject* parent = nullptr);
    ~SheetController() override;

    QWidget* panel();
    void beginSheet(QWidget* window, std::function<void(int tag)> buttonHit);
    void endSheet();
    bool isVisible() const { return m_panel && m_panel->isVisible(); }
    // Presses the button with that tag, as a person would.
    void pressButtonWithTag(int tag);
    // The button of the panel with that title that a person could press, nullptr when none.
    QPushButton* buttonTitled(const QString& title) const;
    QString layoutName() const { return m_layoutName; }

    // The sheet that is up (the one begun last when several are), nullptr when none.
    static SheetController* sheetUp();

private:
    QString m_layoutName;
    Services m_services;
    QPointer<QWidget> m_panel;
    std::function<void(int)> m_buttonHit;
};
