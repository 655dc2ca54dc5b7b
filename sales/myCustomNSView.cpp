/*
 * Turns drags of local files over the target widget into a ChangeMovie post, through an event
 * filter installed on that widget; the filter object is the widget's child, so it is destroyed
 * with it.
 */
#include "sales/myCustomNSView.h"

#include "platform/NotificationCenter.h"
#include "platform/NotificationNames.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

myCustomNSView::myCustomNSView(QWidget* target, NotificationCenter& center)
    : QObject(target), m_target(target), m_center(center) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

QStringList myCustomNSView::filePathsOf(const QMimeData* data) {
    QStringList paths;
    if (!data)
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

bool myCustomNSView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        // Enter and move are both checked, so a drag with no local file or no copy action is left
        // to the widget's own handling and never shows the hand.
        if (filePathsOf(drag->mimeData()).isEmpty() || !(drag->possibleActions() & Qt::CopyAction))
            return false;
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        m_target->setCursor(Qt::PointingHandCursor);
        return true;
    }
    case QEvent::DragLeave:
        m_target->unsetCursor();
        return false;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        m_target->unsetCursor();
        m_target->setFocus();
        // The paths are read again from the drop's own data, not kept from the enter event.
        const QStringList paths = filePathsOf(drop->mimeData());
        drop->acceptProposedAction();
        m_center.post(kChangeMovie, paths);
        return true;
    }
    default:
        return false;
    }
}
