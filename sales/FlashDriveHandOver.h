#pragma once
// Hands files to the suite's flash-drive writer through the suite-wide KivoFlashDriveNotification.
#include <QStringList>
#include <QVariantMap>

class DistributedNotificationCenter;

namespace FlashDriveHandOver {
// {"sourceItem": files, "destSubFolder": "/", "senderApp": the application bundle's path}.
QVariantMap userInfoFor(const QStringList& files);
// Posts (from the main thread); false, logged, for an empty list.
bool sendNotificationToBurnUsbFlash(DistributedNotificationCenter& center, const QStringList& files);
} // namespace FlashDriveHandOver
