/*
 * Builds the user info of the flash-drive notification and posts it on the distributed center. An
 * empty file list is refused and logged before anything is posted.
 */
#include "sales/FlashDriveHandOver.h"

#include "platform/Bundle.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/Log.h"
#include "platform/NotificationNames.h"

namespace FlashDriveHandOver {

QVariantMap userInfoFor(const QStringList& files) {
    return {{"sourceItem", files}, {"destSubFolder", "/"}, {"senderApp", Bundle::bundlePath()}};
}

bool sendNotificationToBurnUsbFlash(DistributedNotificationCenter& center, const QStringList& files) {
    KIVO_ENTRY();
    if (files.isEmpty()) {
        kivoLog(kivoEntryText(__PRETTY_FUNCTION__) + "listOfItems is NIL - notification NOT Sent...");
        return false;
    }
    return center.post(kKivoFlashDriveNotification, {}, userInfoFor(files));
}

} // namespace FlashDriveHandOver
