#pragma once
// Moving items to the user's trash the way Linux desktops do (the freedesktop.org trash
// standard), so the file manager can show and restore them: the record
// info/NAME.trashinfo is written first (exclusively), then the item is moved to files/NAME.
// Items on the home volume go to $XDG_DATA_HOME/Trash; items on another volume go to that
// volume's $topdir/.Trash/$uid (when the administrator made it) or $topdir/.Trash-$uid.
#include <QDateTime>
#include <QString>

// Failures (not deletable, no usable trash, move failed) are logged; the item then stays.
void moveFileToUserTrash(const QString& path);

// The trash folder (holding files/ and info/) that an item at path goes to; "" when none is usable.
// Creates it when missing.
QString trashFolderForItem(const QString& path);
// The name the item gets in the trash: its own, or when taken, the name followed by " %Y%m%d_%H%M%S"
// of `now` ("run.log 20101104_153012").
QString trashNameWithTime(const QString& name, const QDateTime& now);
// The .trashinfo text for an item; pathInInfo is absolute, or relative to the volume's top.
QByteArray trashInfoText(const QString& pathInInfo, const QDateTime& deletionDate);
