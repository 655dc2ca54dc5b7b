#pragma once
// A message on the desktop (the freedesktop.org notification service on the session bus), for what
// the operator must know while no window of ours is asking: a disc that was not burned.
#include <QString>

// Answers whether the desktop took it; false where no notification service runs.
bool showDesktopNotice(const QString& summary, const QString& body);
