#include "tools/flash/FlashCopy.h"

#include "storage/FolderPaths.h"

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr qint64 kChunk = 4 * 1024 * 1024;

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

QString errorText(int error, const QString& folder) {
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("The drive at %1 is full").arg(folder);
    if (error == EIO || error == ENODEV || error == ENXIO || error == ENOENT)
        return QStringLiteral("The drive at %1 was removed or cannot be written").arg(folder);
    return QStringLiteral("Writing to %1 failed: %2")
        .arg(folder, QString::fromLocal8Bit(std::strerror(error)));
}

bool readFully(int fd, char* buffer, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

QString destinationFolder(const QString& driveRoot, const QString& destSubFolder) {
    const QString sub = QDir::cleanPath("/" + destSubFolder);
    if (sub.split('/').contains(".."))
        return {};
    return QDir::cleanPath(driveRoot + sub);
}

FlashCopyResult copyAndVerify(const QString& source, const QString& destFolder,
                              const std::function<void(double)>& progress, const std::atomic<bool>* cancel) {
    FlashCopyResult result;
    Fd in;
    in.fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) {
        result.message = QStringLiteral("Cannot read %1").arg(source);
        return result;
    }
    const qint64 size = QFileInfo(source).size();
    if (!QDir().mkpath(destFolder)) {
        result.message = errorText(errno ? errno : EIO, destFolder);
        return result;
    }
    const QString name = QFileInfo(source).fileName();
    const QString partial = destFolder + "/." + name + ".part";
    Fd out;
    out.fd = ::open(QFile::encodeName(partial).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.fd < 0) {
        result.message = errorText(errno, destFolder);
        return result;
    }
    auto fail = [&](int error) {
        result.message = error ? errorText(error, destFolder) : result.message;
        ::unlink(QFile::encodeName(partial).constData());
        return result;
    };
    auto report = [&](double fraction) {
        if (progress)
            progress(fraction);
    };
    auto cancelled = [&] { return cancel && cancel->load(); };

    std::unique_ptr<char[]> a(new char[kChunk]);
    std::unique_ptr<char[]> b(new char[kChunk]);
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min(kChunk, size - done);
        if (!readFully(in.fd, a.get(), n)) {
            result.message = QStringLiteral("Cannot read %1").arg(source);
            return fail(0);
        }
        for (qint64 written = 0; written < n;) {
            const ssize_t w = ::write(out.fd, a.get() + written, size_t(n - written));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return fail(w < 0 ? errno : ENOSPC);
            written += w;
        }
        done += n;
        if (cancelled()) {
            result.message = "Cancelled";
            return fail(0);
        }
        report(0.8 * double(done) / double(size));
    }
    if (::fsync(out.fd) != 0)
        return fail(errno);

    // Read the copy back from the drive (not from the page cache) and compare.
    ::posix_fadvise(out.fd, 0, 0, POSIX_FADV_DONTNEED);
    if (::lseek(in.fd, 0, SEEK_SET) != 0 || ::lseek(out.fd, 0, SEEK_SET) != 0)
        return fail(errno);
    for (qint64 done = 0; done < size;) {
        const qint64 n = std::min(kChunk, size - done);
        if (!readFully(in.fd, a.get(), n))
            return fail(EIO);
        if (!readFully(out.fd, b.get(), n))
            return fail(EIO);
        if (std::memcmp(a.get(), b.get(), size_t(n)) != 0) {
            result.message = QStringLiteral("The copy on %1 differs from the movie").arg(destFolder);
            return fail(0);
        }
        done += n;
        report(0.8 + 0.2 * double(done) / double(size));
    }
    const QString final = createSafeFilePathFromBase(destFolder + "/" + name);
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(final).constData()) != 0)
        return fail(errno);
    const int folderFd =
        ::open(QFile::encodeName(destFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    report(1.0);
    result.ok = true;
    result.path = final;
    return result;
}
