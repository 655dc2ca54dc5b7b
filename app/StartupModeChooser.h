#pragma once
// The mode chooser window: a radio group whose cells carry the tags 1, 2 and 3, a close button
// and a relaunch button. Passive: it reports what the user does; the application delegate acts.
#include <QObject>
#include <QPointer>
#include <QWidget>

class QButtonGroup;

class StartupModeChooser : public QObject {
    Q_OBJECT
public:
    explicit StartupModeChooser(QObject* parent = nullptr);
    ~StartupModeChooser() override;

    bool isLoaded() const { return m_window != nullptr; }
    QWidget* window() const { return m_window; }
    QButtonGroup* selectionMatrix() const { return m_matrix; }
    bool load();
    void selectCellWithTag(int tag);
    int selectedTag() const;

signals:
    void cellSelected(int tag);
    void closeRequested();
    void relaunchRequested();

private:
    QPointer<QWidget> m_window;
    QButtonGroup* m_matrix = nullptr;
};
