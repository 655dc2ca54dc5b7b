#pragma once
// Owns one window made from a layout. Subclasses find their outlets by object name once the
// layout has loaded (windowDidLoad).
#include "platform/Services.h"
#include "platform/StationActions.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class WindowController : public QObject {
    Q_OBJECT
public:
    WindowController(const QString& layoutName, const Services& services, QObject* parent = nullptr);
    ~WindowController() override;

    QString layoutName() const { return m_layoutName; }
    // Loads the layout on first use; nullptr when it cannot be loaded.
    QWidget* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    void showWindow();

    // What remote operation may do with this window's station, and what it reports.
    StationActions& stationActions() { return m_stationActions; }

    template <class T> T* outlet(const QString& name) const {
        return m_window ? m_window->findChild<T*>(name) : nullptr;
    }

protected:
    virtual void windowDidLoad() {}
    const Services m_services;
    StationActions m_stationActions;

private:
    QString m_layoutName;
    QPointer<QWidget> m_window;
};
