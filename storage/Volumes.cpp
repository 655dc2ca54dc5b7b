#include "storage/Volumes.h"

#include <QFile>
#include <QList>
#include <sys/stat.h>
#include <sys/sysmacros.h>

QString mountPointOfDevice(quint64 device) {
    QFile table("/proc/self/mountinfo");
    if (!table.open(QIODevice::ReadOnly))
        return "/";
    const QByteArray wanted =
        QStringLiteral("%1:%2").arg(major(dev_t(device))).arg(minor(dev_t(device))).toLatin1();
    QString best;
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[2] == wanted) {
            // Octal escapes stand for blanks and backslashes in mount points.
            QString point = QString::fromUtf8(fields[4]);
            point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
            // A device mounted twice (bind mounts): the shortest path is the volume's top.
            if (best.isEmpty() || point.size() < best.size())
                best = point;
        }
    }
    return best.isEmpty() ? QStringLiteral("/") : best;
}

quint64 deviceOfItem(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return quint64(st.st_dev);
}
