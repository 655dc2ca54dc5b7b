#include "web/InspectionCopy.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InspectionCopy {

bool write(const QString& name, const QByteArray& bytes) {
    const QString folder = Paths::logsFolder();
    if (!QDir().mkpath(folder)) {
        kivoLog(QStringLiteral("Unable to create the log folder %1 for %2").arg(folder, name));
        return false;
    }
    // A private temporary file renamed over the old copy: the text is never readable by others,
    // not even for a moment, and a reader never sees half a copy.
    const QByteArray target = QFile::encodeName(folder + '/' + name);
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        kivoLog(
            QStringLiteral("Unable to write %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temp.constData(), target.constData()) == 0)
        return true;
    kivoLog(QStringLiteral("Unable to write %1: %2").arg(name, QString::fromLocal8Bit(std::strerror(errno))));
    ::unlink(temp.constData());
    return false;
}

} // namespace InspectionCopy
