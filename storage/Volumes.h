#pragma once
// Volumes (mounted file systems) that items live on.
#include <QString>

// The mount point of the file system with this device number ("/" when it cannot be told).
QString mountPointOfDevice(quint64 device);
// The device number of the item (following links); 0 when it cannot be read.
quint64 deviceOfItem(const QString& path);
