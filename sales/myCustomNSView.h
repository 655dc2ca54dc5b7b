#pragma once
// Makes a widget a drop target for movie files: the pointing hand while files are dragged over it,
// and "ChangeMovie" posted (object: the list of dropped file paths) when they are dropped.
#include <QObject>
#include <QStringList>

class NotificationCenter;
class QMimeData;
class QWidget;

class myCustomNSView : public QObject {
    Q_OBJECT
public:
    myCustomNSView(QWidget* target, NotificationCenter& center);
    // The local files among the dragged data, in order.
    static QStringList filePathsOf(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    NotificationCenter& m_center;
};
