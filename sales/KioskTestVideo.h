#pragma once
// The green-screen test movie the kiosk plays at start: a file name looked for in a list of folders,
// then beside the program's bundle, with the extensions mp4, mov and mpeg tried in this order.
#include <QString>
#include <QStringList>

namespace KioskTestVideo {
// Every path tried, in order.
QStringList candidates(const QStringList& folders, const QString& fileName, const QString& bundleContainer);
// The first candidate that exists, or "".
QString find(const QStringList& folders, const QString& fileName, const QString& bundleContainer);
} // namespace KioskTestVideo
